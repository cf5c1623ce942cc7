// The export benchmark's worker: reference images, the reference document and the six timed
// exports.
#include "app/diagnostics/native/export_smoke.hpp"

#include <fstream>

#include <fmt/format.h>

#include "app/diagnostics/stage_support.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/docx_export/verify.hpp"
#include "app/image_fixtures.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/image/image.hpp"

namespace morv::diagnostics {

namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;

// A fixed pseudo-random pattern per image: bands of colour with noise from a small LCG seeded by N.
std::vector<std::uint8_t> generated_pixels(std::size_t n) {
    // The cast to size_t comes first so that the whole product is computed in that width: 1200 ×
    // 780 × 4 = 3,744,000 bytes.
    std::vector<std::uint8_t> rgba(std::size_t(SMOKE_IMAGE_WIDTH) * SMOKE_IMAGE_HEIGHT * 4);
    // Adding 1 keeps image 0 from starting at a zero seed, and because the multiplier is odd,
    // different n give different 32-bit seeds. The same n yields the same pixels on every run.
    std::uint32_t seed = 0x9e3779b9u * static_cast<std::uint32_t>(n + 1);
    for (std::uint32_t y = 0; y < SMOKE_IMAGE_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < SMOKE_IMAGE_WIDTH; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = &rgba[(std::size_t(y) * SMOKE_IMAGE_WIDTH + x) * 4];
            // Only the top five bits of the state are used, so the noise lies in 0..31.
            const std::uint8_t noise = static_cast<std::uint8_t>(seed >> 27);
            // The narrowing cast wraps modulo 256 instead of clamping: at x = 1199 the ramp gives
            // 254, image 7 adds 259, and 513 becomes 1 before the noise.
            p[0] = static_cast<std::uint8_t>((x * 255 / SMOKE_IMAGE_WIDTH + n * 37) + noise);
            p[1] = static_cast<std::uint8_t>((y * 255 / SMOKE_IMAGE_HEIGHT + n * 11) + noise);
            // Blue carries no noise, and the shift keeps it constant over squares of 8 × 8 pixels.
            p[2] = static_cast<std::uint8_t>(((x ^ y) >> 3) + n * 53);
            p[3] = 255;
        }
    return rgba;
}

// Stream errors are sticky, so the one test after close() covers a failed open, write or final
// flush. Testing before the close would miss bytes that were still buffered.
Result<std::uint64_t> write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return fail(fmt::format("cannot write {}", path.string()));
    return bytes.size();
}

}  // namespace

Result<SmokeImages> write_smoke_images(const fs::path& assets, const std::vector<fs::path>& fixtures,
                                       const std::atomic<bool>& cancel) {
    // The copy branch takes n modulo the list's size, which would divide by zero for an empty
    // list.
    if (fixtures.empty())
        return fail("no fixture images to copy");
    SmokeImages out;
    for (std::size_t n = 0; n < SMOKE_IMAGES; ++n) {
        // A cancel raised during an encode or a copy takes effect only when the next image begins.
        if (cancel.load(std::memory_order_acquire))
            return fail("PDF benchmark cancelled");
        std::string name;
        if (n < SMOKE_GENERATED) {
            const std::vector<std::uint8_t> rgba = generated_pixels(n);
            const image::PixelView view(SMOKE_IMAGE_WIDTH, SMOKE_IMAGE_HEIGHT, rgba);
            // PNG for n = 0, 3, ..., 27, so ten of the thirty generated images; the other twenty
            // are JPEG.
            const bool png = n % 3 == 0;
            auto encoded = png ? image::encode_png(view, {image::PngChannels::Rgb, 0}) : image::encode_jpeg(view, 86);
            if (!encoded)
                return std::unexpected(encoded.error());
            name = fmt::format("report-{}.{}", n, png ? "png" : "jpg");
            auto written = write_bytes(assets / name, *encoded);
            if (!written)
                return std::unexpected(written.error());
            out.pixels += std::uint64_t(SMOKE_IMAGE_WIDTH) * SMOKE_IMAGE_HEIGHT;
        } else {
            // Images 30 to 39 cycle through the fixtures: with four of them, n = 30 takes index 2
            // and n = 32 starts again at index 0.
            const fs::path& from = fixtures[n % fixtures.size()];
            name = fmt::format("report-{}{}", n, from.extension().string());
            std::error_code ec;
            fs::copy_file(from, assets / name, fs::copy_options::overwrite_existing, ec);
            if (ec)
                return fail(ec.message());
            // Counted from the fixture constants, not from the copied file, so the total holds
            // only while the fixture images have this size.
            out.pixels += std::uint64_t(FIXTURE_WIDTH) * FIXTURE_HEIGHT;
        }
        std::error_code ec;
        // Read back from disk for both branches, so `bytes` counts encoded file sizes while
        // `pixels` counts decoded area.
        const auto size = fs::file_size(assets / name, ec);
        if (ec)
            return fail(ec.message());
        out.bytes += size;
        out.names.push_back(std::move(name));
    }
    return out;
}

