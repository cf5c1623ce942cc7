// The native self-test driver: the stages that need real windows, surfaces and presented frames,
// advanced from the event loop's about-to-wait step.
//
// A native run starts the ordinary event loop with a `NativeSelfTest` as its launch record. The
// first resumed event opens one empty window and arms the first-frame deadline (5 s). Each
// about-to-wait step then calls `run_native_self_test`, which does one small piece of work of the
// stage at the front of the queue (open a window, apply a key, draw a frame, take a measure) and
// returns the instant it wants to be called again, so that window events, redraws, image decodes
// and other answers keep flowing between steps. Every wait holds a deadline, so a run never
// hangs while events arrive.
//
// A stage that finishes prints its report, fails the run's gates when the report says FAIL,
// pops its tag and returns the current instant. A fatal failure stores its error as the run's
// error and ends the loop; the tags still queued make the run fail even without it. The run
// passes when no error was stored, no report failed, and the queue is empty.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cadence/cadence.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/native/stage_m13a.hpp"
#include "app/diagnostics/native/m11/spelling_run.hpp"
#include "app/diagnostics/native/export_benchmark.hpp"
#include "app/diagnostics/native/stage_m9.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/native_run.hpp"
#include "app/shell/self_test_args.hpp"

namespace morv::diagnostics {

// How long the first frame, m7's five trials and m17's frame may take.
inline constexpr auto NATIVE_PRESENT_TIMEOUT = std::chrono::seconds(5);
// The pause between two window trials.
inline constexpr auto WINDOW_TRIAL_GAP = std::chrono::milliseconds(50);
// How often m17 tries to present its scene.
inline constexpr auto IMAGE_FRAME_RETRY = std::chrono::milliseconds(16);
inline constexpr std::size_t WINDOW_TRIALS = 5;

// One finished second-window trial: the window's creation, and from its start to its first
// presented frame.
struct WindowTrial {
    std::chrono::nanoseconds create{0};
    std::chrono::nanoseconds first_present{0};
};

// The trial in flight: when it started, its window, and how long the creation took.
struct PendingTrial {
    Instant start{};
    WindowId window;
    std::chrono::nanoseconds create{0};
};

// The whole state of a native run; the stages keep theirs in their own fields between calls.
struct NativeSelfTest {
    std::deque<SelfTestStage> steps;  // the front is the stage in progress
    std::vector<WindowTrial> window_trials;
    std::optional<MixedDocumentRun> mixed_run;
    std::optional<ClassicTypingRun> classic_run;
    std::optional<CadenceRun> cadence_run;
    std::optional<SpellingSmokeRun> spelling_run;
    std::unique_ptr<ExportBenchmarkRun> export_run;  // m13b or m16 while it runs

    std::optional<PendingTrial> pending_trial;
    std::optional<Instant> wait_until;        // the current stage is not advanced before it
    std::optional<Instant> present_deadline;  // a frame the stage waits for must come by then
    bool fast = false;                        // the plain "--self-test"
    bool first_frame_presented = false;
    bool image_stage_started = false;
    bool gate_line_printed = false;
    Gates gates;
};

// The launch record of a native run over `queue` (native stages in their fixed order).
std::shared_ptr<NativeRun> make_native_self_test(std::vector<SelfTestStage> queue, bool fast);

// One call of the driver at `now`: the instant to be called again, or none to wait for events.
std::optional<Instant> run_native_self_test(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                                            Instant now);
// Ends the stage in progress: its tag popped, the present deadline cleared; the current instant.
Instant pop_self_test_step(NativeSelfTest& run, window::EventLoop& loop);
// A fatal failure: the error is the run's, and the loop ends. Returns no instant.
std::optional<Instant> fail_native_run(EditorApp& app, window::EventLoop& loop, Error error);

// After every presented frame of window `id`: the first frame noted, or the pending window
// trial completed with its line (and after the fifth the median line with its gates).
void native_frame_presented(EditorApp& app, NativeSelfTest& run, WindowId id, Instant now);

// The earlier of two instants, either of which may be missing.
std::optional<Instant> earliest_instant(std::optional<Instant> a, std::optional<Instant> b);
// One frame of window `id`, with the after-frame step when it was presented: its record (not
// presented, and empty, for a window that is gone), or the error of a frame that could not be
// drawn at all (a lost device), which ends the run.
Result<FrameRecord> draw_stage_frame(EditorApp& app, window::EventLoop& loop, WindowId id);

// "{present mode}, latency={n}" of the window's surface, for the reports.
std::string surface_text(const EditorWindow& window);
// The median of the durations: the one at index n/2 once sorted (the upper middle one of an
// even count); none is a broken invariant.
std::chrono::nanoseconds median_duration(std::vector<std::chrono::nanoseconds> samples);

}  // namespace morv::diagnostics
