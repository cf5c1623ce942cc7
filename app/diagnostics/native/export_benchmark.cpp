// The export benchmark's run: the worker's start, its outcome, the keys and the report.
#include "app/diagnostics/native/export_benchmark.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace morv::diagnostics {

namespace {

using std::chrono::nanoseconds;

// Runs exports on a worker thread while the caller types, then judges both. Starting sets up a
// channel for the worker's outcome and, for Word, a second one that brings jobs back to the
// polling side. The caller polls repeatedly: a poll takes the outcome, notices a worker that ended
// silently or ran late, and in Word mode copies the job's document slice by slice before handing
// it to an export thread. Keys are recorded between polls, and the report can be printed only once
// a poll has stored the outcome.
std::optional<nanoseconds> p95(std::vector<nanoseconds> samples) {
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    // The rank is 95 % of the count, rounded up: 40 samples give 3899 / 100 = 38, the 38th
    // smallest, and 5 samples give 5, the largest.
    const std::size_t rank = (samples.size() * 95 + 99) / 100;
    return samples[rank == 0 ? 0 : rank - 1];
}

std::string ms_text(const std::optional<nanoseconds>& d) {
    return d ? fmt::format("{:.3f}", static_cast<double>(d->count()) / 1e6) : "n/a";
}

double seconds(nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

// A slice ends at whichever limit comes first, which bounds the time one poll takes away from
// typing.
constexpr std::size_t SLICE_BLOCKS = 24;
constexpr auto SLICE_TIME = std::chrono::microseconds(500);

// Word mode: the next job taken, one slice of its copy, and its export started when complete.
void advance_word_job(ExportBenchmarkRun& run, window::Instant now) {
    // One poll either takes a job or copies a slice of it, not both. From here until the copy is
    // complete, recorded keys count as snapshot keys.
    if (!run.pending_job) {
        if (auto job = run.jobs.try_receive()) {
            run.pending_job = ExportBenchmarkRun::PendingJob{std::move(*job), now, {}};
            run.shared->started.store(true);
        }
        return;
    }
    ExportBenchmarkRun::PendingJob& pending = *run.pending_job;
    const BlockList& blocks = pending.job.document->blocks();
    const auto slice_end = std::chrono::steady_clock::now() + SLICE_TIME;
    // The number of blocks copied so far is also the next index, so each poll resumes where the
    // last one stopped: 60 blocks need at least three polls, 24 + 24 + 12. The clock is read after
    // the push, so even a slow slice moves on by one block.
    for (std::size_t n = 0; n < SLICE_BLOCKS && pending.blocks.size() < blocks.size(); ++n) {
        pending.blocks.push_back(blocks[pending.blocks.size()].kind);
        if (std::chrono::steady_clock::now() >= slice_end)
            break;
    }
    if (pending.blocks.size() < blocks.size())
        return;
    // The job is moved out first because the reset destroys it; `pending` must not be used after
    // that.
    ExportBenchmarkRun::PendingJob done = std::move(*run.pending_job);
    run.pending_job.reset();
    // A thread that could not start has answered the job with its text already.
    if (auto thread = spawn_benchmark_export(std::move(done.blocks), std::move(done.job), run.shared))
        run.word_threads.push_back(std::move(*thread));
}

}  // namespace

// `shared` may be null in a run that start_export_benchmark did not make, such as one filled in
// only for its report.
ExportBenchmarkRun::~ExportBenchmarkRun() {
    // The worker stops at its next check and is joined with `worker`.
    if (shared)
        shared->cancel.store(true);
}

Result<std::unique_ptr<ExportBenchmarkRun>> start_export_benchmark(std::shared_ptr<const SharedFonts> fonts, bool word,
                                                                   std::shared_ptr<InputClock> typing,
                                                                   window::Instant now) {
    auto run = std::make_unique<ExportBenchmarkRun>();
    run->word = word;
    run->shared = std::make_shared<SmokeShared>();
    run->shared->typing = std::move(typing);
    auto [sender, receiver] = session_channel::make_channel<SmokeOutcome>();
    run->outcome = std::move(receiver);
    // Stays empty for PDF, where no job comes back to the poll.
    std::optional<session_channel::Sender<WordJob>> jobs;
    if (word) {
        auto [job_sender, job_receiver] = session_channel::make_channel<WordJob>();
        run->jobs = std::move(job_receiver);
        jobs = std::move(job_sender);
    }
    auto worker = spawn_export_smoke(std::move(fonts), run->shared, std::move(sender), std::move(jobs));
    if (!worker)
        return std::unexpected(worker.error());
    run->worker = std::move(*worker);
    run->edit_times.reserve(EXPORT_BENCH_KEYS);
    run->present_latencies.reserve(EXPORT_BENCH_KEYS);
    // The first key is due at once.
    run->next_key_at = now;
    run->deadline = now + EXPORT_BENCH_TIMEOUT;
    return run;
}

Result<ExportPoll> poll_export_benchmark(ExportBenchmarkRun& run, window::Instant now) {
    // Once the report is stored, further polls neither read the channel nor join the worker again.
    if (run.report)
        return ExportPoll::Done;
    const std::string_view kind = run.word ? "Docx" : "Pdf";
    // The worker sends before it says it is done, so a done worker with nothing sent closed the
    // channel without a message.
    const bool worker_done = run.shared->done.load(std::memory_order_acquire);
    if (auto outcome = run.outcome.try_receive()) {
        if (auto* text = std::get_if<std::string>(&*outcome))
            return fail(*text);
        run.report = std::get<ExportSmokeReport>(std::move(*outcome));
        run.worker.join();
        return ExportPoll::Done;
    }
    if (worker_done)
        return fail(fmt::format("{} export benchmark stopped unexpectedly", kind));
    // The outcome is looked at first, so a result that is ready at the deadline still counts.
    if (now >= run.deadline)
        return fail(fmt::format("{} export benchmark timed out", kind));
    if (run.word)
        advance_word_job(run, now);
    return ExportPoll::NotDone;
}

void record_export_key(ExportBenchmarkRun& run, nanoseconds edit, std::optional<nanoseconds> latency,
                       window::Instant now) {
    if (run.pending_job)
        ++run.snapshot_keys;
    // The edit time is kept for a dropped key too, so the latencies fall short of the keys by
    // exactly the drops.
    run.edit_times.push_back(edit);
    if (latency)
        run.present_latencies.push_back(*latency);
    else
        ++run.drops;
    // The gap runs from this key, not from when it was due, so a late key is not followed by a
    // burst.
    run.next_key_at = now + EXPORT_KEY_GAP;
}

bool report_export_benchmark(const ExportBenchmarkRun& run, std::string_view surface, std::FILE* out,
                             const Gates& gates) {
    if (!run.report)
        return false;
    const ExportSmokeReport& r = *run.report;
    const std::string_view label = run.word ? "M16" : "M13B";
    const nanoseconds cold = r.runs.empty() ? nanoseconds{0} : r.runs.front();
    // For five samples the 95th percentile is the largest, so a maximum is enough: 1.5, 1.9, 2.0,
    // 1.2 and 1.1 s give 2.0.
    nanoseconds warm{0};
    for (std::size_t i = 1; i < r.runs.size(); ++i)
        warm = std::max(warm, r.runs[i]);
    fmt::print(out,
               "{} export: {} words / 40 local images ({} input bytes, {} input pixels) / {} {}; cold {:.3f} s, warm "
               "p95 {:.3f} s (\u2264 2.000, 5 runs)\n",
               label, r.words, r.image_bytes, r.image_pixels, r.last_figure, run.word ? "word/media parts" : "A4 pages",
               seconds(cold), seconds(warm));
    const auto edit = p95(run.edit_times), present = p95(run.present_latencies);
    fmt::print(out,
               "  Typing during export: {} keys ({}), editLayout p95 {} ms (< 2), key\u2192present p95 {} ms (< 4), {} "
               "drops\n",
               run.keys(), surface, ms_text(edit), ms_text(present), run.drops);
    const std::size_t keys = run.keys();
    // These conditions hold under every gate profile; only the time limits below go through
    // `gates` and can be relaxed.
    const bool counted = r.runs.size() == SMOKE_RUNS && run.drops == 0 && run.present_latencies.size() == keys &&
                         (run.word ? keys == EXPORT_BENCH_KEYS : keys >= EXPORT_BENCH_MIN_PDF_KEYS) && edit &&
                         present;
    bool passed = counted && gates.timing(warm <= std::chrono::seconds(2)) &&
                  gates.timing(edit && *edit < std::chrono::milliseconds(2)) &&
                  gates.gpu_bound(present && *present < std::chrono::milliseconds(4));
    if (run.word) {
        fmt::print(out, "  Production snapshot slices / export worker: {} / {} keys\n", run.snapshot_keys,
                   keys - run.snapshot_keys);
        // A Word run needs keys on both sides of the split, so 10 of 96 passes while 0 or 96
        // fails.
        passed = passed && run.snapshot_keys > 0 && run.snapshot_keys < keys;
    }
    fmt::print(out, "{}: {}\n", run.word ? "M16 DOCX export" : "M13B PDF export", passed ? "PASS" : "FAIL");
    std::fflush(out);
    return passed;
}

}  // namespace morv::diagnostics
