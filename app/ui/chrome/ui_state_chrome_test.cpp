// The chrome's state, fade, hover and tooltip timers, deadlines and the per-frame rebuild
// decision, all on a virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {

// A tab drag left over from before the strip was hidden, without the redraw its setter raises.
struct ChromeTestAccess {
    static void leave_dragged_tab(Chrome& chrome, std::size_t index) { chrome.dragged_tab_ = index; }
};

namespace {

using namespace std::chrono_literals;

constexpr Rect BUTTON{100, 4, 32, 32};
constexpr float INSIDE_X = 110, INSIDE_Y = 10;

struct ChromeTest : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{morv::testing::paragraphs(3, "hello world hello")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{true, clock};
    float width = 900, height = 700;

    ChromeFrameInputs frame() const { return {clock.now(), width, height, 0, false, false}; }
    bool update() { return chrome.update(view, engine, snapshot::editor(engine), frame()); }
    bool update(const ChromeFrameInputs& in) { return chrome.update(view, engine, snapshot::editor(engine), in); }
    // Past the fade that starts with the chrome, with one overlay built.
    void settle() {
        clock.advance(1s);
        update();
    }
    void add_button(HitTarget target) { chrome.hit_regions.push_back({BUTTON, std::move(target)}); }
    void type(const char* text) { engine.dispatch(EditCommand::InsertText{text}); }
};

TEST_F(ChromeTest, ANewChromeShowsUntitledWithoutTabsAtFullOpacity) {
    EXPECT_EQ(chrome.title(), "Untitled");
    EXPECT_FALSE(chrome.title_edited());
    EXPECT_TRUE(chrome.tabs().empty());
    EXPECT_FALSE(chrome.tab_strip_shown());
    EXPECT_EQ(chrome.opacity(clock.now()), 1.0f);
    EXPECT_EQ(chrome.revision(), 0u);
    EXPECT_EQ(chrome.overlay_generation(), 0u);
    EXPECT_EQ(chrome.theme_choice(), 1);
    EXPECT_EQ(chrome.topbar_buttons, (TopbarButtons{.search = true, .palette = true, .spellcheck = true, .layout = true,
                                                    .focus = false, .theme = true}));
    EXPECT_FALSE(chrome.pill_menu());
    EXPECT_EQ(chrome.panels().text_drag, TextDrag::None);
    EXPECT_TRUE(chrome.pill_enabled());
    EXPECT_TRUE(chrome.animate());
    EXPECT_FALSE(chrome.panels().find_bar || chrome.window_panels().command_palette || chrome.panels().block_filter || chrome.panels().menu ||
                 chrome.settings || chrome.export_dialog || chrome.overlay_inputs() || chrome.metrics());
    EXPECT_FALSE(chrome.hovered() || chrome.pressed() || chrome.tooltip_for());
}

TEST_F(ChromeTest, HiddenTabsClearTheListTheScrollAndTheDraggedTab) {
    const std::vector<TabItem> two{{"a.md", false, true}, {"b.md", true, false}};
    chrome.set_tabs(true, two);
    EXPECT_EQ(chrome.tabs(), two);
    EXPECT_EQ(chrome.revision(), 1u);
    chrome.set_tabs(true, two);  // the same: nothing
    EXPECT_EQ(chrome.revision(), 1u);

    chrome.tab_scroll = 40;
    ChromeTestAccess::leave_dragged_tab(chrome, 1);
    chrome.set_tabs(false, two);
    EXPECT_FALSE(chrome.tab_strip_shown());
    EXPECT_TRUE(chrome.tabs().empty());
    EXPECT_EQ(chrome.tab_scroll, 0);
    EXPECT_FALSE(chrome.dragged_tab());
    EXPECT_EQ(chrome.revision(), 2u);

    // Already hidden, but the lists differ: cleared again.
    chrome.tab_scroll = 12;
    ChromeTestAccess::leave_dragged_tab(chrome, 0);
    chrome.set_tabs(false, two);
    EXPECT_EQ(chrome.tab_scroll, 0);
    EXPECT_FALSE(chrome.dragged_tab());
    EXPECT_EQ(chrome.revision(), 3u);
    chrome.set_tabs(false, {});
    EXPECT_EQ(chrome.revision(), 3u);
    // A window of one tab hands its list over every frame: hidden, with nothing left to clear,
    // nothing is drawn again.
    for (int frame = 0; frame < 3; ++frame)
        chrome.set_tabs(false, {{"a.md", frame == 2, true}});
    EXPECT_EQ(chrome.revision(), 3u);
    EXPECT_TRUE(chrome.tabs().empty());
}

TEST_F(ChromeTest, TypingDimsOverTheFadeFromTheCurrentOpacity) {
    clock.advance(1s);
    const Instant t = clock.now();
    chrome.begin_typing_fade(t);
    EXPECT_TRUE(chrome.typing_fade());
    EXPECT_FLOAT_EQ(chrome.opacity(t), 1.0f);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 90ms), 0.725f);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 180ms), 0.45f);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 5s), 0.45f);
    // Another key does not restart the fade.
    chrome.begin_typing_fade(t + 60ms);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 90ms), 0.725f);

    // The pointer moving halfway reverses it from where it is.
    EXPECT_FALSE(chrome.tick_fade(t + 90ms, 500, 500));
    EXPECT_FALSE(chrome.typing_fade());
    EXPECT_FLOAT_EQ(chrome.opacity(t + 90ms), 0.725f);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 180ms), 0.8625f);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 270ms), 1.0f);
}

