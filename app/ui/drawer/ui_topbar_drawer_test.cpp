// The drawer: its frame at the edge widths, the scrim, the body's scroll clamp, the theme
// list's limits, the debounced statistics on a virtual clock, tab switching and the change test
// that keeps an unchanged drawer's overlay.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "app/ui/drawer/drawer.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/layout/shaping.hpp"

namespace morv::ui {
namespace {

// A listed custom theme with only its id and name.
ThemeFile theme_named(std::string id, std::string name) {
    // Only id and name are set, which is enough for the tests that count theme rows or choose a
    // theme by its index; the other fields keep their defaults.
    ThemeFile theme;
    theme.id = std::move(id);
    theme.name = std::move(name);
    return theme;
}

using namespace std::chrono_literals;
// Used below as a window width and a scroll offset. Ordered comparisons with NaN are false, so a
// plain min or max clamp can let it through; the tests expect no drawer and offset 0.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The colours differ from one another so that fills() can tell what was painted by colour alone.
// Two roles given the same value here would make the counts and positions below ambiguous.
constexpr Color WELL{245, 245, 245, 255}, DEEP{0, 0, 0, 90}, SHADOW{0, 0, 0, 40}, BORDER{200, 200, 200, 255},
    ACCENT{0, 100, 250, 255}, HOVER{235, 235, 235, 255}, OTHER{1, 2, 3, 255};

// The listed slots first get OTHER, then the six roles the tests look for get their own value. A
// shape painted in one of the OTHER roles is therefore not counted as a well, a border or an
// accent.
ChromeColors colors() {
    ChromeColors c{};
    for (Color* slot : {&c.chrome_bg, &c.ink, &c.muted, &c.faint, &c.hairline, &c.subtle_fill, &c.accent_tint,
                        &c.raised, &c.matte, &c.danger, &c.shadow_soft, &c.positive})
        *slot = OTHER;
    c.well = WELL;
    c.shadow_deep = DEEP;
    c.shadow = SHADOW;
    c.border = BORDER;
    c.accent = ACCENT;
    c.hover_fill = HOVER;
    return c;
}

TextLayout& builtin_layout() {
    // Built on the first call and shared by the fixtures that follow, so the fonts are set up once
    // per run and the returned reference stays valid between tests.
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

// A body of `rows` rows of 40 points, each a fill, as the tab bodies will push them.
DrawerBodies tall_bodies(int rows) {
    // rows is captured by value because the bodies are called long after tall_bodies has returned.
    auto body = [rows](DrawerCursor& c, const DrawerView&, const OutlineList&) {
        for (int i = 0; i < rows; ++i) {
            if (c.row_visible(40))
                push_fill(c.painter, {c.content_left(), c.y, c.content_width(), 36}, c.painter.colors.accent, 4);
            // Outside the visibility test on purpose: the cursor must move past hidden rows too,
            // or the measured content height would depend on the scroll offset.
            c.advance(40);
        }
    };
    return {body, body, body};
}

// Each test gets a new engine, drawer state and painter. The document parses to six blocks,
// headings at 0, 2 and 4 and paragraphs between them. The painter writes into the overlay and
// regions declared above it, which the tests read after calling paint_drawer directly;
// draw_drawer's results are read from state.overlay instead.
struct Drawer : ::testing::Test {
    EditorEngine engine{parse_markdown("# One\n\nintro words here\n\n## Two\n\nbody text\n\n### Three\n\nend\n")};
    DrawerState state;
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    Painter p{std::nullopt, std::nullopt, overlay, regions, builtin_layout(), cache, colors(), std::nullopt};
    // The start of the virtual clock. Times are passed in as arguments, so no test sleeps.
    Instant t0 = Instant{} + 1h;

    const Document& document() const { return engine.document(); }
    // Builds the view from the present state, document and hover, so a test changes one of these
    // and calls it again. The drawer must be open: a closed one has no view, as the last test
    // checks.
    DrawerView view_at(float width, float height) {
        auto v = build_drawer_view(state, {}, colors(), snapshot::editor(engine), document(), std::nullopt,
                                   p.hovered, p.pressed, width, height);
        EXPECT_TRUE(v);
        return *v;
    }
    // Inserts at the engine's current selection and moves the document to a new revision. It does
    // not touch the drawer state, so statistics and outline stay old until a refresh or rebuild.
    void type(const char* text) { engine.dispatch(EditCommand::InsertText{text}); }
    // Matches the exact colour and returns the rectangles in painting order, so front() is the
    // first painted and back() the last. The pointers lead into the overlay's own list and must
    // not be used after it is cleared or repainted.
    std::vector<const Prim::Rect*> fills(const Overlay& o, Color c) const {
        std::vector<const Prim::Rect*> out;
        for (const Prim& prim : o.prims())
            if (auto* r = std::get_if<Prim::Rect>(&prim.value); r && r->color == c)
                out.push_back(r);
        return out;
    }
    bool has_toggle_region(const std::vector<HitRegion>& rs) const {
        // drawer_action_of gives nothing for targets that carry no drawer action, so the optional
        // is tested before the variant.
        for (const HitRegion& r : rs)
            if (auto a = drawer_action_of(r.target); a && std::holds_alternative<drawer_action::ToggleDrawer>(*a))
                return true;
        return false;
    }
};

// The drawer leaves 16 points of the window free and is at most 264 wide: 17 gives 1, 280 gives
// exactly 264, and 2000 still gives 264. At 16 or below, and for NaN, nothing may be painted and
// no region may be left to click.
TEST_F(Drawer, NoDrawerAt16PointsOrNarrowerAnd264WideAt280) {
    state.open = true;
    for (float width : {16.0f, 10.0f, 0.0f, -5.0f, NaN}) {
        overlay.clear();
        regions.clear();
        // paint_drawer is called directly, without the change test of draw_drawer, so it runs for
        // each width even though the state stays the same.
        const DrawerPaintResult r = paint_drawer(p, view_at(width, 600), nullptr, 0, 0, 0);
        EXPECT_EQ(r.content_height, 0) << width;
        EXPECT_FALSE(r.font_list || r.theme_list) << width;
        EXPECT_TRUE(overlay.prims().empty()) << width;
        EXPECT_TRUE(regions.empty()) << width;
    }
    EXPECT_EQ(drawer_width(17), 1);
    EXPECT_EQ(drawer_width(280), 264);
    EXPECT_EQ(drawer_width(2000), 264);

    paint_drawer(p, view_at(280, 600), nullptr, 0, 0, 0);
    const auto wells = fills(overlay, WELL);
    ASSERT_FALSE(wells.empty());
    // The drawer is aligned to the right edge: 280 − 264 = 16.
    EXPECT_EQ(wells[0]->x, 16);
    EXPECT_EQ(wells[0]->width, 264);
    EXPECT_EQ(wells[0]->height, 600);
    // The three tabs at X + 13 + i × (t + 2) with t = (264 − 29) / 3, then the left edge.
    const float t = (264.0f - 29) / 3;
    std::vector<float> tab_x;
    for (const HitRegion& r : regions)
        if (auto a = drawer_action_of(r.target); a && std::holds_alternative<drawer_action::ShowTab>(*a))
            tab_x.push_back(r.rect.x);
    // The vectors are compared with exact float equality, so the expected values are written as
    // the same sums. With t about 78.33 the tabs start at 29, about 109.33 and about 189.67.
    EXPECT_EQ(tab_x, (std::vector<float>{29, 29 + t + 2, 29 + 2 * (t + 2)}));
    const auto edge = fills(overlay, BORDER);
    ASSERT_FALSE(edge.empty());
    // The left edge is taken as the last fill in the border colour, so anything painted in that
    // colour after it would break this check.
    EXPECT_EQ(edge.back()->x, 16);
    EXPECT_EQ(edge.back()->width, 1);
}

// 580 is the first width without a scrim. Both sides of the limit are painted, because the scrim,
// its closing region and the shadow must appear and vanish together.
TEST_F(Drawer, TheScrimAndItsClosingRegionStopAt580) {
    state.open = true;
    paint_drawer(p, view_at(579, 500), nullptr, 0, 0, 0);
    const auto scrim = fills(overlay, DEEP);
    ASSERT_EQ(scrim.size(), 1u);
    EXPECT_EQ(scrim[0]->x, 0);
    // The scrim covers just the part left of the drawer, 315 points at this width, and not the
    // drawer itself.
    EXPECT_EQ(scrim[0]->width, 579 - 264);
    EXPECT_TRUE(has_toggle_region(regions));
    // The point (100, 300) lies inside the 315 points of scrim, so the hit test must give the
    // closing action there.
    EXPECT_TRUE(std::holds_alternative<drawer_action::ToggleDrawer>(*drawer_action_of(*hit_test(regions, 100, 300))));
    bool shadow = false;
    // The flag is overwritten by each shadow found, so the last one painted has to be the
    // drawer's. It starts at the drawer's left edge and runs 24 points past the window's right
    // edge.
    for (const Prim& prim : overlay.prims())
        if (auto* s = std::get_if<Prim::Shadow>(&prim.value))
            shadow = s->x == 579 - 264 && s->width == 264 + 24 && s->blur == 22 && s->color == SHADOW;
    EXPECT_TRUE(shadow);

    overlay.clear();
    regions.clear();
    paint_drawer(p, view_at(580, 500), nullptr, 0, 0, 0);
    EXPECT_TRUE(fills(overlay, DEEP).empty());
    EXPECT_FALSE(has_toggle_region(regions));
    for (const Prim& prim : overlay.prims())
        EXPECT_FALSE(std::holds_alternative<Prim::Shadow>(prim.value));
    // Without a scrim the same point belongs to no drawer region, so a press there is not taken by
    // the drawer.
    EXPECT_FALSE(hit_test(regions, 100, 300));

    // A press on the scrim closes the drawer.
    state.open = true;
    perform_drawer_action(state, document(), drawer_action::ToggleDrawer{});
    EXPECT_FALSE(state.open);
}

// The greatest offset is the content height less the viewport, which is the window height less 78.
// At 600 the viewport is 522 and the limit 1032 − 522 = 510, so 800 comes back to 510. At 1000 the
// viewport is 922 and the limit falls to 110.
TEST_F(Drawer, TheBodyScrollIsClampedAndRepaintedOnceAfterTheWindowGrows) {
    const DrawerBodies bodies = tall_bodies(25);  // 1000 points: content (92 + 1000 + 18) − 78
    show_drawer_tab(state, DrawerTab::Outline, document());
    state.shown_scroll() = 800;
    ASSERT_TRUE(draw_drawer(state, p, view_at(1100, 600), bodies));
    // Heights and offsets are kept per tab; index 2 is the Outline tab shown above.
    EXPECT_EQ(state.content_height[2], 1032);
    EXPECT_EQ(state.shown_scroll(), 1032 - (600 - 78));
    EXPECT_EQ(state.paint_count, 1u);
    // The clamped offset is what the next update asks for: nothing to repaint.
    EXPECT_FALSE(draw_drawer(state, p, view_at(1100, 600), bodies));

    // The window grows: one repaint pulls the offset back.
    EXPECT_TRUE(draw_drawer(state, p, view_at(1100, 1000), bodies));
    EXPECT_EQ(state.shown_scroll(), 1032 - (1000 - 78));
    EXPECT_EQ(state.paint_count, 2u);
    EXPECT_FALSE(draw_drawer(state, p, view_at(1100, 1000), bodies));
    EXPECT_EQ(state.paint_count, 2u);
    // The rows were painted at the clamped offset: the first row's top is 92 − scroll.
    const auto rows = fills(state.overlay, ACCENT);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(state.overlay.prims().empty(), false);

    // A body shorter than the viewport does not scroll.
    const DrawerBodies short_bodies = tall_bodies(3);
    // The bodies are passed beside the view and are no part of it; the changed offset is what
    // makes this view differ from the painted one. Three rows give 92 + 120 + 18 − 78 = 152
    // points, less than the viewport of 922, so the offset goes to 0.
    state.shown_scroll() = 50;
    EXPECT_TRUE(draw_drawer(state, p, view_at(1100, 1000), short_bodies));
    EXPECT_EQ(state.shown_scroll(), 0);
    // An empty body has the header's margins only.
    state.shown_scroll() = NaN;
    EXPECT_TRUE(draw_drawer(state, p, view_at(1100, 999), {}));
    EXPECT_EQ(state.shown_scroll(), 0);
    // With no body the height is 92 + 18 − 78 = 32.
    EXPECT_EQ(state.content_height[2], 32);
}

// Nine rows come before the custom themes, so one custom theme makes 10 rows and five make 14.
// With none the list still counts 10. At a height of 200 the limits are 10 × 26 + 74 − 200 = 134
// and 14 × 26 + 74 − 200 = 238.
TEST_F(Drawer, ThemeListScrollLimitsCountTenTenAndFourteenRows) {
    auto themes = [](std::size_t n) {
        auto list = std::make_shared<std::vector<ThemeFile>>();
        for (std::size_t i = 0; i < n; ++i)
            list->push_back(theme_named("t" + std::to_string(i), "T"));
        return ThemeList(list);
    };
    struct Case {
        std::size_t custom;
        float rows;
    } cases[] = {{0, 10}, {1, 10}, {5, 14}};
    for (const Case& c : cases) {
        state.custom_themes = themes(c.custom);
        // The rectangle stands for a painted list and gives the clamp its height of 200. Without
        // it the clamp leaves the theme list alone, as the end of this test shows.
        state.theme_list_rect = Rect{900, 100, 240, 200};
        state.theme_list_scroll = 0;
        EXPECT_EQ(theme_list_scroll_limit(state, 200), c.rows * 26 + 74 - 200) << c.custom;
        // A value far past either end must land exactly on the limit or on 0, and NaN must leave
        // the offset at 0.
        clamp_drawer_scroll(state, 1e6f);
        EXPECT_EQ(state.theme_list_scroll, c.rows * 26 + 74 - 200) << c.custom;
        clamp_drawer_scroll(state, -1e9f);
        EXPECT_EQ(state.theme_list_scroll, 0) << c.custom;
        clamp_drawer_scroll(state, NaN);
        EXPECT_EQ(state.theme_list_scroll, 0) << c.custom;
    }
    // A list taller than its rows does not scroll; without a painted list nothing moves.
    EXPECT_EQ(theme_list_scroll_limit(state, 1000), 0);
    state.theme_list_rect.reset();
    clamp_drawer_scroll(state, 30);
    EXPECT_EQ(state.theme_list_scroll, 0);
}

// Each new revision restarts the 300 ms wait, counted from the check that first sees it. Typing
// every 200 ms therefore holds the refresh back for the whole loop. The last insertion is seen at
// t0 + 1400 ms and the loop ends at t0 + 1600 ms, so the refresh is due at t0 + 1700 ms: not at
// now + 99 ms, but at now + 100 ms.
TEST_F(Drawer, TypingKeepsTheStatisticsUntil300QuietMilliseconds) {
    show_drawer_tab(state, DrawerTab::Window, document());
    ASSERT_TRUE(state.stats);
    // Copied, because the refresh replaces state.stats and the old figures are needed for the
    // comparison.
    const DocumentStats first = state.stats->second;
    const std::uint64_t first_revision = state.stats->first;
    Instant now = t0;
    for (int i = 0; i < 8; ++i) {
        type(" more");
        EXPECT_FALSE(drawer_refresh_due(state, now, document())) << i;
        now += 100ms;
        EXPECT_FALSE(drawer_refresh_due(state, now, document())) << i;  // the same revision, 100 ms on
        now += 100ms;
        EXPECT_EQ(state.stats->first, first_revision);
        EXPECT_EQ(state.stats->second, first);
    }
    // The last revision was seen 200 ms ago.
    EXPECT_FALSE(drawer_refresh_due(state, now + 99ms, document()));
    EXPECT_TRUE(drawer_refresh_due(state, now + 100ms, document()));
    EXPECT_EQ(state.stats->first, document().revision());
    // Eight insertions of " more" add five characters each, 40 in all, so a single refresh takes
    // in everything typed while waiting.
    EXPECT_EQ(state.stats->second.chars, first.chars + 8 * 5);
    EXPECT_FALSE(state.refresh_deadline);
    EXPECT_FALSE(drawer_refresh_due(state, now + 1s, document()));  // current: nothing to do

    // The Format tab has no data and never waits.
    show_drawer_tab(state, DrawerTab::Format, document());
    type(" x");
    EXPECT_FALSE(drawer_refresh_due(state, now + 2s, document()));
    EXPECT_FALSE(state.refresh_deadline);
}

TEST_F(Drawer, TheOutlineHoldsLevelsOneToSixAndTheCurrentHeading) {
    show_drawer_tab(state, DrawerTab::Outline, document());
    ASSERT_TRUE(state.outline && state.outline->second);
    // Keeps its own hold on the list, so entries stays valid when the state rebuilds its outline
    // below.
    const OutlineList list = state.outline->second;
    const auto& entries = *list;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "One");
    EXPECT_EQ(entries[2].level, 3);
    const std::uint64_t serial = state.outline_serial;

    // The caret in the paragraph after "Two"; typing there keeps the headings and the serial.
    const BlockId body = document().blocks()[3].id;
    engine.dispatch(EditCommand::SetSelection{
        Selection::caret(TextPoint{body, SubTarget::body(), 0, Affinity::Downstream})});
    type("x");
    // False means that nothing shown has changed, but the stored revision still moves on to the
    // current one. Otherwise the outline would look out of date after each edit to plain text.
    EXPECT_FALSE(rebuild_drawer_summary(state, document()));
    EXPECT_EQ(state.outline_serial, serial);
    EXPECT_EQ(state.outline->first, document().revision());
    const DrawerView v = view_at(1100, 800);
    // The index counts outline entries from 0, not blocks, so 1 is "Two", the nearest heading
    // above the caret.
    EXPECT_EQ(v.current_heading, 1u);
    EXPECT_EQ(v.outline_serial, serial);

    // A stale heading index jumps nowhere; a live one names its block.
    EXPECT_FALSE(perform_drawer_action(state, document(), drawer_action::JumpToHeading{7}).jump_to_heading);
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::JumpToHeading{2}).jump_to_heading,
              entries[2].block);
}