std::string smoke_reference_markdown(const Document& fixture, const std::vector<std::string>& names) {
    std::string text = serialize_markdown(fixture);
    // The leading newline leaves a blank line before each link, which makes it a paragraph of its
    // own. The path is relative to the folder that holds reference.md, so the files must sit in
    // its "assets" subfolder.
    for (std::size_t n = 0; n < names.size(); ++n)
        text += fmt::format("\n![Field report {}](assets/{})\n", n, names[n]);
    return text;
}

Result<ExportSmokeReport> run_export_smoke_job(std::shared_ptr<const SharedFonts> fonts, SmokeShared& shared,
                                               const session_channel::Sender<WordJob>* word_jobs) {
    if (shared.cancel.load(std::memory_order_acquire))
        return fail("PDF benchmark cancelled");
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    const fs::path root = folder->path();
    auto fixtures = write_fixture_images(root / "assets");
    if (!fixtures)
        return std::unexpected(fixtures.error());
    auto fixture = check_large_fixture(LARGE_FIXTURE);
    if (!fixture)
        return std::unexpected(fixture.error());
    auto images = write_smoke_images(root / "assets", *fixtures, shared.cancel);
    if (!images)
        return std::unexpected(images.error());
    const std::string markdown = smoke_reference_markdown(*fixture, images->names);
    // Parsed from the same text that is saved as reference.md below, so the exported document and
    // its source file agree.
    const Document reference = parse_markdown(markdown);
    ExportSmokeReport report;
    report.words = snapshot::stats(reference).words;
    report.image_bytes = images->bytes;
    report.image_pixels = images->pixels;
    if (auto written = write_text(root / "reference.md", markdown); !written)
        return std::unexpected(written.error());

    if (word_jobs) {
        // One immutable copy serves all six jobs.
        auto document = std::make_shared<const Document>(reference);
        for (std::size_t run = 0; run < SMOKE_RUNS; ++run) {
            // A fresh channel per run ties each answer to its own job.
            auto [reply, answer] = session_channel::make_channel<WordReply>();
            const fs::path destination = root / fmt::format("reference-{}.docx", run);
            // The clock starts before the job is sent, so the measured time includes the wait for
            // the driver and its copying of the blocks, not just the export.
            WordJob job{document, destination, root / "reference.md", fonts, std::chrono::steady_clock::now(),
                        std::move(reply)};
            if (!word_jobs->send(std::move(job)))
                return fail("M16 snapshot receiver closed");
            // Blocks until the driver's side answers or drops the reply sender. The cancel flag is
            // not read here, so dropping the job is what releases a worker with no answer coming.
            auto got = answer.receive();
            if (!got)
                return fail("M16 export reply channel closed");
            if (auto* text = std::get_if<std::string>(&*got))
                return fail(*text);
            // Reading back and verifying happen after the reply, which already holds the elapsed
            // time, so they do not count towards the run.
            auto bytes = read_text(destination);
            if (!bytes)
                return std::unexpected(bytes.error());
            auto package = docx::verify_docx_package(*bytes);
            if (!package)
                return std::unexpected(package.error());
            report.runs.push_back(std::get<nanoseconds>(*got));
            // For Word this is the number of package parts; the PDF loop stores pages in the same
            // field.
            report.last_figure = package->part_names.size();
        }
        return report;
    }
    // Raised only after the images and the reference document are ready, so that set-up lies
    // outside the timed phase.
    shared.started.store(true);
    const InputClock* typing = shared.typing.get();
    for (std::size_t run = 0; run < SMOKE_RUNS; ++run) {
        // Building the request is timed too, including the copy of `reference`, which each run
        // needs because the request is moved into the export.
        const auto start = std::chrono::steady_clock::now();
        ExportRequest request;
        request.document = reference;
        request.title = "Field report \u2014 reference fixture";
        request.destination = root / "reference.pdf";
        request.fonts = fonts;
        request.source = root / "reference.md";
        request.page_numbers = true;
        auto summary = run_pdf_export(std::move(request), shared.cancel, typing);
        if (!summary)
            return std::unexpected(summary.error());
        report.runs.push_back(std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now() - start));
        // A placeholder means an image was not exported, so the run did less work than the
        // benchmark is meant to time and the whole job fails.
        if (!summary->placeholders().empty())
            return fail("M13B reference images were skipped");
        report.last_figure = summary->pages;
    }
    return report;
}