TEST_F(ChromeTest, ThePointerBringsFocusModeBackToItsDim) {
    clock.advance(1s);
    const Instant t = clock.now();
    const std::uint64_t before = chrome.revision();
    chrome.set_dimmed(true, t);
    EXPECT_EQ(chrome.revision(), before + 1);
    chrome.set_dimmed(true, t);  // unchanged: no bump
    EXPECT_EQ(chrome.revision(), before + 1);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 180ms), 0.45f);

    chrome.begin_typing_fade(t + 1s);
    chrome.tick_fade(t + 2s, 0, 0);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 3s), 0.45f);  // still dimmed
    // A typing fade wins over undimming until the pointer moves.
    chrome.begin_typing_fade(t + 4s);
    chrome.set_dimmed(false, t + 4s);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 5s), 0.45f);
    chrome.tick_fade(t + 6s, 0, 0);
    EXPECT_FLOAT_EQ(chrome.opacity(t + 7s), 1.0f);
}

TEST(ChromeStill, WithoutAnimationsTheOpacityJumps) {
    VirtualClock clock;
    Chrome chrome{false, clock};
    const Instant t = clock.now();
    chrome.begin_typing_fade(t);
    EXPECT_EQ(chrome.opacity(t), 0.45f);
    chrome.tick_fade(t, 0, 0);
    EXPECT_EQ(chrome.opacity(t), 1.0f);
    chrome.set_dimmed(true, t);
    EXPECT_EQ(chrome.opacity(t), 0.45f);
    chrome.set_dimmed(false, t);
    EXPECT_EQ(chrome.opacity(t), 1.0f);
    EXPECT_FALSE(chrome.next_animation_deadline(t));
}

TEST_F(ChromeTest, ACommandButtonShowsItsTooltipAfterTheDelay) {
    settle();
    add_button(HitTarget::run(CommandKind::NewTab));
    const Instant t = clock.now();
    EXPECT_TRUE(chrome.tick_fade(t, INSIDE_X, INSIDE_Y));
    EXPECT_EQ(chrome.candidate_tooltip(), "New Tab · Ctrl+T");
    EXPECT_EQ(chrome.next_animation_deadline(t), t + 450ms);
    // Resting on it changes nothing.
    EXPECT_FALSE(chrome.tick_fade(t + 100ms, INSIDE_X + 5, INSIDE_Y));
    EXPECT_FALSE(chrome.is_animating(t + 449ms));
    EXPECT_FALSE(chrome.tooltip_for());

    clock.set(t + 450ms);
    EXPECT_TRUE(chrome.is_animating(clock.now()));
    ASSERT_TRUE(chrome.tooltip_for());
    EXPECT_TRUE(same_hit_target(chrome.tooltip_for(), HitTarget::run(CommandKind::NewTab)));
    EXPECT_TRUE(update());  // the next frame shows it
    EXPECT_TRUE(chrome.overlay_inputs()->tooltip);
    // Shown: no further tooltip deadline.
    EXPECT_FALSE(chrome.next_animation_deadline(clock.now()));
    EXPECT_FALSE(chrome.is_animating(clock.now() + 1s));

    // A key hides it.
    chrome.begin_typing_fade(clock.now());
    EXPECT_FALSE(chrome.tooltip_for());
}