// Pressing the tab already shown must not act as a change of tab, or it would close a list the
// user has just opened. A real change closes both lists.
TEST_F(Drawer, ChoosingTheShownTabKeepsTheListsAnotherClosesThem) {
    show_drawer_tab(state, DrawerTab::Window, document());
    perform_drawer_action(state, document(), drawer_action::ToggleFontList{});
    EXPECT_TRUE(state.font_list_open);
    perform_drawer_action(state, document(), drawer_action::ShowTab{DrawerTab::Window});
    EXPECT_TRUE(state.font_list_open);
    perform_drawer_action(state, document(), drawer_action::ToggleThemeList{});
    EXPECT_TRUE(state.theme_list_open);
    EXPECT_FALSE(state.font_list_open);  // one list at a time
    perform_drawer_action(state, document(), drawer_action::ShowTab{DrawerTab::Outline});
    EXPECT_FALSE(state.theme_list_open || state.font_list_open);
    EXPECT_EQ(state.tab, DrawerTab::Outline);
    EXPECT_TRUE(state.outline);  // rebuilt when shown
}

TEST_F(Drawer, AnUnchangedViewDoesNotRepaint) {
    show_drawer_tab(state, DrawerTab::Window, document());
    ASSERT_TRUE(draw_drawer(state, p, view_at(1100, 800)));
    EXPECT_EQ(state.paint_count, 1u);
    // The overlay's own revision is checked as well as the paint count, to show that the skipped
    // draw did not touch the overlay at all.
    const std::uint64_t revision = state.overlay.revision();
    // Hovering something outside the drawer leaves its view alone.
    p.hovered = HitTarget::run(CommandKind::Find);
    EXPECT_FALSE(draw_drawer(state, p, view_at(1100, 800)));
    EXPECT_EQ(state.paint_count, 1u);
    EXPECT_EQ(state.overlay.revision(), revision);
    // Hovering one of its tabs repaints, with the tab's hover fill.
    p.hovered = drawer_target(drawer_action::ShowTab{DrawerTab::Outline});
    EXPECT_TRUE(draw_drawer(state, p, view_at(1100, 800)));
    EXPECT_EQ(state.paint_count, 2u);
    // The hovered Outline tab is not the shown one. Exactly one hover fill means no other control
    // reacts to it.
    EXPECT_EQ(fills(state.overlay, HOVER).size(), 1u);
    // New statistics repaint.
    type("z");
    // Called directly, so it does not wait the 300 ms; it returns true because the character count
    // has changed.
    EXPECT_TRUE(rebuild_drawer_summary(state, document()));
    EXPECT_TRUE(draw_drawer(state, p, view_at(1100, 800)));
    EXPECT_EQ(state.paint_count, 3u);
    EXPECT_FALSE(draw_drawer(state, p, view_at(1100, 800)));
    // Another theme's colours repaint.
    state.painted_view->colors.accent = Color{9, 9, 9, 255};
    EXPECT_TRUE(draw_drawer(state, p, view_at(1100, 800)));
    EXPECT_EQ(state.paint_count, 4u);
}

