// The Window and Outline tabs and the two lists, painted through the drawer's frame: where rows
// fall, the statistics' texts, cut names, long and blank outlines and the lists' placement.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/drawer/bodies.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "base/utf8.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;
using testing::Canvas;

// Paints a hand-built DrawerView onto a test canvas, with no engine or chrome, and checks the hit
// regions, texts and rectangles that come out. The canvas is cleared before each paint(), so the
// lookups describe the last paint alone. Most expected numbers come from one geometry: the drawer
// is 264 points wide at the window's right edge with 1 point of border, its body starts at y 78
// and its content at 92. The lists are laid over that body and keep to y 82 or lower.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Ids differ (custom0, custom1 and so on) while the name is shared, so the id tells the themes
// apart.
ThemeList themes(std::size_t n, std::string name = "Mine") {
    auto list = std::make_shared<std::vector<ThemeFile>>();
    for (std::size_t i = 0; i < n; ++i) {
        ThemeFile t;
        t.id = "custom" + std::to_string(i);
        t.name = name;
        list->push_back(std::move(t));
    }
    return list;
}

// Block ids start at 1 and the levels cycle from 1 to 6.
OutlineList headings(std::size_t n, std::string text = "Heading") {
    auto list = std::make_shared<std::vector<OutlineEntry>>();
    for (std::size_t i = 0; i < n; ++i)
        list->push_back({text, BlockId{i + 1}, std::uint8_t(1 + i % 6)});
    return list;
}

// Starts as a 1000 by 700 window on the Window tab, which puts the drawer's left edge at x 736.
// Tests change the view's fields and paint again.
struct Tabs : ::testing::Test {
    Canvas canvas;
    const DrawerBodies bodies = standard_drawer_bodies();
    DrawerView view;

    Tabs() {
        view.window_width = 1000;
        view.window_height = 700;
        view.colors = testing::test_colors();
        view.tab = DrawerTab::Window;
    }
    // Clearing first is what makes region counts exact after a second paint. The result holds the
    // unscrolled content height and the rectangle of each list that was drawn.
    DrawerPaintResult paint(float scroll = 0, const OutlineList& outline = nullptr, float font_scroll = 0,
                            float theme_scroll = 0) {
        canvas.clear();
        return paint_drawer(canvas.p, view, outline, scroll, font_scroll, theme_scroll, bodies);
    }
    // Rectangles come in paint order, so index 0 is the first control of that kind drawn.
    template <typename Action>
    std::vector<Rect> regions_of() const {
        std::vector<Rect> out;
        for (const HitRegion& r : canvas.regions)
            if (auto a = drawer_action_of(r.target); a && std::holds_alternative<Action>(*a))
                out.push_back(r.rect);
        return out;
    }
    std::vector<Rect> run_regions(CommandKind kind) const {
        std::vector<Rect> out;
        for (const HitRegion& r : canvas.regions)
            if (auto a = drawer_action_of(r.target); a && std::holds_alternative<A::Run>(*a) &&
                                                     std::get<A::Run>(*a).command.kind() == kind)
                out.push_back(r.rect);
        return out;
    }
    // Colour stands for role in these tests: ink for plain values, accent for the current or
    // selected item, muted and faint for notes.
    std::vector<const Prim::Text*> texts_in(Color c) const {
        std::vector<const Prim::Text*> out;
        for (const Prim::Text* t : canvas.texts())
            if (t->color == c)
                out.push_back(t);
        return out;
    }
};

// The paper and page number rows take 34 points each, which makes the 68 that everything below
// them moves.
TEST_F(Tabs, ResponsiveLayoutHidesPaperAndPageNumbersAndMovesTheRestUp68) {
    view.settings.classic_page = true;
    const DrawerPaintResult classic = paint();
    EXPECT_EQ(regions_of<A::SetPaper>().size(), 2u);
    EXPECT_EQ(run_regions(CommandKind::TogglePageNumbers).size(), 1u);
    const float classic_spelling = run_regions(CommandKind::ToggleSpellcheck)[0].y;
    const float classic_settings = run_regions(CommandKind::Settings)[0].y;

    view.settings.classic_page = false;
    const DrawerPaintResult responsive = paint();
    EXPECT_TRUE(regions_of<A::SetPaper>().empty());
    EXPECT_TRUE(run_regions(CommandKind::TogglePageNumbers).empty());
    EXPECT_EQ(run_regions(CommandKind::ToggleSpellcheck)[0].y, classic_spelling - 68);
    EXPECT_EQ(run_regions(CommandKind::Settings)[0].y, classic_settings - 68);
    EXPECT_EQ(responsive.content_height, classic.content_height - 68);
    // The Spelling switch follows the Layout row directly.
    EXPECT_EQ(regions_of<A::SetLayout>()[0].y - 5 + 34, run_regions(CommandKind::ToggleSpellcheck)[0].y);
}