WordReply run_benchmark_word_export(std::vector<BlockKind> blocks, const WordJob& job, const std::atomic<bool>& cancel,
                                    const InputClock* typing) {
    docx::DocxExportRequest request;
    request.document = Document::from_kinds(false, std::move(blocks));
    request.title = "Field report \u2014 reference fixture";
    request.destination = job.destination;
    request.source = job.source;
    request.paper = pagination::PaperSize::A4;
    request.page_numbers = true;
    request.font = FontChoice::Inter;
    request.scale = 1.0;
    request.fonts = job.fonts;
    auto exported = docx::export_docx(std::move(request), cancel, typing);
    // Taken before the result is examined, so composing a failure text adds nothing to the time.
    const auto done = std::chrono::steady_clock::now();
    if (!exported)
        return exported.error().text;
    if (!exported->warnings.empty())
        return fmt::format("M16 reference images were skipped: {}", fmt::join(exported->warnings, ", "));
    // Measured from the job's creation on the worker thread; an end before the start yields zero,
    // never a negative time.
    return done < job.start ? nanoseconds{0} : std::chrono::duration_cast<nanoseconds>(done - job.start);
}

Result<NamedThread> spawn_benchmark_export(std::vector<BlockKind> blocks, WordJob job,
                                           std::shared_ptr<SmokeShared> shared) {
    // The closure captures this pointer by copy, so the function still holds the reply sender if
    // the thread fails to start.
    auto owned = std::make_shared<WordJob>(std::move(job));
    auto kinds = std::make_shared<std::vector<BlockKind>>(std::move(blocks));
    auto thread = spawn_thread("morv-docx", [owned, kinds, shared = std::move(shared)] {
        lower_thread_priority();
        // The blocks are moved out, so this closure can do its work only once.
        owned->reply.send(run_benchmark_word_export(std::move(*kinds), *owned, shared->cancel, shared->typing.get()));
    });
    // The worker is waiting in run_export_smoke_job for this reply; sending the text makes it end
    // with the actual start error.
    if (!thread)
        owned->reply.send(thread.error().text);
    return thread;
}

Result<NamedThread> spawn_export_smoke(std::shared_ptr<const SharedFonts> fonts, std::shared_ptr<SmokeShared> shared,
                                       session_channel::Sender<SmokeOutcome> outcome,
                                       std::optional<session_channel::Sender<WordJob>> word_jobs) {
    auto sender = std::make_shared<session_channel::Sender<SmokeOutcome>>(std::move(outcome));
    // A null pointer is what selects the PDF path in run_export_smoke_job.
    auto jobs = word_jobs ? std::make_shared<session_channel::Sender<WordJob>>(std::move(*word_jobs)) : nullptr;
    return spawn_thread("morv-export-smoke", [fonts = std::move(fonts), shared = std::move(shared), sender, jobs] {
        lower_thread_priority();
        auto report = run_export_smoke_job(fonts, *shared, jobs.get());
        if (report)
            sender->send(std::move(*report));
        else
            sender->send(report.error().text);
        // Set after the send, so whoever sees `done` knows that sending the outcome has already
        // been attempted.
        shared->done.store(true);
    });
}

}  // namespace morv::diagnostics