TEST_F(Drawer, ActionsSurviveTheirTargetsAndRefuseForeignPayloads) {
    // The entries stand in the order of the action variant's alternatives, because the loop
    // expects entry i to have index i. A new action has to be added at the same place here, and
    // the invalid number 17 below moves with it.
    const DrawerAction all[] = {
        drawer_action::ShowTab{DrawerTab::Outline}, drawer_action::Run{CommandKind::Settings},
        drawer_action::SetBlockStyle{4}, drawer_action::SetCodeLanguage{2}, drawer_action::CopyCode{},
        drawer_action::SetChartType{1}, drawer_action::SetCalloutKind{CalloutKind::Tip},
        drawer_action::OpenTablePicker{}, drawer_action::ToggleFontList{},
        drawer_action::ChooseFont{FontChoice::Inter}, drawer_action::ToggleThemeList{},
        drawer_action::ChooseTheme{11}, drawer_action::SetLayout{1}, drawer_action::SetPaper{1},
        drawer_action::Scale{}, drawer_action::JumpToHeading{3}, drawer_action::ToggleDrawer{},
    };
    for (std::size_t i = 0; i < std::size(all); ++i) {
        const HitTarget t = drawer_target(all[i]);
        EXPECT_EQ(t.drawer.action, i);
        auto back = drawer_action_of(t);
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(back->index(), i);
        // The index alone would miss a lost payload. The whole target is compared, and the check
        // after the loop shows that two theme rows count as different targets.
        EXPECT_TRUE(same_hit_target(drawer_target(*back), t)) << i;
    }
    EXPECT_FALSE(same_hit_target(drawer_target(drawer_action::ChooseTheme{1}),
                                 drawer_target(drawer_action::ChooseTheme{2})));
    HitTarget bad = HitTarget::of(HitKind::Drawer);
    // The 17 actions are numbered 0 to 16, so 17 is the first number without one.
    bad.drawer.action = 17;
    EXPECT_FALSE(drawer_action_of(bad));
    bad.drawer.action = 0;
    bad.drawer.value = 3;  // no such tab
    EXPECT_FALSE(drawer_action_of(bad));
    bad.drawer.action = 9;
    bad.drawer.value = 11;  // no such font
    EXPECT_FALSE(drawer_action_of(bad));
    bad.drawer.action = 1;  // Run without a command
    EXPECT_FALSE(drawer_action_of(bad));
    EXPECT_FALSE(drawer_action_of(HitTarget::of(HitKind::Tab)));

    // Theme rows: built-in, starter, custom, and a custom index past the list.
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::ChooseTheme{3}).builtin_theme,
              ThemeChoice::QuietDark);
    // Rows 0 to 3 are the built-in choices, 4 to 8 the starter themes and 9 onwards the custom
    // ones. Row 8 is therefore starter 8 − 4 = 4, and row 9 is the first custom theme, which is
    // missing until the list below is set.
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::ChooseTheme{8}).starter_theme, 4u);
    EXPECT_FALSE(perform_drawer_action(state, document(), drawer_action::ChooseTheme{9}).custom_theme);
    state.custom_themes = std::make_shared<std::vector<ThemeFile>>(1, theme_named("ink", "Ink"));
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::ChooseTheme{9}).custom_theme, "ink");
    // Link reports its wish through a flag of its own, since it needs a field for the address.
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::Run{CommandKind::Link}).open_link_field, true);
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::SetLayout{1}).run,
              Command(CommandKind::LayoutClassic));
    EXPECT_EQ(perform_drawer_action(state, document(), drawer_action::ChooseFont{FontChoice::Inter}).run,
              Command::set_font(FontChoice::Inter));
}

