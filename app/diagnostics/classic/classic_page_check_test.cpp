// The Classic Page self-test on lavapipe with the validation layer: it passes on the real
// fixtures with 3 pages, and planted faults (a gap painted like the sheet, a switch that
// touches the document, bytes that change on save) fail it with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/classic/classic_page_check.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/diagnostics/capture/testing/validated_gpu.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/pagination/pagination.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;

OffscreenGpu& shared_gpu() { return testing::validated_offscreen_gpu(); }

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ClassicPageCheck, TheReportPaginatesToThreePagesAndTheMixedFixtureSavesUnchanged) {
    auto pages = check_m13a_classic_page(shared_gpu());
    ASSERT_TRUE(pages) << pages.error().text;
    EXPECT_EQ(*pages, 3u);
    gpu::expect_no_validation_messages();
}

// The frame the check samples, rendered here so that faults can be planted in it.
struct SheetFrame {
    EditorEngine engine{parse_markdown(harbor_report_fixture())};
    EditorView view = EditorView::create(engine.document());
    std::vector<std::uint8_t> pixels;

    explicit SheetFrame(Theme theme) {
        const Document& doc = engine.document();
        view.set_geometry(doc, Rect{0, 0, 1080, 856}, 2);
        view.set_layout_mode(doc, LayoutMode::Classic);
        view.settle(doc);
        while (view.settle_pages_step(doc, 1000)) {
        }
        view.set_theme(theme);
        view.scroll_to(68 + 1122.5198 + view.classic().page.page_gap - 400);
        view.settle(doc);
        auto frame = render_offscreen(shared_gpu(), view, engine, 2160, 1712, false, nullptr);
        EXPECT_TRUE(frame) << frame.error().text;
        if (frame)
            pixels = std::move(*frame);
    }
};

std::vector<std::uint8_t> painted(std::vector<std::uint8_t> pixels, std::uint32_t x, std::uint32_t y, Color c) {
    std::uint8_t* p = &pixels[(std::size_t{y} * 2160 + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    return pixels;
}

TEST(ClassicPageCheck, EachThemeShowsTheMatteBetweenSheetsAndPaintsPageTwo) {
    struct Case {
        Theme theme;
        std::string_view name;
    };
    for (const Case c : {Case{Theme::PaperLight, "PaperLight"}, Case{Theme::WarmSepia, "WarmSepia"},
                         Case{Theme::QuietDark, "QuietDark"}}) {
        SheetFrame frame(c.theme);
        const Palette palette = frame.view.palette();
        ASSERT_TRUE(check_sheet_samples(frame.pixels, 2160, palette, c.name)) << c.name;
        // For a person to look at: the end of page 1, the gap and the top of page 2.
        const fs::path folder = fs::absolute("classic_page_captures");
        fs::create_directories(folder);
        const fs::path png = folder / (std::string(c.name) + ".png");
        ASSERT_TRUE(gpu::save_png(png, 2160, 1712, frame.pixels));
        std::printf("picture: %s\n", png.c_str());

        // The gap painted in the sheet colour, at the edge or in the middle.
        for (auto [x, y] : {std::pair{4u, 776u}, {1080u, 776u}}) {
            auto verdict = check_sheet_samples(painted(frame.pixels, x, y, palette.sheet), 2160, palette, c.name);
            ASSERT_FALSE(verdict) << c.name << " " << x;
            EXPECT_EQ(verdict.error().text, std::string(c.name) + ": the gap between sheets should show the matte");
        }
        // Page 2 not in the sheet colour.
        auto verdict = check_sheet_samples(painted(frame.pixels, 320, 920, palette.matte), 2160, palette, c.name);
        ASSERT_FALSE(verdict);
        EXPECT_EQ(verdict.error().text, std::string(c.name) + ": page 2 should be painted in the sheet color");
    }
    // Quiet Dark's sheet is its own colour, not the matte.
    EXPECT_EQ(SheetFrame(Theme::QuietDark).view.palette().sheet, (Color{0x1c, 0x1c, 0x1a, 0xff}));
    gpu::expect_no_validation_messages();
}

TEST(ClassicPageCheck, TheReportsPlanEqualsAOneShotPaginationWithTheTableAcrossABreak) {
    EditorEngine engine(parse_markdown(harbor_report_fixture()));
    const Document& doc = engine.document();
    EditorView view = EditorView::create(doc);
    view.set_geometry(doc, Rect{0, 0, 1080, 856}, 2);
    view.set_layout_mode(doc, LayoutMode::Classic);
    view.settle(doc);
    while (view.settle_pages_step(doc, 1000)) {
    }
    ASSERT_EQ(view.page_count(), 3u);
    ASSERT_TRUE(view.pagination_matches_exact(doc));
    std::optional<std::size_t> table;
    for (std::size_t i = 0; i < doc.blocks().size(); ++i)
        if (doc.blocks()[i].kind.is<BlockKind::Table>())
            table = i;
    ASSERT_TRUE(table);
    // The table's first and last rows lie on different pages.
    const auto& checkpoints = view.classic().checkpoints;
    bool crossed = false;
    for (const auto& start : checkpoints)
        if (start.block == doc.blocks()[*table].id && start.offset > 0)
            crossed = true;
    EXPECT_TRUE(crossed) << "a page starts inside the table";
}

TEST(ClassicPageCheck, ASwitchThatTouchesTheDocumentOrItsBytesFails) {
    const std::string original = slurp(m13a_mixed_fixture_path());
    ASSERT_FALSE(original.empty());
    {
        EditorEngine engine(parse_markdown(original));
        ASSERT_TRUE(check_saved_unchanged(engine, original)) << "an untouched document saves as it was read";
    }
    {
        // a page-number toggle that bumped the document's revision
        EditorEngine engine(parse_markdown(original));
        engine.dispatch(EditCommand::InsertText{"x"});
        auto verdict = check_saved_unchanged(engine, original);
        ASSERT_FALSE(verdict);
        EXPECT_EQ(verdict.error().text, "M13A view switches dirtied the document");
    }
    {
        // a switch that changed the text and passed it off as saved
        EditorEngine engine(parse_markdown(original));
        engine.dispatch(EditCommand::InsertText{"x"});
        engine.mark_saved(engine.version());
        auto verdict = check_saved_unchanged(engine, original);
        ASSERT_FALSE(verdict);
        EXPECT_EQ(verdict.error().text, "M13A view switches changed the saved bytes");
    }
}

TEST(ClassicPageCheck, TheMixedFixtureIsReadFromTheSourceTree) {
    const fs::path path = m13a_mixed_fixture_path();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(path.filename(), "mixed_blocks.md");
}

}  // namespace
}  // namespace morv
