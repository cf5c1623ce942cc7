// The Word export against its peers, ratios printed as counters:
// - the large fixture with 40 images exported to Word against the same document exported to PDF
//   (goal ≤ 1: no page layout, no font subsetting);
// - the media step alone (resolve, decode, encode, register the 40 images, with the export's
//   helpers working ahead) against resolving and decoding the same images on one thread
//   (goal ≤ 1.5).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

#include "app/docx_export/file/export.hpp"
#include "app/docx_export/media.hpp"
#include "app/images.hpp"
#include "app/pdf_export/testing/export_bench_fixture.hpp"
#include "app/pdf_export/export.hpp"
#include "app/remote_images/export_image.hpp"
#include "core/markdown/read.hpp"
#include "view/layout/fonts.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The fonts are made on the first call and shared by both exports, so neither is charged for
// making them again.
std::shared_ptr<const SharedFonts> shared_fonts() {
    static const auto fonts = std::make_shared<const SharedFonts>();
    return fonts;
}

using Fixture = export_bench::ImageFixture;

// Built on first use and kept for the whole run, so both benchmarks work on the same images and
// the same folder.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Times one export to Word and hands back the number of media parts. Parsing and filling in the
// request happen before the clock starts, so the time covers the export call alone.
double word_seconds(std::size_t& media) {
    Fixture& f = fixture();
    docx::DocxExportRequest request;
    request.document = parse_markdown(f.markdown);
    request.title = "fixture.md";
    request.destination = f.folder / "out.docx";
    request.source = f.folder / "fixture.md";
    request.fonts = shared_fonts();
    std::atomic<bool> cancel{false};
    const auto t0 = Clock::now();
    auto done = docx::export_docx(std::move(request), cancel);
    const double s = seconds(Clock::now() - t0);
    // A warning stops the run as an error does, because an export that left something out would be
    // timed for less work.
    if (!done || !done->warnings.empty()) {
        std::fprintf(stderr, "Word export failed: %s\n", done ? done->warnings[0].c_str() : done.error().text.c_str());
        std::abort();
    }
    media = done->media_parts;
    return s;
}

// The counterpart of word_seconds, with the same Markdown, fonts and clock boundaries, so that the
// two times can be divided.
double pdf_seconds() {
    Fixture& f = fixture();
    ExportRequest request;
    request.document = parse_markdown(f.markdown);
    request.title = "fixture";
    request.destination = f.folder / "out.pdf";
    request.source = f.folder / "fixture.md";
    request.fonts = shared_fonts();
    std::atomic<bool> cancel{false};
    const auto t0 = Clock::now();
    auto done = run_pdf_export(std::move(request), cancel);
    const double s = seconds(Clock::now() - t0);
    if (!done)
        std::abort();
    return s;
}

void BM_WordExportAgainstPdfExport(benchmark::State& state) {
    double word = 0, pdf = 0;
    std::size_t media = 0;
    word_seconds(media);  // warm: fonts and files in cache
    pdf_seconds();
    // The two exports take turns, so a machine that slows down during the run affects both sides
    // of the ratio.
    for (auto _ : state) {
        word += word_seconds(media);
        pdf += pdf_seconds();
    }
    // The sums become means: 0.9 s over 3 iterations is shown as 300 ms. The ratio can use the
    // sums directly, since the count cancels out.
    const double n = double(state.iterations());
    state.counters["media_parts"] = double(media);
    state.counters["word_ms"] = word * 1e3 / n;
    state.counters["pdf_ms"] = pdf * 1e3 / n;
    state.counters["word_over_pdf"] = pdf > 0 ? word / pdf : 0;
    // The goal is only printed beside the ratio, and a slower result doesn't fail the run.
    state.counters["goal"] = 1.0;
}
// The time the library reports for an iteration covers both exports together, so the counters are
// the figures to read.
BENCHMARK(BM_WordExportAgainstPdfExport)->Iterations(3)->Unit(benchmark::kMillisecond);

// As the export makes them: decoded and encoded ahead of the writer by its helpers (helpers
// started and joined inside the time), or all on this thread.
double media_seconds(bool ahead) {
    Fixture& f = fixture();
    docx::DocxExportRequest request;
    request.source = f.folder / "fixture.md";
    docx::DocxContext context = docx::DocxContext::make(docx::PaperSize::A4, FontChoice::Inter, 1.0);
    std::atomic<bool> cancel{false};
    // The clock starts before the loader is made, so that starting the helpers is counted.
    const auto t0 = Clock::now();
    context.load_image = ahead ? docx::work_ahead_loader(request, f.sources, docx::DOCX_IMAGE_SIDE_A4, cancel)
                               : docx::export_image_loader(request);
    for (const std::string& source : f.sources)
        if (!docx::image_media(context, source))
            std::abort();
    // Dropping the loader before the clock is read puts the joining of the helpers inside the
    // time. It also ends the loader while cancel still exists: cancel is declared after context
    // and would be destroyed first.
    context.load_image = {};
    return seconds(Clock::now() - t0);
}

// The baseline resolves and decodes one image after another on this thread, with the same side
// limit as the work-ahead loader and no encoding.
double decode_seconds() {
    Fixture& f = fixture();
    const std::optional<std::filesystem::path> document = f.folder / "fixture.md";
    const auto t0 = Clock::now();
    for (const std::string& source : f.sources) {
        auto resolved = resolve_export_image(source, document, std::nullopt, std::nullopt, std::nullopt);
        if (!resolved)
            std::abort();
        auto decoded = decode_image_file(std::move(resolved->file), resolved->format, EXPORT_PIXEL_BUDGET,
                                         docx::DOCX_IMAGE_SIDE_A4, {});
        if (!decoded)
            std::abort();
        // Keeps the compiler from treating the pixels as unused and dropping work that should be
        // timed.
        benchmark::DoNotOptimize(decoded->pixels.data());
    }
    return seconds(Clock::now() - t0);
}

void BM_MediaStepAgainstDecoding(benchmark::State& state) {
    double media = 0, alone = 0, decode = 0;
    // One untimed round of each first, so that the files are already in the cache when the counted
    // rounds begin.
    media_seconds(true);
    decode_seconds();
    for (auto _ : state) {
        media += media_seconds(true);
        // The same step without helpers, shown for comparison. It has no part in the ratio that
        // the goal applies to.
        alone += media_seconds(false);
        decode += decode_seconds();
    }
    const double n = double(state.iterations());
    state.counters["media_ms"] = media * 1e3 / n;
    state.counters["one_thread_ms"] = alone * 1e3 / n;
    state.counters["decode_ms"] = decode * 1e3 / n;
    state.counters["media_over_decode"] = decode > 0 ? media / decode : 0;
    state.counters["goal"] = 1.5;
}
BENCHMARK(BM_MediaStepAgainstDecoding)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