TEST_F(ChromeTest, APressBeforeTheDelaySuppressesTheTooltip) {
    settle();
    add_button(HitTarget::run(CommandKind::Find));
    const Instant t = clock.now();
    chrome.tick_fade(t, INSIDE_X, INSIDE_Y);
    chrome.record_press(HitTarget::run(CommandKind::Find));
    EXPECT_FALSE(chrome.next_animation_deadline(t + 200ms));
    EXPECT_FALSE(chrome.is_animating(t + 450ms));
    EXPECT_FALSE(chrome.tooltip_for());
    chrome.release_press();
    EXPECT_FALSE(chrome.is_animating(t + 900ms));  // the timer went with the press
}

TEST_F(ChromeTest, BlockersAndTargetsWithoutTooltipsStartNoTimer) {
    settle();
    const Instant t = clock.now();
    add_button(HitTarget::of(HitKind::PanelArea));
    EXPECT_FALSE(chrome.tick_fade(t, INSIDE_X, INSIDE_Y));
    EXPECT_FALSE(chrome.hovered());

    chrome.hit_regions.clear();
    add_button(HitTarget::run(CommandKind::Save));  // a command button with no tooltip
    EXPECT_TRUE(chrome.tick_fade(t, INSIDE_X, INSIDE_Y));
    EXPECT_TRUE(chrome.hovered());
    EXPECT_FALSE(chrome.candidate_tooltip());
    EXPECT_FALSE(chrome.next_animation_deadline(t));
    EXPECT_FALSE(chrome.is_animating(t + 1s));
    // Leaving it is a change; nothing under the pointer twice is not.
    EXPECT_TRUE(chrome.tick_fade(t, 500, 500));
    EXPECT_FALSE(chrome.tick_fade(t, 500, 500));

    // A disabled control of the Word export dialog is no target.
    chrome.hit_regions.clear();
    chrome.export_dialog = ExportDialog{};
    chrome.export_dialog->kind = ExportKind::Word;
    HitTarget theme = HitTarget::of(HitKind::ExportControl);
    theme.a = export_control::THEME_DROPDOWN;
    add_button(theme);
    EXPECT_FALSE(chrome.tick_fade(t, INSIDE_X, INSIDE_Y));
    chrome.export_dialog->kind = ExportKind::Pdf;
    EXPECT_TRUE(chrome.tick_fade(t, INSIDE_X, INSIDE_Y));
}

TEST_F(ChromeTest, AGridCellUnderThePointerSizesTheTablePopover) {
    settle();
    chrome.panels().table_popover = TablePopover{};
    HitTarget cell = HitTarget::of(HitKind::InsertTable);
    cell.a = 4;  // columns
    cell.b = 2;  // rows
    add_button(cell);
    const std::uint64_t before = chrome.revision();
    EXPECT_TRUE(chrome.tick_fade(clock.now(), INSIDE_X, INSIDE_Y));
    EXPECT_EQ(chrome.panels().table_popover->columns, 4);
    EXPECT_EQ(chrome.panels().table_popover->rows, 2);
    EXPECT_EQ(chrome.revision(), before + 1);
    EXPECT_FALSE(chrome.tick_fade(clock.now(), INSIDE_X, INSIDE_Y));  // the same cell
    EXPECT_EQ(chrome.revision(), before + 1);
}

TEST_F(ChromeTest, TwoUpdatesWithNothingChangedRebuildOnce) {
    clock.advance(1s);
    EXPECT_TRUE(update());
    EXPECT_EQ(chrome.overlay_generation(), 1u);
    EXPECT_FALSE(chrome.metrics());  // the build took them
    ASSERT_TRUE(chrome.header_cache);
    EXPECT_EQ(chrome.header_cache->rebuilds, 1u);
    for (int i = 0; i < 5; ++i) {
        clock.advance(16ms);
        EXPECT_FALSE(update());
    }
    EXPECT_EQ(chrome.overlay_generation(), 1u);

    chrome.set_notice("Saved");
    EXPECT_TRUE(update());
    EXPECT_EQ(chrome.overlay_generation(), 2u);
    EXPECT_EQ(chrome.header_cache->rebuilds, 1u);  // the notice is not in the top bar
    EXPECT_FALSE(update());

    chrome.set_title("notes.md", true);
    EXPECT_TRUE(update());
    EXPECT_EQ(chrome.header_cache->rebuilds, 2u);
    // The caret phase and the window size take part; the clock alone does not.
    auto in = frame();
    in.caret_phase = true;
    EXPECT_TRUE(update(in));
    EXPECT_FALSE(update(in));
    in.width = 640;
    EXPECT_TRUE(update(in));
    EXPECT_EQ(chrome.header_cache->rebuilds, 3u);
}

