// The export benchmark (m13b): the reference document exported six times on "morv-export-smoke"
// while the driver types 96 keys at most into the large fixture in Classic Page mode, every key
// timed to its edit and to its presented frame.
//
// The worker owns what it reads through shared ownership and is joined when the run is dropped
// (the stage's end, or the end of the loop), after its cancel flag was raised.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/native/export_smoke.hpp"
#include "platform/window/window.hpp"

namespace morv::diagnostics {

inline constexpr auto EXPORT_BENCH_TIMEOUT = std::chrono::seconds(45);
inline constexpr auto EXPORT_KEY_GAP = std::chrono::milliseconds(6);
inline constexpr std::size_t EXPORT_BENCH_KEYS = 96;
inline constexpr std::size_t EXPORT_BENCH_MIN_PDF_KEYS = 24;

struct ExportBenchmarkRun {
    ExportBenchmarkRun() = default;
    ExportBenchmarkRun(const ExportBenchmarkRun&) = delete;
    ExportBenchmarkRun& operator=(const ExportBenchmarkRun&) = delete;
    ~ExportBenchmarkRun();

    session_channel::Receiver<SmokeOutcome> outcome;
    std::shared_ptr<SmokeShared> shared;
    NamedThread worker;
    std::vector<std::chrono::nanoseconds> edit_times, present_latencies;
    std::size_t drops = 0;
    window::Instant next_key_at{};
    window::Instant deadline{};
    std::optional<ExportSmokeReport> report;
    bool word = false;

    std::size_t keys() const { return edit_times.size(); }
};

// Creates the channel and the flags and starts the worker; `next_key_at` is `now` and the
// deadline 45 s later.
Result<std::unique_ptr<ExportBenchmarkRun>> start_export_benchmark(std::shared_ptr<const SharedFonts> fonts,
                                                                   std::shared_ptr<InputClock> typing,
                                                                   window::Instant now);

enum class ExportPoll : std::uint8_t { Done, NotDone };
// The worker's outcome without waiting: its report (done), nothing yet, or the fatal texts "Pdf
// export benchmark stopped unexpectedly" (a closed channel), "Pdf export benchmark timed out"
// (past the deadline) or the worker's own failure.
Result<ExportPoll> poll_export_benchmark(ExportBenchmarkRun& run, window::Instant now);

// One key: its edit time and, when its frame was presented, the key-to-present latency.
void record_export_key(ExportBenchmarkRun& run, std::chrono::nanoseconds edit,
                       std::optional<std::chrono::nanoseconds> latency, window::Instant now);

// Prints the stage's lines; whether it passed. Nothing and false without a report. The warm
// export and the edit times are timing gates, key to present a GPU-bound one.
bool report_export_benchmark(const ExportBenchmarkRun& run, std::string_view surface, std::FILE* out,
                             const Gates& gates);

}  // namespace morv::diagnostics
