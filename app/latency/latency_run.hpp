// The `--bench` latency benchmark on the event loop: one window, 15 cases, a burst of keys each,
// every key through the editing path and drawn at once, timed from the key to the present.
//
// The shell runs it like a native self-test: the first resumed event opens the benchmark window
// and the about-to-wait step calls `step`, which starts the next case, sends a key that is due or
// probes the pointer in an interactive pause, and answers the instant it wants to be called
// again. Frames drawn for redraw requests between keys are counted through `redrawn`. After the
// last case the report is printed, its verdict becomes the run's and the loop ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/latency/latency_report.hpp"
#include "app/shell/native_run.hpp"
#include "core/model/document.hpp"

namespace morv::latency {

struct LatencyBenchOptions {
    // Timing gates report only (the report profile).
    bool report_profile = false;
    // The line that says how the gates are read, given whether the device is a CPU one.
    std::function<std::string(bool cpu_device)> gate_line;
    // The indexes of the cases to run, in order; empty, all 15. A run of fewer never passes.
    std::vector<std::size_t> cases;
};

// The launch record of `--bench` over the large fixture.
std::shared_ptr<NativeRun> make_latency_bench(Document fixture, LatencyBenchOptions options);

}  // namespace morv::latency