TEST_F(ChromeTest, OnlyTopBarTargetsRebuildTheTopBar) {
    settle();
    const std::uint64_t rebuilds = chrome.header_cache->rebuilds;
    HitTarget row = HitTarget::of(HitKind::Drawer);
    row.drawer.action = 3;
    add_button(row);
    chrome.tick_fade(clock.now(), INSIDE_X, INSIDE_Y);
    EXPECT_TRUE(update());  // the hover is drawn
    EXPECT_EQ(chrome.header_cache->rebuilds, rebuilds);

    chrome.hit_regions.clear();
    add_button(HitTarget::indexed(HitKind::Tab, 0));
    chrome.tick_fade(clock.now(), INSIDE_X, INSIDE_Y);
    EXPECT_TRUE(update());
    EXPECT_EQ(chrome.header_cache->rebuilds, rebuilds + 1);
    EXPECT_FALSE(update());
}

TEST_F(ChromeTest, ASpellingMenuClosesWhenTheDocumentChangesUnderIt) {
    view.set_spelling_enabled(true);
    settle();
    SpellMenu menu;
    menu.target.word = "helo";
    menu.target.doc_version = engine.document().revision();
    menu.suggestions = {"hello", "halo"};
    chrome.panels().menu = menu;
    PendingSpellRequest request;
    request.target = menu.target;
    chrome.panels().pending_spell_request = request;
    chrome.bump();
    EXPECT_TRUE(update());
    EXPECT_TRUE(chrome.panels().menu);
    EXPECT_TRUE(chrome.panels().pending_spell_request);

    type("x");
    const std::uint64_t before = chrome.revision();
    EXPECT_TRUE(update());
    EXPECT_FALSE(chrome.panels().menu);
    EXPECT_FALSE(chrome.panels().pending_spell_request);
    EXPECT_EQ(chrome.revision(), before + 1);

    // Spell checking switched off in the view closes it too.
    menu.target.doc_version = engine.document().revision();
    chrome.panels().menu = menu;
    view.set_spelling_enabled(false);
    update();
    EXPECT_FALSE(chrome.panels().menu);
}

TEST_F(ChromeTest, TheFindBarSearchesAgainAQuarterSecondAfterAnEdit) {
    settle();
    FindBar bar;
    bar.query.set_text("hello");
    refresh_find_matches(bar, engine.document(), engine.selection(), false);
    chrome.panels().find_bar = std::move(bar);
    update();
    EXPECT_EQ(view.search().matches.size(), 6u);
    EXPECT_FALSE(chrome.panels().find_bar->matches_changed);
    EXPECT_FALSE(chrome.next_animation_deadline(clock.now()));

    type("hello ");
    const Instant t = clock.now();
    update();
    ASSERT_TRUE(chrome.panels().find_bar->refresh_deadline);
    EXPECT_EQ(*chrome.panels().find_bar->refresh_deadline, t + 250ms);
    EXPECT_EQ(chrome.next_animation_deadline(t), t + 250ms);
    // Typing on keeps the first deadline: the search runs 250 ms after the change, not per key.
    clock.advance(100ms);
    type("x");
    update();
    EXPECT_EQ(*chrome.panels().find_bar->refresh_deadline, t + 250ms);
    EXPECT_EQ(view.search().matches.size(), 6u);
    EXPECT_FALSE(chrome.is_animating(t + 249ms));
    EXPECT_TRUE(chrome.is_animating(t + 250ms));

    clock.set(t + 250ms);
    const std::uint64_t before = chrome.revision();
    EXPECT_TRUE(update());
    EXPECT_GT(chrome.revision(), before);
    EXPECT_FALSE(chrome.panels().find_bar->refresh_deadline);
    EXPECT_EQ(chrome.panels().find_bar->matches.size(), 7u);
    EXPECT_EQ(view.search().matches.size(), 7u);

    // Closed: the view's highlights go.
    chrome.panels().find_bar.reset();
    update();
    EXPECT_TRUE(view.search().matches.empty());
}

