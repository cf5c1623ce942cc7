// The wheel over the interface, in its order of precedence: each row of the table opens what
// it names and wheels at a point, and checks what moved and whether the document may scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/wheel.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

// Rects the tests place by hand for the widgets, so nothing has to be drawn first. The points used
// as hits fall inside the matching rect, as (400, 200) does in PALETTE, while (50, 50) and (50,
// 650) lie outside all four.
constexpr Rect PALETTE{300, 100, 480, 300}, FILTER{100, 200, 240, 200}, SOURCE{200, 200, 400, 200},
    MATH{200, 500, 300, 80};

// Members are built in this order, and the order matters: the view needs the engine's document and
// the chrome needs the clock. GoogleTest makes a new fixture for each test, so an open panel does
// not carry over into the next one.
struct Wheel : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{morv::testing::paragraphs(3, "hello world hello")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{true, clock};

    // Runs a real frame step, which fills the header cache and the drawer's painted view. The
    // drawer and tab strip tests call it before they wheel, since scroll_wheel passes over both
    // while these are empty.
    void update(float width = 900, float height = 700) {
        chrome.update(view, engine, snapshot::editor(engine), {clock.now(), width, height, 0, false, false});
    }
    bool wheel(float x, float y, float dy, float dx = 0) {
        // One line per 30 points, rounded: 108 gives 3.6 and so 4 lines, 72 gives 2 and 36 gives
        // 1.
        return scroll_wheel(chrome, std::llround(dy / 30), x, y, dx, dy);
    }
    void open_palette() {
        open_command_palette(chrome, CommandContext{});
        chrome.widgets.palette_box = PALETTE;
    }
    static std::string many_lines() {
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }
};

TEST_F(Wheel, TheExportDialogAndTheSettingsWindowSwallowIt) {
    open_palette();
    chrome.export_dialog.emplace();
    EXPECT_TRUE(wheel(400, 200, 108));
    EXPECT_EQ(chrome.window_panels().command_palette->first_visible, 0u) << "nothing under it scrolls";
    // The dialog is checked before the settings window, so it has to go for the second wheel to
    // reach the settings branch.
    chrome.export_dialog.reset();
    chrome.settings.emplace();
    EXPECT_TRUE(wheel(400, 200, 108));
    EXPECT_EQ(chrome.window_panels().command_palette->first_visible, 0u);
}

TEST_F(Wheel, TheSourcePopoverScrollsItsEditorAndSwallowsTheRest) {
    chrome.panels().source_popover.emplace();
    chrome.panels().source_popover->area = TextArea(many_lines(), 0);
    chrome.widgets.source_text = SOURCE;
    EXPECT_TRUE(wheel(300, 300, 108));
    EXPECT_EQ(chrome.panels().source_popover->area.first_line(), 4u);
    EXPECT_TRUE(wheel(50, 50, 108)) << "elsewhere: consumed, nothing scrolls";
    EXPECT_EQ(chrome.panels().source_popover->area.first_line(), 4u);
}

TEST_F(Wheel, TheMathPopoverClosesWhenTheWheelIsOutsideIt) {
    chrome.panels().math_popover.emplace();
    chrome.panels().math_popover->area = TextArea(many_lines(), 0);
    // With no preview rect set, math_box is the editor's rect alone, so (50, 50) counts as
    // outside.
    chrome.widgets.math_text = MATH;
    EXPECT_TRUE(wheel(300, 520, 36));
    EXPECT_EQ(chrome.panels().math_popover->area.first_line(), 1u);
    EXPECT_FALSE(wheel(50, 50, 36)) << "closed, and the document scrolls";
    EXPECT_FALSE(chrome.panels().math_popover);
}

