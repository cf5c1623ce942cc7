// The common headless suite: the built program runs it without a display and leaves HOME, the
// XDG folders and the temporary folder as they were; planted faults fail it with their own
// message; and the frame checks and small helpers it is made of.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "app/diagnostics/common/common_suite.hpp"
#include "app/diagnostics/common/hostile_paste.hpp"
#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/common/typing_upkeep.hpp"
#include "app/diagnostics/common/testing/shared_gpu.hpp"
#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "core/markdown/read.hpp"
#include "testing/app_process.hpp"
#include "view/theme.hpp"

namespace morv::diagnostics {
namespace {

using namespace std::chrono_literals;
using morv::testing::Outcome;

// In-process runs read timing gates as CTest runs do: report only.
[[maybe_unused]] const bool report_profile = ::setenv("MORV_GATE_PROFILE", "report", 1) == 0;

SuiteGpu& gpu() { return testing::shared_gpu(); }

// The suite run in this process with `faults`, its output dropped.
Result<void> suite_with(const SuiteFaults& faults) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    auto done = run_common_suite(sink, faults);
    std::fclose(sink);
    return done;
}

class SuiteProcess : public morv::testing::SelfTestProcess {};

TEST_F(SuiteProcess, OnlyHeadlessPassesWithoutADisplayAndLeavesTheFoldersEmpty) {
    Outcome o = run({"--self-test", "--only", "headless"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (const char* line : {"Fixture: 50058 words, 1160 blocks, canonical SHA-256 ", "M12 self-test: ",
                             "M15 self-test: ", "M19 headless: ", "M20 headless: ", "M17 remote images: PASS\n",
                             "Self-test: dirty layout (+"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << " in\n" << o.out;
    EXPECT_TRUE(std::regex_search(o.out, std::regex("\nSelf-test \\(only headless\\) PASS \\([0-9]+\\.[0-9]{2}s\\)\n$")))
        << o.out;
}

// Each planted fault fails the whole suite with the message of the check it breaks.
TEST(Suite, PlantedFaultsFailWithTheirMessage) {
    // The chart step's source editor opens through the shell's view commands, as in the program.
    (void)diagnostics::developer_modes();
    SuiteFaults two_step_paste;
    two_step_paste.html_paste = [](EditorEngine& engine, EditorView& view) {
        apply_edit(engine, view, EditCommand::InsertText{"Pasted"});
        apply_edit(engine, view, EditCommand::SplitBlock{});
    };
    SuiteFaults dirtying_setting;
    dirtying_setting.after_view_settings = [](EditorEngine& engine) { engine.dispatch(EditCommand::InsertText{"x"}); };
    SuiteFaults paper_clear;
    paper_clear.theme_frame = [](RgbaFrame& frame, Color paper) {
        for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
            frame.pixels[i] = paper.r;
            frame.pixels[i + 1] = paper.g;
            frame.pixels[i + 2] = paper.b;
            frame.pixels[i + 3] = 255;
        }
    };
    const struct {
        const SuiteFaults& faults;
        const char* message;
    } cases[] = {
        {two_step_paste, "HTML paste was not a clean single step"},
        {dirtying_setting, "a view setting dirtied the document"},
        {paper_clear, "renderer painted outside the supplied subviewport"},
    };
    for (const auto& c : cases) {
        auto done = suite_with(c.faults);
        ASSERT_FALSE(done) << c.message;
        EXPECT_EQ(done.error().text, c.message);
    }
}

// The suite's view starts at (13, 17) points at scale 2: the target is cleared to transparent
// black outside it, and the paper begins at pixel (26, 34).
TEST(Suite, TheFirstPixelTestSeesTheClearOutsideTheViewport) {
    const Document document = parse_markdown("# Title\n\nSome words in the reading column.\n");
    EditorView view = EditorView::create(document);
    view.set_geometry(document, Rect{13, 17, 840, 540}, 2);
    view.settle(document);
    const Selection caret = Selection::caret(TextPoint::doc_start(document));
    auto frame = gpu().render(view, document, caret, 1744, 1144);
    ASSERT_TRUE(frame) << frame.error().text;
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return &frame->pixels[(std::size_t(y) * 1744 + x) * 4]; };
    const Color paper = view.palette().paper;
    for (auto [x, y] : {std::pair{0u, 0u}, {25u, 200u}, {200u, 33u}})
        EXPECT_EQ(at(x, y)[3], 0) << x << "," << y << " lies outside the viewport";
    EXPECT_EQ(at(26, 34)[0], paper.r);
    EXPECT_EQ(at(26, 34)[3], 255);
    EXPECT_TRUE(check_theme_frame(*frame, paper)) << "the real frame passes";
}

TEST(Suite, ThemeFrameChecksNameWhatIsWrong) {
    const Color paper = base_palette(Theme::QuietDark).paper;
    RgbaFrame frame{1744, 1144, std::vector<std::uint8_t>(std::size_t(1744) * 1144 * 4, 0)};
    const auto paint = [&](std::uint32_t x, std::uint32_t y, Color c) {
        std::uint8_t* p = &frame.pixels[(std::size_t(y) * 1744 + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    };
    EXPECT_EQ(check_theme_frame(frame, paper).error().text, "paper pixels do not match theme");
    for (std::uint32_t y = 34; y < 1100; ++y)
        for (std::uint32_t x = 26; x < 1700; ++x)
            paint(x, y, paper);
    EXPECT_EQ(check_theme_frame(frame, paper).error().text, "frame has no visible text in the reading column");
    paint(699, 684, Color::rgb(0xE0E0E0));  // the last pixel of the column's last row
    EXPECT_TRUE(check_theme_frame(frame, paper));
    paint(699, 684, paper);
    paint(700, 684, Color::rgb(0xE0E0E0));  // just outside it
    EXPECT_FALSE(reading_column_has_ink(frame, paper));
}

// Six docks over the 1,160-block fixture may reshape 57 blocks each (57 × 20 = 1,140), not 58.
TEST(Suite, DockingMayReshapeLessThanATwentiethPerDock) {
    EXPECT_TRUE(docking_within_budget(57, 1160));
    auto over = docking_within_budget(58, 1160);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, "docking the sidebar reshaped more than the visible blocks");
    EXPECT_TRUE(docking_within_budget(0, 1));
}

// The drawer's sheet at row 1,200, column 2,140 of a 2,200-pixel frame, not the paper.
TEST(Suite, TheDrawerSheetPixelIsTheInterfaceWell) {
    RgbaFrame frame{2200, 1600, std::vector<std::uint8_t>(std::size_t(2200) * 1600 * 4, 255)};
    EXPECT_EQ(check_drawer_sheet(frame).error().text, "the drawer sheet is missing from the GPU frame");
    std::uint8_t* p = &frame.pixels[(std::size_t(1200) * 2200 + 2140) * 4];
    p[0] = 0xFA, p[1] = 0xF9, p[2] = 0xF6;
    EXPECT_TRUE(check_drawer_sheet(frame));
    frame.pixels.resize(std::size_t(2200) * 1200 * 4);
    EXPECT_FALSE(check_drawer_sheet(frame)) << "a shorter frame fails too";
}

// The unclosed 3,000-cell table is capped; scripts and javascript: links never reach the document.
TEST(Suite, TheHostileTablePasteIsCapped) {
    const std::string html = hostile_html_table();
    EXPECT_EQ(html.size(), 36011u);
    auto pasted = hostile_html_paste_check(html);
    ASSERT_TRUE(pasted) << pasted.error().text;
    EXPECT_GE(pasted->cells, 1u);
    EXPECT_LE(pasted->cells, 10000u);
    auto plain = hostile_html_paste_check("<p>only <b>words</b></p>");
    ASSERT_TRUE(plain) << plain.error().text;
    EXPECT_EQ(plain->cells, 0u);
    auto nothing = hostile_html_paste_check("");
    EXPECT_FALSE(nothing) << "nothing to paste is an error, not an empty success";
}

// Typing redraws the top bar once (the title turns edited) however many keys follow.
TEST(Suite, TypingRebuildsTheTopBarOnce) {
    for (std::size_t keys : {1u, 300u}) {
        auto upkeep = measure_typing_upkeep(keys);
        ASSERT_TRUE(upkeep) << upkeep.error().text;
        EXPECT_EQ(upkeep->refreshes.size(), keys);
        EXPECT_EQ(upkeep->header_rebuilds, 1u) << keys;
    }
}

TEST(Suite, ParagraphPointsCountParagraphsOnly) {
    const Document document = parse_markdown("# Head\n\nfirst\n\n- item\n\nsecond paragraph\n");
    const auto second = paragraph_point(document, 1, 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->block, document.blocks()[3].id);
    EXPECT_EQ(second->offset, 3u);
    EXPECT_EQ(paragraph_point(document, 0, 99)->offset, 5u) << "clamped to the field";
    EXPECT_FALSE(paragraph_point(document, 2, 0));
}

TEST(Suite, SlowestAndPercentileFollowTheirRules) {
    EXPECT_FALSE(slowest_duration({}));
    EXPECT_FALSE(percentile_95({}));
    const std::vector<std::chrono::nanoseconds> some = {5ns, 9ns, 1ns, 9ns};
    EXPECT_EQ(*slowest_duration(some), 9ns);
    std::vector<std::chrono::nanoseconds> hundred;
    for (int i = 100; i >= 1; --i)
        hundred.push_back(std::chrono::nanoseconds(i));
    EXPECT_EQ(*percentile_95(hundred), 95ns) << "nearest rank: index ceil(n × 95 / 100) − 1";
    hundred.push_back(1000ns);
    EXPECT_EQ(*percentile_95(hundred), 96ns);
}

}  // namespace
}  // namespace morv::diagnostics
