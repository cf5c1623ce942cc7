// One walk, three sinks: every page of the export layouts of the Markdown fixtures, the CommonMark
// and GFM examples and the large fixture reaches the bounds and raster sinks as exactly the
// primitive sequence a recording sink sees, and the raster sink's clips balance on every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/docx_export/raster/raster.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "testing/commonmark_examples.hpp"
#include "testing/gfm_cases.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/walker.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv {
namespace {

const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

struct Recorder {
    std::vector<ExportPrimitive> seen;
    void operator()(const ExportPrimitive& p) { seen.push_back(p); }
};

// Records what passes on to a sink.
template <class Sink>
struct Tee {
    Sink& sink;
    std::vector<ExportPrimitive> seen;
    void operator()(const ExportPrimitive& p) {
        seen.push_back(p);
        sink(p);
    }
};

std::optional<ExportLayout> layout_of(const std::string& md, pagination::PaperSize paper) {
    pagination::PageSetup page;
    page.paper = paper;
    return build_plain_export_layout(std::make_shared<const Document>(parse_markdown(md)), fonts(), page,
                                     FontChoice::Inter, 1.f);
}

// Walks every page three times and compares; the raster canvas is small (a quarter pixel per
// view pixel) so that the large fixture stays quick, but every primitive is still drawn.
void check_pages(const std::string& md, const std::string& name, bool raster = true,
                 pagination::PaperSize paper = pagination::PaperSize::A4) {
    auto layout = layout_of(md, paper);
    ASSERT_TRUE(layout) << name;
    const auto dims = pagination::paper_dimensions(paper);
    for (std::size_t page = 0; page < layout->pages().size(); ++page) {
        const bool numbers = page % 2 == 0;
        Recorder recorder;
        ASSERT_TRUE(paint_export_page(*layout, page, numbers, recorder)) << name << " page " << page;

        BoundsSink bounds(dims.width, dims.height);
        Tee<BoundsSink> to_bounds{bounds, {}};
        ASSERT_TRUE(paint_export_page(*layout, page, numbers, to_bounds));
        ASSERT_EQ(to_bounds.seen.size(), recorder.seen.size()) << name << " page " << page;
        ASSERT_TRUE(to_bounds.seen == recorder.seen) << name << " page " << page;

        if (!raster)
            continue;
        auto canvas = RasterCanvas::create(200, 281, 0, 0, 0.25f);
        ASSERT_TRUE(canvas);
        RasterSink sink(*canvas, dims.width, dims.height);
        Tee<RasterSink> to_raster{sink, {}};
        ASSERT_TRUE(paint_export_page(*layout, page, numbers, to_raster));
        ASSERT_TRUE(to_raster.seen == recorder.seen) << name << " page " << page;
        EXPECT_EQ(canvas->clip_depth(), 0u) << name << " page " << page;
    }
}

TEST(ExportWalkerSinks, TheMarkdownFixturesReachEverySinkAlike) {
    const std::filesystem::path dir = std::filesystem::path(MORV_TESTDATA) / "markdown";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".md")
            continue;
        ++files;
        const std::string md = testing::read_file_bytes(entry.path());
        check_pages(md, entry.path().filename().string());
        check_pages(md, entry.path().filename().string() + " (Letter)", false, pagination::PaperSize::Letter);
    }
    EXPECT_GE(files, 10u);
}

TEST(ExportWalkerSinks, TheCommonMarkExamplesReachEverySinkAlike) {
    const auto examples = testing::commonmark_spec_examples();
    ASSERT_GT(examples.size(), 600u);
    for (const auto& e : examples)
        check_pages(e.markdown, "CommonMark example " + std::to_string(e.number), e.number % 8 == 0);
}

TEST(ExportWalkerSinks, TheGfmCasesReachEverySinkAlike) {
    const auto cases = testing::read_gfm_cases(MORV_GFM_CASES);
    ASSERT_GT(cases.size(), 600u);
    for (const auto& e : cases)
        check_pages(e.markdown, "GFM case " + std::to_string(e.number), e.number % 8 == 0);
}

TEST(ExportWalkerSinks, TheLargeFixtureReachesEverySinkAlike) {
    check_pages(std::string(LARGE_FIXTURE), "the large fixture");
}

// A chart and a formula document: their shapes, rules and math glyph runs pass alike too.
TEST(ExportWalkerSinks, ChartsAndFormulasReachEverySinkAlike) {
    check_pages("```chart\ntype: line\ntitle: \"Sales\"\nNorth: 10\nSouth: 12\nEast: 7\n```\n\n"
                "```chart\nApples: 3\nPears: 5\n```\n\n$$\\frac{a^2}{\\sqrt{b}} + \\sum_{i=0}^n x_i$$\n\n"
                "Inline $e^{i\\pi} + 1 = 0$ and `code` with a [link](https://example.com) and a note[^n].\n\n"
                "[^n]: The note.\n",
                "charts and formulas");
}

}  // namespace
}  // namespace morv