TEST_F(ChromeTest, DeadlinesFollowTheFadeTheFindBarTheDrawerAndTheTooltip) {
    settle();
    Instant t = clock.now();
    EXPECT_FALSE(chrome.next_animation_deadline(t));
    EXPECT_FALSE(chrome.is_animating(t));

    // The fade: a key's own frames for 180 ms, then 16 ms ticks while the opacity changes.
    chrome.begin_typing_fade(t);
    EXPECT_EQ(chrome.next_animation_deadline(t + 10ms), t + 10ms + 4ms);  // already due
    EXPECT_FALSE(chrome.is_animating(t + 10ms));                           // keys draw these
    EXPECT_TRUE(chrome.is_animating(t + 200ms));                           // built at 1.0, now 0.45
    EXPECT_FALSE(chrome.is_animating(t + 210ms));                          // the tick is pending
    EXPECT_TRUE(chrome.is_animating(t + 216ms));
    clock.set(t + 216ms);
    EXPECT_TRUE(update());
    EXPECT_FALSE(chrome.next_animation_deadline(clock.now()));  // settled at 0.45
    EXPECT_FALSE(chrome.is_animating(clock.now() + 16ms));

    // The drawer on a summary tab: its debounce waits 300 ms after a change, and the loop wakes
    // for it.
    t = clock.now();
    show_drawer_tab(chrome.drawer, DrawerTab::Window, engine.document());
    type("y");
    EXPECT_FALSE(drawer_refresh_due(chrome.drawer, t, engine.document()));
    update();
    EXPECT_EQ(chrome.next_animation_deadline(t), t + 300ms);
    EXPECT_TRUE(drawer_refresh_due(chrome.drawer, t + 300ms, engine.document()));
    EXPECT_FALSE(chrome.drawer.refresh_deadline);
    update();
    EXPECT_FALSE(chrome.drawer.refresh_deadline);
    type("z");
    drawer_refresh_due(chrome.drawer, t, engine.document());
    ASSERT_TRUE(chrome.drawer.refresh_deadline);
    chrome.drawer.open = false;  // a closed drawer waits for nothing
    update();
    EXPECT_FALSE(chrome.next_animation_deadline(t));
    chrome.drawer.open = true;
    chrome.drawer.refresh_deadline = t;  // due at once
    EXPECT_EQ(chrome.next_animation_deadline(t), t);
    chrome.drawer.open = false;
    update();

    // The earliest of several. Moving the pointer ends the typing dim: a fade back to 1.0.
    add_button(HitTarget::run(CommandKind::ToggleDrawer));
    chrome.tick_fade(t, INSIDE_X, INSIDE_Y);
    EXPECT_EQ(chrome.next_animation_deadline(t), t + 4ms);
    clock.set(t + 200ms);
    EXPECT_TRUE(update());  // built at 1.0: the fade has settled, the tooltip waits
    EXPECT_EQ(chrome.next_animation_deadline(clock.now()), t + 450ms);
    chrome.panels().find_bar = FindBar{};
    chrome.panels().find_bar->searched_version = engine.document().revision();
    chrome.panels().find_bar->refresh_deadline = t + 300ms;
    EXPECT_EQ(chrome.next_animation_deadline(clock.now()), t + 300ms);
    chrome.panels().find_bar->refresh_deadline = t + 900ms;
    EXPECT_EQ(chrome.next_animation_deadline(clock.now()), t + 450ms);
    EXPECT_FALSE(chrome.is_animating(t + 449ms));
    EXPECT_TRUE(chrome.is_animating(t + 450ms));  // the tooltip
    EXPECT_EQ(chrome.next_animation_deadline(t + 450ms), t + 900ms);
    EXPECT_FALSE(chrome.is_animating(t + 899ms));
    EXPECT_TRUE(chrome.is_animating(t + 900ms));  // the find refresh
}

