// The m9 stage's fixture, targets and report.
#include "app/diagnostics/native/stage_m9.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/image_fixtures.hpp"
#include "base/check.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

namespace stdfs = std::filesystem;

// Builds a Markdown document of local figures on disk, picks one typing target after each figure,
// and later turns the counters and latencies of the run into a verdict. The targets hold block ids
// of the document parsed here, so the run and the document are returned together and belong
// together. The reporting half starts from the zeroed counters that the build sets and relies on
// the caller having filled them in between.
std::size_t mixed_figure_count(bool fast) { return fast ? 5 : 40; }
std::size_t mixed_paragraphs_per_figure(bool fast) { return fast ? 4 : 25; }

Result<MixedFixture> build_mixed_fixture(bool fast, window::Instant now, const SampleWriter& write_samples) {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    auto samples = write_samples ? write_samples(folder->path()) : write_fixture_images(folder->path());
    if (!samples)
        return std::unexpected(samples.error());
    if (samples->size() != 5)
        return fail("mixed fixture needs five codecs");
    const std::size_t figures = mixed_figure_count(fast), paragraphs = mixed_paragraphs_per_figure(fast);
    std::string paragraph;
    for (int i = 0; i < 5; ++i)
        paragraph += MIXED_PARAGRAPH_SENTENCE;
    std::string text;
    // The 40 covers the image line with its blank line and the 2 covers each paragraph's blank
    // line. A full run reserves 40 × (40 + 25 × 267) = 268,600 bytes.
    text.reserve(figures * (40 + paragraphs * (paragraph.size() + 2)));
    for (std::size_t i = 0; i < figures; ++i) {
        const stdfs::path& sample = (*samples)[i % samples->size()];
        const std::string name = sample.filename().string();
        const std::size_t dot = name.rfind('.');
        // The npos test matters: npos + 1 wraps to 0, and the whole file name would pass as the
        // extension. The second test rejects a name that ends in a dot.
        if (dot == std::string::npos || dot + 1 == name.size())
            return fail("fixture extension");
        const std::string figure = fmt::format("mixed-{}.{}", i, name.substr(dot + 1));
        std::error_code error;
        // Each figure gets a file of its own even where samples repeat: figure 7 copies sample 2.
        // The error_code overload reports a failed copy as a result instead of throwing.
        stdfs::copy_file(sample, folder->path() / figure, stdfs::copy_options::overwrite_existing, error);
        if (error)
            return fail(fmt::format("{}: {}", (folder->path() / figure).string(), error.message()));
        text += fmt::format("![A local figure]({})\n\n", figure);
        for (std::size_t p = 0; p < paragraphs; ++p) {
            text += paragraph;
            text += "\n\n";
        }
    }
    Document document = parse_markdown(text);
    std::size_t images = 0;
    for (const Block& block : document.blocks())
        images += block.kind.is<BlockKind::Image>();
    if (images != figures)
        return fail("mixed fixture did not parse into the expected number of figures");
    std::vector<std::size_t> blocks;
    // Positions are computed, not searched for: a figure takes one image block plus its
    // paragraphs. In the fast run figure 2 is block 10, so its target is 2 × 5 + 1 = 11.
    for (std::size_t i = 0; i < figures; ++i)
        blocks.push_back(i * (paragraphs + 1) + 1);
    // The values follow the member order of MixedDocumentRun. The targets read `document` here,
    // before the return below moves it away.
    MixedDocumentRun run{std::move(*folder), mixed_fixture_targets(blocks, document), {}, now, 0, 0, 0, false};
    run.latencies.reserve(figures);
    return MixedFixture{std::move(run), std::move(document)};
}

std::vector<TextPoint> mixed_fixture_targets(std::span<const std::size_t> blocks, const Document& document) {
    std::vector<TextPoint> targets;
    targets.reserve(blocks.size());
    for (std::size_t index : blocks) {
        check(index < document.blocks().size(), "mixed fixture target outside the document");
        // Byte 4 lies just after "The ", so the caret stands before "path".
        targets.push_back(TextPoint{document.blocks()[index].id, SubTarget::body(), 4, Affinity::Downstream});
    }
    return targets;
}

std::optional<std::chrono::nanoseconds> nearest_rank_p95(std::vector<std::chrono::nanoseconds>& samples) {
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    // For 40 samples the rank is 38 and the index 37; for 5 it is index 4, the largest. The type
    // is signed so that the clamp below can catch a negative index.
    const auto rank = static_cast<std::ptrdiff_t>(std::ceil(0.95 * double(samples.size()))) - 1;
    return samples[std::size_t(std::max<std::ptrdiff_t>(rank, 0))];
}

bool report_mixed_run(MixedDocumentRun& run, std::string_view surface, bool fast, const Gates& gates,
                      std::FILE* out) {
    const std::size_t targets = run.targets.size(), measured = run.latencies.size();
    // This sorts run.latencies, so they are no longer in key order afterwards.
    const auto p95 = nearest_rank_p95(run.latencies);
    const bool counts = run.drops == 0 && measured == targets && run.decoded == targets;
    // Without samples there is no p95: the gate counts as missed and the printed time is 0.
    const bool quick = p95 && *p95 < MIXED_KEY_GATE;
    // The key's way to the screen is GPU-bound; the fast run only reports it.
    const bool passed = counts && (fast || gates.gpu_bound(quick));
    const double p95_ms = p95 ? std::chrono::duration<double, std::milli>(*p95).count() : 0.0;
    fmt::print(out,
               "M9 {}: {}/{} decoded, header\u2192ready zero height shift, key\u2192present p95 {:.3f} ms, {} drops "
               "({}) \u2014 {}\n",
               fast ? "native smoke" : "50k words + 40 mixed images", run.decoded,
               counts ? measured : targets, p95_ms, run.drops, surface, passed ? "PASS" : "FAIL");
    std::fflush(out);
    return passed;
}

}  // namespace morv::diagnostics