// window_tab_layout() and the painter must place the controls identically. It is given the
// content's left edge past the border, the 263 points that remain, and the top already moved by
// the scroll.
TEST_F(Tabs, TheLayoutAgreesWithThePaintedRows) {
    for (bool classic : {false, true}) {
        view.settings.classic_page = classic;
        const DrawerPaintResult r = paint(10);
        const float X = 1000 - 264;
        const WindowTabLayout layout = window_tab_layout(X + 1, 263, 92 - 10, classic);
        EXPECT_EQ(regions_of<A::ToggleThemeList>()[0], layout.theme_box) << classic;
        EXPECT_EQ(regions_of<A::ToggleFontList>()[0], layout.font_box) << classic;
        EXPECT_EQ(run_regions(CommandKind::Settings)[0], layout.settings_button) << classic;
        // end_y moves up with the scroll, so the body's top is moved by the same 10 before
        // subtracting. The height then stays the same at any scroll, with 18 points of space under
        // the last row.
        EXPECT_EQ(r.content_height, layout.end_y + 18 - (78 - 10)) << classic;
    }
}

// Reading time is words / 200 rounded to the nearest minute: 299 gives 1.495 and reads 1, 300
// gives 1.5 and reads 2, 12480 gives 62.4 and reads 62. Below 200 words it reads "< 1 min", and
// with none a dash. Missing statistics show dashes everywhere, which keeps them apart from real
// zeros.
TEST_F(Tabs, StatisticsReadDashesCountsAndReadingTimes) {
    struct Case {
        std::optional<DocumentStats> stats;
        const char *words, *chars, *time;
    };
    const Case cases[] = {
        {std::nullopt, "—", "—", "—"},
        {DocumentStats{0, 0, 0, 0}, "0", "0", "—"},
        {DocumentStats{150, 1234567, 1, 1}, "150", "1,234,567", "< 1 min"},
        {DocumentStats{200, 1000, 1, 1}, "200", "1,000", "1 min"},
        {DocumentStats{299, 999, 1, 2}, "299", "999", "1 min"},
        {DocumentStats{300, 999, 1, 2}, "300", "999", "2 min"},
        {DocumentStats{12480, 70000, 9, 63}, "12,480", "70,000", "62 min"},
    };
    for (const Case& k : cases) {
        const StatisticTexts t = statistic_texts(k.stats);
        EXPECT_EQ(t.words, k.words);
        EXPECT_EQ(t.characters, k.chars);
        EXPECT_EQ(t.reading_time, k.time);
    }
    // Painted, each value ends at the content's right edge.
    view.stats = DocumentStats{12480, 1234567, 3, 63};
    paint();
    // 736 + 1 + 263 - 15 = 985.
    const float right = 1000 - 264 + 1 + 263 - 15;
    int ending = 0;
    for (const Prim::Text* t : texts_in(view.colors.ink))
        if (std::abs(t->x + t->label->width() - right) <= 0.5f)
            ++ending;
    // Words, characters and reading time, each within half a point of the edge.
    EXPECT_EQ(ending, 3);
}

TEST_F(Tabs, ALongOrEmojiThemeNameIsCutWithAnEllipsisAtABoundary) {
    for (const std::string& name : {std::string(200, 'W'), std::string("Theme 👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦")}) {
        // The reference carries its own name, so the box can show it although no theme list is set
        // on the view.
        view.settings.theme = CustomThemeRef{std::make_shared<const std::string>("mine"),
                                             std::make_shared<const std::string>(name)};
        paint();
        const Rect box = regions_of<A::ToggleThemeList>()[0];
        const Prim::Text* shown = nullptr;
        // Picks the ink text that starts within 10 points of the box's left edge and inside its
        // height, which is the theme's name.
        for (const Prim::Text* t : texts_in(view.colors.ink))
            if (t->x >= box.x && t->x < box.x + 10 && t->y >= box.y && t->y < box.y + box.height)
                shown = t;
        ASSERT_NE(shown, nullptr);
        // 30 points of the box are kept free of the name.
        EXPECT_LE(shown->label->width(), box.width - 30);
        ASSERT_LT(shown->label->text_len, name.size());
        // text_len counts bytes and includes the ellipsis, which takes three in UTF-8; what is
        // left is the part kept from the name.
        const std::size_t head = shown->label->text_len - std::string_view("…").size();
        EXPECT_TRUE(utf8::is_boundary(name, head));
        // A family emoji is one grapheme: the cut keeps whole ones.
        if (name[0] == 'T') {
            // One family is 25 bytes: four 4-byte emoji and three 3-byte joiners. Cutting inside
            // it could still fall on a valid UTF-8 boundary, so the kept part must be 6 bytes of
            // "Theme " plus a multiple of 25.
            EXPECT_EQ((head - std::string_view("Theme ").size()) % std::string_view("👩‍👩‍👧‍👦").size(), 0u) << head;
        }
    }
}