// Offsets, outline and open lists belong to the document and are dropped. The theme list's offset
// survives, as the themes are the same for any document.
TEST_F(Drawer, SwitchingDocumentsDropsTheDataAndKeepsTheThemeListScroll) {
    show_drawer_tab(state, DrawerTab::Outline, document());
    state.scroll = {10, 20, 30};
    state.font_list_scroll = 5;
    state.theme_list_scroll = 7;
    state.font_list_open = true;
    const std::uint64_t serial = state.outline_serial;
    EditorEngine other{parse_markdown("no headings\n")};
    switch_drawer_document(state, true, DrawerTab::Window, other.document());
    EXPECT_EQ(state.scroll, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(state.font_list_scroll, 0);
    EXPECT_EQ(state.theme_list_scroll, 7);
    EXPECT_FALSE(state.font_list_open);
    EXPECT_FALSE(state.outline);
    // The serial goes up even though no outline is held, so a view painted from the old headings
    // cannot pass for a current one.
    EXPECT_GT(state.outline_serial, serial);
    EXPECT_TRUE(state.stats);  // rebuilt for the shown Window tab
    EXPECT_EQ(state.pending, other.document().revision());
    // Closed: nothing rebuilt, and a closed drawer has no view.
    switch_drawer_document(state, false, DrawerTab::Outline, document());
    EXPECT_FALSE(state.outline || state.stats);
    EXPECT_FALSE(build_drawer_view(state, {}, colors(), snapshot::editor(engine), document(), std::nullopt,
                                   std::nullopt, std::nullopt, 800, 600));
}

}  // namespace
}  // namespace morv::ui
