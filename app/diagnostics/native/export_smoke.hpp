// The export benchmark's worker: a large reference document with 40 image files, exported six
// times in a row on the thread "morv-export-smoke" while the driver types on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/pdf_export/export.hpp"
#include "app/session/saver_channel.hpp"
#include "app/threads/input_clock.hpp"
#include "app/threads/threads.hpp"
#include "base/error.hpp"
#include "view/layout/fonts.hpp"

namespace morv::diagnostics {

inline constexpr std::size_t SMOKE_IMAGES = 40;
inline constexpr std::size_t SMOKE_GENERATED = 30;
inline constexpr std::uint32_t SMOKE_IMAGE_WIDTH = 1200, SMOKE_IMAGE_HEIGHT = 780;
inline constexpr std::size_t SMOKE_RUNS = 6;

struct ExportSmokeReport {
    std::size_t last_figure = 0;  // pages of the last PDF
    std::size_t words = 0;
    std::uint64_t image_bytes = 0;
    std::uint64_t image_pixels = 0;
    std::vector<std::chrono::nanoseconds> runs;  // one per export, in order
};

// What the worker shares with the driver: flags and the typing cell, owned together so that a
// thread that outlives the stage still holds what it reads.
struct SmokeShared {
    std::atomic<bool> started{false};  // the timed exports have begun
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};  // the worker has sent what it had and is ending
    std::shared_ptr<InputClock> typing;
};

using SmokeOutcome = std::variant<ExportSmokeReport, std::string>;  // the report or a failure text

// The answer to one Word job: the export's time from the job's start, or a failure text.
using WordReply = std::variant<std::chrono::nanoseconds, std::string>;

// One Word export the worker asks the driver for: the driver copies the document in slices
// between keys, as the application's export jobs do, then exports it on "morv-docx".
struct WordJob {
    std::shared_ptr<const Document> document;  // shared with the worker, not copied
    std::filesystem::path destination;
    std::filesystem::path source;  // where the image links start
    std::shared_ptr<const SharedFonts> fonts;
    std::chrono::steady_clock::time_point start;
    session_channel::Sender<WordReply> reply;
};

// The Word export of a job's copied blocks, as "morv-docx" runs it: the elapsed time, the
// export's failure text, or "M16 reference images were skipped: {}" when images were left out.
WordReply run_benchmark_word_export(std::vector<BlockKind> blocks, const WordJob& job, const std::atomic<bool>& cancel,
                                    const InputClock* typing);
// Starts "morv-docx" over the copied blocks; it answers on the job's reply channel (at once with
// the error when the thread cannot start).
Result<NamedThread> spawn_benchmark_export(std::vector<BlockKind> blocks, WordJob job,
                                           std::shared_ptr<SmokeShared> shared);

// Writes the 40 reference images into `assets` ("report-{N}.{ext}"), the fixture images being
// in `fixtures`; before each image the cancel flag is read. Their names and total size.
struct SmokeImages {
    std::vector<std::string> names;
    std::uint64_t bytes = 0;
    std::uint64_t pixels = 0;
};
Result<SmokeImages> write_smoke_images(const std::filesystem::path& assets,
                                       const std::vector<std::filesystem::path>& fixtures,
                                       const std::atomic<bool>& cancel);

// The benchmark fixture followed by one image link per reference image.
std::string smoke_reference_markdown(const Document& fixture, const std::vector<std::string>& names);

// The six timed exports of the reference document, in a temporary folder of its own: PDF on
// this thread, or, given the job channel, Word exports the driver performs, each package then
// read back and verified.
Result<ExportSmokeReport> run_export_smoke_job(std::shared_ptr<const SharedFonts> fonts, SmokeShared& shared,
                                               const session_channel::Sender<WordJob>* word_jobs = nullptr);

// Starts "morv-export-smoke", which runs the job and sends its outcome on `outcome`.
Result<NamedThread> spawn_export_smoke(std::shared_ptr<const SharedFonts> fonts, std::shared_ptr<SmokeShared> shared,
                                       session_channel::Sender<SmokeOutcome> outcome,
                                       std::optional<session_channel::Sender<WordJob>> word_jobs = std::nullopt);

}  // namespace morv::diagnostics