TEST_F(ChromeTest, FocusModeFadesInSixteenMillisecondFramesWhileTheLoopWakesSooner) {
    settle();
    const Instant t = clock.now();
    chrome.set_dimmed(true, t);
    // Within 180 ms of its start the fade is unsettled even before a frame was built.
    EXPECT_EQ(chrome.next_animation_deadline(t), t + 4ms);
    clock.set(t + 50ms);
    EXPECT_TRUE(update());  // the last build was at 1.0: it schedules the tick at +16 ms
    EXPECT_FALSE(chrome.is_animating(t + 60ms));
    EXPECT_TRUE(chrome.is_animating(t + 66ms));
    EXPECT_FALSE(chrome.is_animating(t + 70ms));
    EXPECT_TRUE(chrome.is_animating(t + 82ms));
    // Without a key the deadline is due at once: the loop wakes in 4 ms and the tick decides.
    EXPECT_EQ(chrome.next_animation_deadline(t + 70ms), t + 74ms);
    clock.set(t + 400ms);
    EXPECT_TRUE(update());
    EXPECT_FALSE(chrome.next_animation_deadline(clock.now()));
    EXPECT_FALSE(chrome.is_animating(clock.now() + 1s));
}

TEST_F(ChromeTest, PanelsFollowTheCaretAndTheSelection) {
    settle();
    // The block filter belongs to the empty paragraph it was opened in.
    BlockFilter filter;
    filter.block = engine.selection().focus.block;
    chrome.panels().block_filter = filter;
    const std::uint64_t before = chrome.revision();
    update();
    EXPECT_FALSE(chrome.panels().block_filter);  // the caret's paragraph has text
    EXPECT_EQ(chrome.revision(), before + 1);

    // The hover card gives way to an open panel and to a selection drag.
    chrome.panels().hover_status = std::pair<std::string, std::string>{"Link", "https://example.org"};
    update();
    EXPECT_TRUE(chrome.panels().hover_status);
    auto in = frame();
    in.selection_drag = true;
    update(in);
    EXPECT_FALSE(chrome.panels().hover_status);

    // The pill dismissal lasts while the selection does.
    chrome.panels().pill_dismissed_for = engine.selection();
    update();
    EXPECT_TRUE(chrome.panels().pill_dismissed_for);
    engine.dispatch(EditCommand::SelectAll{});
    update();
    EXPECT_FALSE(chrome.panels().pill_dismissed_for);
}

TEST_F(ChromeTest, ResetForTabClosesTheDocumentsPanelsAndForcesARebuild) {
    settle();
    chrome.panels().find_bar = FindBar{};
    chrome.window_panels().command_palette = CommandPalette{};
    chrome.panels().source_popover = SourcePopover{};
    chrome.drawer.open = true;
    chrome.drawer.stats = std::pair{std::uint64_t(4), DocumentStats{}};
    chrome.drawer.font_list_open = true;
    chrome.panels().pill_dismissed_for = engine.selection();
    chrome.panels().text_drag = TextDrag::SourceText;
    update();
    chrome.reset_for_tab();
    EXPECT_FALSE(chrome.panels().find_bar || chrome.window_panels().command_palette || chrome.panels().source_popover || chrome.panels().pill_dismissed_for ||
                 chrome.overlay_inputs());
    EXPECT_TRUE(chrome.drawer.open);
    EXPECT_FALSE(chrome.drawer.stats);
    EXPECT_FALSE(chrome.drawer.font_list_open);
    EXPECT_EQ(chrome.panels().text_drag, TextDrag::None);
    EXPECT_TRUE(update());
}

TEST_F(ChromeTest, CustomColoursReplaceTheBuiltInSetUntilDropped) {
    settle();
    ChromeColors pink = builtin_chrome_colors(Theme::WarmSepia);
    pink.accent = Color::rgb(0xff00ff);
    const std::uint64_t before = chrome.revision();
    chrome.sync_theme_palette(1, CustomChromeColors{pink, false});
    EXPECT_EQ(chrome.revision(), before + 1);
    EXPECT_FALSE(chrome.header_cache);
    EXPECT_TRUE(update());
    EXPECT_EQ(chrome.overlay_inputs()->colors, pink);
    chrome.sync_theme_palette(1, CustomChromeColors{pink, false});  // the same set
    EXPECT_EQ(chrome.revision(), before + 1);
    EXPECT_FALSE(update());

    chrome.sync_theme_palette(2, std::nullopt);
    EXPECT_EQ(chrome.theme_choice(), 2);
    EXPECT_FALSE(chrome.custom_colors());
    EXPECT_TRUE(update());  // back to the view theme's colours
    EXPECT_EQ(chrome.overlay_inputs()->colors, builtin_chrome_colors(view.theme()));
}

