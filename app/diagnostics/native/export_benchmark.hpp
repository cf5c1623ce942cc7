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

    // Dropped in reverse: the pending job and the job channel first (a worker waiting for an
    // answer learns that none comes), then the Word threads and the worker are joined.
    NamedThread worker;
    std::vector<NamedThread> word_threads;
    std::shared_ptr<SmokeShared> shared;
    session_channel::Receiver<SmokeOutcome> outcome;
    session_channel::Receiver<WordJob> jobs;  // Word mode only
    struct PendingJob {
        WordJob job;
        window::Instant arrived{};
        std::vector<BlockKind> blocks;  // copied so far
    };
    std::optional<PendingJob> pending_job;
    std::vector<std::chrono::nanoseconds> edit_times, present_latencies;
    std::size_t drops = 0;
    std::size_t snapshot_keys = 0;  // typed while a Word job's copy was under way
    window::Instant next_key_at{};
    window::Instant deadline{};
    std::optional<ExportSmokeReport> report;
    bool word = false;

    std::size_t keys() const { return edit_times.size(); }
};

// Creates the channels and the flags and starts the worker (Word exports when `word`);
// `next_key_at` is `now` and the deadline 45 s later.
Result<std::unique_ptr<ExportBenchmarkRun>> start_export_benchmark(std::shared_ptr<const SharedFonts> fonts, bool word,
                                                                   std::shared_ptr<InputClock> typing,
                                                                   window::Instant now);

enum class ExportPoll : std::uint8_t { Done, NotDone };
// The worker's outcome without waiting: its report (done), nothing yet, or the fatal texts "Pdf
// export benchmark stopped unexpectedly" (a closed channel), "Pdf export benchmark timed out"
// (past the deadline; "Docx" for Word) or the worker's own failure. In Word mode it also takes
// the next job, copies one slice of it (at most 24 blocks, about 0.5 ms) and starts its export
// once the copy is complete.
Result<ExportPoll> poll_export_benchmark(ExportBenchmarkRun& run, window::Instant now);

// One key: its edit time and, when its frame was presented, the key-to-present latency.
void record_export_key(ExportBenchmarkRun& run, std::chrono::nanoseconds edit,
                       std::optional<std::chrono::nanoseconds> latency, window::Instant now);

// Prints the stage's lines; whether it passed. Nothing and false without a report. The warm
// export and the edit times are timing gates, key to present a GPU-bound one.
bool report_export_benchmark(const ExportBenchmarkRun& run, std::string_view surface, std::FILE* out,
                             const Gates& gates);

}  // namespace morv::diagnostics