// The cost of painting depends on the window and not on the outline's length, yet the content
// height must still count every row so that the scroll can reach the last one.
TEST_F(Tabs, AThousandHeadingOutlinePaintsOnlyTheVisibleRowsAndEndsBelowItsLastRow) {
    view.tab = DrawerTab::Outline;
    const OutlineList outline = headings(1000);
    // 588 / 30 is 19.6, and the partly visible row counts, which gives 20.
    const DrawerPaintResult top = paint(0, outline);
    // Rows from 112 at a 30-point pitch reach the window's bottom at 700: (700 − 112) / 30.
    EXPECT_EQ(regions_of<A::JumpToHeading>().size(), 20u);
    EXPECT_EQ(top.content_height, 92 + 20 + 1000 * 30 - 2 + 18 - 78);

    // The furthest scroll: content height 30050 less the 622 visible points is 29428.
    const float end = top.content_height - (700 - 78);
    paint(end, outline);
    const auto rows = regions_of<A::JumpToHeading>();
    ASSERT_FALSE(rows.empty());
    const HitRegion* last = nullptr;
    for (const HitRegion& r : canvas.regions)
        if (auto a = drawer_action_of(r.target); a && std::holds_alternative<A::JumpToHeading>(*a))
            last = &r;
    // Rows carry their index in the whole outline, not their place on screen, so a press after
    // scrolling still finds the right heading.
    EXPECT_EQ(std::get<A::JumpToHeading>(*drawer_action_of(last->target)).index, 999u);
    // A row is 28 points high in its 30-point pitch. The last one ends at 112 + 30000 - 2 - 29428
    // = 682, leaving the 18 points of space below.
    EXPECT_EQ(last->rect.y + last->rect.height, 700 - 18);
    // Nothing is drawn outside the body's clip.
    for (const Prim& prim : canvas.overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value); r && r->color == view.colors.accent_tint) {
            EXPECT_GE(r->y, 78);
        }

    // A broken scroll draws no rows rather than all of them.
    paint(NaN, outline);
    EXPECT_EQ(regions_of<A::JumpToHeading>().size(), 20u);
    // Given NaN directly, the range is empty. Painted with a NaN scroll, the drawer shows the same
    // 20 rows as at scroll 0.
    EXPECT_EQ(outline_visible_rows(1000, NaN, 78, 700), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// A heading of spaces counts as blank like an empty one, and a level of 9, beyond Markdown's six,
// must still paint.
TEST_F(Tabs, BlankHeadingsReadUntitledAndTheCurrentOneIsMarked) {
    view.tab = DrawerTab::Outline;
    view.current_heading = 1;
    auto list = std::make_shared<std::vector<OutlineEntry>>(
        std::vector<OutlineEntry>{{"   ", BlockId{1}, 1}, {"Named", BlockId{2}, 3}, {"", BlockId{3}, 9}});
    paint(0, list);
    std::vector<std::size_t> lengths;
    for (const Prim::Text* t : texts_in(view.colors.ink))
        lengths.push_back(t->label->text_len);
    // "Untitled heading" is 16 bytes. Only the two blank headings are in ink, as the current one
    // is drawn in the accent.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{16, 16}));
    ASSERT_EQ(texts_in(view.colors.accent_tint).size(), 0u);
    // The current heading: its text in the accent on the tint, the badge indented by its level.
    std::size_t accent_texts = 0;
    for (const Prim::Text* t : texts_in(view.colors.accent))
        accent_texts += t->label->text_len == 5;
    // The length of 5 picks "Named" out from any other text in the accent.
    EXPECT_EQ(accent_texts, 1u);

    paint(0, std::make_shared<std::vector<OutlineEntry>>());
    EXPECT_TRUE(regions_of<A::JumpToHeading>().empty());
    std::size_t empty_text = 0;
    for (const Prim::Text* t : texts_in(view.colors.muted))
        empty_text += t->label->text_len == std::string_view("No headings yet").size();
    EXPECT_EQ(empty_text, 1u);
}

// A theme list that is set, even one with no custom themes, is what makes the drop-down list show.
// It moves up with its box as the body scrolls: 146 - 20 = 126 and 146 - 64 = 82, where it stops.
TEST_F(Tabs, TheThemeListFollowsTheThemeRowUntilTheHeader) {
    view.theme_list = themes(0);
    struct Case {
        float scroll, top;
    };
    // The Theme box's bottom at 92 + 20 + 4 + 26, then 4 points of gap; never above 82.
    for (const Case& k : {Case{0, 146}, Case{20, 126}, Case{64, 82}, Case{300, 82}}) {
        const DrawerPaintResult r = paint(k.scroll);
        ASSERT_TRUE(r.theme_list);
        EXPECT_EQ(r.theme_list->y, k.top) << k.scroll;
        EXPECT_EQ(r.theme_list->x, 1000 - 264 + 15);
        EXPECT_EQ(r.theme_list->width, 264 - 30);
    }
}

// The same fixture under its own suite name, for the size and placement of the lists.
struct Lists : Tabs {};

// A window of 450 is the smallest that fits the whole list: 82 above it, 360 for it and 8 below.
// Under that the list shrinks and scrolls.
TEST_F(Lists, TheFontListIs360HighWithRoomAnd210At300) {
    view.font_list_open = true;
    for (float h : {450.0f, 900.0f}) {
        view.window_height = h;
        const DrawerPaintResult r = paint();
        ASSERT_TRUE(r.font_list);
        EXPECT_EQ(r.font_list->height, 360) << h;
        EXPECT_EQ(regions_of<A::ChooseFont>().size(), 11u);
    }
    view.window_height = 300;
    DrawerPaintResult r = paint();
    ASSERT_TRUE(r.font_list);
    // 300 - 82 - 8 = 210.
    EXPECT_EQ(r.font_list->height, 210);
    EXPECT_EQ(r.font_list->y, 82);

    // Through the drawer's paint the scroll stops at 150; the last font then shows.
    DrawerState state;
    state.open = true;
    state.tab = DrawerTab::Window;
    state.font_list_open = true;
    state.font_list_scroll = 1000;
    ASSERT_TRUE(draw_drawer(state, canvas.p, view, bodies));
    // draw_drawer() writes the clamped scroll back into the state: 360 of content less 210 visible
    // leaves 150.
    EXPECT_EQ(state.font_list_scroll, 150);
    r = paint(0, nullptr, 150);
    const auto fonts = regions_of<A::ChooseFont>();
    ASSERT_FALSE(fonts.empty());
    // Scrolled to its end, the last row stops 4 points above the list's bottom, the same inset as
    // at the top.
    EXPECT_EQ(fonts.back().y + fonts.back().height, 82 + 210 - 4);
}

// Five custom rows replace the hint row, so the list gains four rows of 26 points: 334 + 104 =
// 438.
TEST_F(Lists, TheThemeListIs334HighWithoutCustomThemesAnd438WithFive) {
    view.settings.classic_page = true;  // the Settings button far enough below
    view.window_height = 1000;
    view.theme_list = themes(0);
    DrawerPaintResult r = paint();
    ASSERT_TRUE(r.theme_list);
    EXPECT_EQ(r.theme_list->height, 334);
    EXPECT_EQ(regions_of<A::ChooseTheme>().size(), 9u);  // the hint row has no region
    std::size_t hint = 0;
    for (const Prim::Text* t : texts_in(view.colors.faint))
        hint += t->label->text_len == std::string_view("Drop .toml files in your themes folder").size();
    EXPECT_EQ(hint, 1u);

    view.theme_list = themes(5);
    r = paint();
    EXPECT_EQ(r.theme_list->height, 438);
    const auto rows = regions_of<A::ChooseTheme>();
    ASSERT_EQ(rows.size(), 14u);
    // The last region painted is the list's last row, so the list lies over the rest of the
    // drawer. 4 built-in, 5 starter and 5 custom themes make 13 the last index.
    EXPECT_EQ(std::get<A::ChooseTheme>(*drawer_action_of(canvas.regions.back().target)).index, 13u);
}

// The list is first placed under its box, then moved up to leave 8 points at the window's bottom,
// and only when that would pass 82 is it made shorter.
TEST_F(Lists, NearTheBottomTheListOpensUpwardButNeverAbove82) {
    view.font_list_open = true;
    view.window_height = 500;  // 360 high: it would end at 540
    DrawerPaintResult r = paint();
    // Starting at 132 instead of 180, where it would hang under the Font box.
    EXPECT_EQ(r.font_list->y, 500 - 8 - 360);
    view.window_height = 380;
    r = paint();
    EXPECT_EQ(r.font_list->y, 82);
    // Moving up alone would put it at 380 - 8 - 360 = 12, so it is held at 82 and cut to 290.
    EXPECT_EQ(r.font_list->height, 380 - 90);
    // Placement alone: a tiny window gives an empty list, never a negative one.
    const Rect tiny = place_drawer_list(0, 10, 20, {0, 50, 150, 26}, 360, std::nullopt);
    // Without clamping, the height would be 20 - 90 = -70 and the width 10 - 30 = -20.
    EXPECT_EQ(tiny.height, 0);
    EXPECT_EQ(tiny.width, 0);
}

// A list ending just above the button's bottom would leave a strip of it showing. Growing from 334
// to 354 covers it: the list then ends at 500 and the button at 494.
TEST_F(Lists, AListEndingNearTheSettingsButtonGrowsToEndBelowIt) {
    view.theme_list = themes(0);
    view.window_height = 1000;
    const DrawerPaintResult r = paint();
    // Read from the painted regions, so the expected end follows the button if the rows above it
    // change.
    const Rect button = run_regions(CommandKind::Settings).at(0);  // under the list, still drawn
    ASSERT_TRUE(r.theme_list);
    // 334 would end at 480, 14 points above the button's bottom: it ends 6 below it instead.
    EXPECT_EQ(r.theme_list->y + r.theme_list->height, button.y + button.height + 6);
    EXPECT_GT(r.theme_list->height, 334);
    // Far from it nothing grows.
    const Rect far = place_drawer_list(0, 264, 1000, {0, 100, 150, 26}, 334, Rect{15, 900, 234, 32});
    // This list ends at 464, far above the button at 900, so it keeps its height.
    EXPECT_EQ(far.height, 334);
}

// Selection is tried for a built-in theme, a custom one and a custom one no longer in the list.
// Marking none is right for the last, since falling back to another row would show a theme that is
// not in use.
TEST_F(Lists, AtMostOneThemeRowIsSelected) {
    view.settings.classic_page = true;
    view.window_height = 1000;
    // Copied so that one name can be changed before the list is handed to the view.
    auto list = std::make_shared<std::vector<ThemeFile>>(*themes(3));
    (*list)[1].name = "Active";
    view.theme_list = ThemeList(list);
    const auto selected_names = [&] {
        // Names in the accent drawn after the list's panel.
        std::size_t n = 0;
        bool in_list = false;
        for (const Prim& prim : canvas.overlay.prims()) {
            // The panel is recognised by its raised colour. Accent texts drawn before it belong to
            // the drawer underneath and must not count as selected rows.
            if (auto* r = std::get_if<Prim::Rect>(&prim.value); r && r->color == view.colors.raised)
                in_list = true;
            if (auto* t = std::get_if<Prim::Text>(&prim.value); t && in_list && t->color == view.colors.accent)
                ++n;
        }
        return n;
    };
    view.settings.theme = ThemeChoice::WarmSepia;
    paint();
    EXPECT_EQ(selected_names(), 1u);
    // 9 built-in and starter rows plus the 3 custom ones.
    EXPECT_EQ(regions_of<A::ChooseTheme>().size(), 12u);

    view.settings.theme = CustomThemeRef{std::make_shared<const std::string>("custom1"),
                                         std::make_shared<const std::string>("Active")};
    paint();
    EXPECT_EQ(selected_names(), 1u);
    // A stale id selects nothing.
    view.settings.theme = CustomThemeRef{std::make_shared<const std::string>("gone"),
                                         std::make_shared<const std::string>("Gone")};
    paint();
    // The theme's box can still show the name "Gone", but no row matches it.
    EXPECT_EQ(selected_names(), 0u);
}

}  // namespace
}  // namespace morv::ui