TEST_F(ChromeTest, TheSystemAppearanceSwitchesOnlyTheSystemTheme) {
    chrome.apply_system_appearance(view, true);
    EXPECT_TRUE(chrome.system_dark());
    EXPECT_EQ(view.theme(), Theme::PaperLight);  // the window asked for Paper Light
    chrome.sync_theme_palette(0, std::nullopt);
    const std::uint64_t palette = view.paint_revision();
    chrome.apply_system_appearance(view, true);
    EXPECT_EQ(view.theme(), Theme::QuietDark);
    EXPECT_GT(view.paint_revision(), palette);
    chrome.apply_system_appearance(view, false);
    EXPECT_EQ(view.theme(), Theme::PaperLight);
}

// ---- bad input ----

TEST_F(ChromeTest, AClockBeforeTheFadeStartCountsAsItsStart) {
    clock.advance(1s);
    const Instant t = clock.now();
    chrome.begin_typing_fade(t);
    EXPECT_FLOAT_EQ(chrome.opacity(t - 1s), 1.0f);
    EXPECT_FLOAT_EQ(chrome.opacity(Instant{}), 1.0f);
    chrome.tick_fade(t + 1s, 0, 0);  // back up from 0.45
    EXPECT_FLOAT_EQ(chrome.opacity(t), 0.45f);
    EXPECT_FALSE(std::isnan(chrome.opacity(Instant::min())));
}

TEST_F(ChromeTest, NanAndZeroWindowSizesCountAsZeroAndStaySettled) {
    clock.advance(1s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [w, h] : {std::pair{nan, nan}, std::pair{0.0f, 0.0f}, std::pair{-5.0f, inf}, std::pair{nan, 0.0f}}) {
        auto in = frame();
        in.width = w;
        in.height = h;
        in.header_metric = nan;
        update(in);
        EXPECT_FALSE(update(in)) << w << " × " << h;
        EXPECT_EQ(chrome.overlay_inputs()->width, 0);
        EXPECT_EQ(chrome.overlay_inputs()->height, 0);
    }
    // All four are the same zero-sized window: one build for them.
    EXPECT_EQ(chrome.overlay_generation(), 1u);
}

TEST_F(ChromeTest, SettersGivenTheValueAlreadySetDoNotBump) {
    auto themes = std::make_shared<const std::vector<ThemeFile>>();
    chrome.set_custom_themes(themes);
    const std::uint64_t start = chrome.revision();
    const Instant t = clock.now();
    chrome.set_title("Untitled", false);
    chrome.set_tabs(false, {});
    chrome.set_status_message(std::nullopt);
    chrome.set_notice(std::nullopt);
    chrome.set_spell_status(std::nullopt);
    chrome.set_dimmed(false, t);
    chrome.sync_settings(Preferences{});  // no settings window
    chrome.set_custom_themes(std::make_shared<const std::vector<ThemeFile>>());  // equal entries
    chrome.set_settings_custom_themes(themes);                                      // no settings window
    chrome.sync_theme_palette(1, std::nullopt);
    EXPECT_EQ(chrome.revision(), start);

    chrome.set_notice("Exported");
    chrome.set_notice("Exported");
    chrome.set_status_message("Saving…");
    chrome.set_status_message("Saving…");
    EXPECT_EQ(chrome.revision(), start + 2);

    // The settings window's copy follows changed preferences only.
    chrome.settings = SettingsState{};
    chrome.sync_settings(Preferences{});
    EXPECT_EQ(chrome.revision(), start + 2);
    Preferences changed;
    changed.spellcheck = true;
    chrome.sync_settings(changed);
    EXPECT_EQ(chrome.revision(), start + 3);
    EXPECT_TRUE(chrome.settings->preferences.spellcheck);
    chrome.set_spell_status("Spelling service is not responding");
    EXPECT_EQ(chrome.settings->spell_status, "Spelling service is not responding");
    EXPECT_EQ(chrome.revision(), start + 4);
}

TEST_F(ChromeTest, ABuildWithoutMetricsStops) {
    OverlayInputs inputs;
    EXPECT_DEATH(build_chrome_overlay(chrome, view, inputs, HeaderKey{}), "snapshot set before rebuild");
}

}  // namespace
}  // namespace morv::ui