TEST_F(Wheel, ThePaletteAndTheSlashMenuScrollTheirRowsAndThePaletteSwallowsTheRest) {
    open_palette();
    auto& palette = *chrome.window_panels().command_palette;
    // One visible row puts the furthest first_visible at row_count - 1; the 120 lines of the big
    // wheel below are cut to that.
    palette.visible_rows = 1;
    ASSERT_GE(palette.row_count, 3u);
    EXPECT_TRUE(wheel(400, 200, 36));
    EXPECT_EQ(palette.first_visible, 1u);
    EXPECT_TRUE(wheel(400, 200, 3600));
    EXPECT_EQ(palette.first_visible, palette.row_count - 1) << "no further than the last row";
    EXPECT_TRUE(wheel(400, 200, -1000));
    EXPECT_EQ(palette.first_visible, 0u);
    EXPECT_TRUE(wheel(50, 650, 108)) << "the open palette swallows the wheel elsewhere";
    EXPECT_EQ(palette.first_visible, 0u);
    // An open palette would swallow the last wheel of this test and turn the expected false into
    // true.
    chrome.window_panels().command_palette.reset();

    open_block_filter(chrome, snapshot::editor(engine));
    ASSERT_TRUE(chrome.panels().block_filter);
    chrome.widgets.filter_box = FILTER;
    auto& filter = *chrome.panels().block_filter;
    // At least 7 rows with 4 shown leave 3 to scroll, enough for the 2 lines that a dy of 72
    // gives.
    filter.visible_rows = 4;
    ASSERT_GT(filter.row_count, 6u);
    EXPECT_TRUE(wheel(150, 250, 72));
    EXPECT_EQ(filter.first_visible, 2u);
    EXPECT_FALSE(wheel(50, 650, 72)) << "outside the slash menu the document scrolls";
}

TEST_F(Wheel, TheDrawerBodyScrollsWithinItsContent) {
    chrome.drawer.open = true;
    update();
    ASSERT_TRUE(chrome.drawer.painted_view);
    chrome.drawer.content_height[std::size_t(chrome.drawer.tab)] = 1000;  // 700 − 78 shown
    const float inside_x = 900 - drawer_width(900) / 2;
    EXPECT_TRUE(wheel(inside_x, 300, 200));
    EXPECT_EQ(chrome.drawer.shown_scroll(), 200);
    // The limit is 1000 - 622 = 378, so 200 + 500 stops there.
    EXPECT_TRUE(wheel(inside_x, 300, 500));
    EXPECT_EQ(chrome.drawer.shown_scroll(), 378) << "at most the content below the window";
    EXPECT_TRUE(wheel(inside_x, 300, -1000));
    EXPECT_EQ(chrome.drawer.shown_scroll(), 0);
    EXPECT_FALSE(wheel(20, 300, 100)) << "beside the drawer the document scrolls";
}

TEST_F(Wheel, TheTabStripTakesAHorizontalSwipeOrAVerticalWheel) {
    std::vector<TabItem> tabs;
    for (int i = 0; i < 30; ++i)
        tabs.push_back({"a-long-document-name-" + std::to_string(i) + ".md", false, i == 0});
    // The tabs must be set before update, which copies them into the header key that the wheel
    // lays the strip out from.
    chrome.set_tabs(true, tabs);
    update();
    ASSERT_TRUE(chrome.header_cache);
    const HeaderKey& key = chrome.header_cache->key;
    const HeaderGeometry g = header_layout(key.buttons, key.tabs.size(), key.width, key.content_width,
                                           key.header_metric, chrome.tab_scroll);
    // Leaves room for the offsets 40 and 70 below to be reached without clamping.
    ASSERT_GT(g.max_scroll, 100);
    const float x = g.strip.x + 10, y = g.strip.y + g.strip.height / 2;
    EXPECT_TRUE(wheel(x, y, 0, 40));
    EXPECT_EQ(chrome.tab_scroll, 40);
    EXPECT_TRUE(wheel(x, y, 30, 0.05f)) << "no horizontal motion: the vertical wheel";
    EXPECT_EQ(chrome.tab_scroll, 70);
    EXPECT_TRUE(wheel(x, y, 0.05f));
    EXPECT_EQ(chrome.tab_scroll, 70) << "changes under 0.1 are not stored";
    EXPECT_FALSE(wheel(x, 400, 30)) << "below the strip the document scrolls";
}

TEST_F(Wheel, NothingOpenLeavesItToTheDocumentAndNonFiniteMotionIsNoMotion) {
    EXPECT_FALSE(wheel(400, 300, 36));
    open_palette();
    // Returned as consumed before any panel is looked at, so the line count made from NaN is never
    // used.
    EXPECT_TRUE(wheel(400, 200, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(chrome.window_panels().command_palette->first_visible, 0u);
}

}  // namespace
}  // namespace morv::ui
