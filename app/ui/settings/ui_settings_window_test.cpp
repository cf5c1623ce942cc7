// The settings window over a real chrome build: its geometry in small and large windows, the
// page tabs' two layouts, page heights at any scroll, a scroll past the end clamped and drawn
// once, the presses (pages, dismissing, preferences, switches, the sixth top-bar button, stale
// cards, the slider and its drag) and the wheel inside and outside the page.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/wheel.hpp"
#include "app/ui/settings/settings.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;
using testing::Canvas;
using Item = SettingsItem::Kind;

// Each test gets a new fixture with the window already open on default preferences. Members are
// constructed in the order they are declared, so the clock must stay above the chrome that takes
// it, and the engine above the view made from its document. If the window fails to open, the
// ASSERT in SetUp keeps the test body from running, so tests can use chrome.settings without
// checking it first.
struct SettingsWindow : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{morv::testing::paragraphs(2, "hello world")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{false, clock};
    // The window size that build() passes on. At 900 × 700 the panel is 600 high and its page
    // viewport 413, the numbers the scroll tests count with.
    float width = 900, height = 700;

    void SetUp() override { ASSERT_TRUE(toggle_settings(chrome, Preferences{})); }
    // Runs one chrome update, which refreshes the hit regions, the drawn overlay and the panel
    // rectangle the tests read. Each call also moves the virtual clock on by a second.
    void build() {
        clock.advance(1s);
        chrome.update(view, engine, snapshot::editor(engine), {clock.now(), width, height, 0, false, false});
    }
    // Finds the region by its target, searching from the last one pushed. Where two controls share
    // a target, as the close button and Done do, this gives the later one. Null means that the
    // last build pushed no such control.
    const HitRegion* region_of(const SettingsItem& item) const {
        const HitTarget t = settings_target(item);
        for (auto it = chrome.hit_regions.rbegin(); it != chrome.hit_regions.rend(); ++it)
            if (same_hit_target(it->target, t))
                return &*it;
        return nullptr;
    }
    // Goes through press_at like a real pointer press, so what it hits depends on the regions of
    // the last build. It does not build by itself, unlike the overload below.
    UiResponse press(float x, float y) {
        return press_at(chrome, false, 1, engine.document(), engine.selection(), snapshot::editor(engine), x, y);
    }
    // Builds first, so a page or preference set just before is on screen, then presses the centre
    // of the control. A missing control fails the test and gives an empty response instead of a
    // null dereference.
    UiResponse press(const SettingsItem& item) {
        build();
        const HitRegion* r = region_of(item);
        EXPECT_NE(r, nullptr) << "control " << int(item.kind);
        if (!r)
            return {};
        return press(r->rect.x + r->rect.width / 2, r->rect.y + r->rect.height / 2);
    }
    // Gives the change when the response holds exactly one action and that action is ApplySetting.
    // No action, a second action or one of another type gives nullopt, so a test using this also
    // notices anything extra being sent.
    static std::optional<SettingChange> sent(const UiResponse& r) {
        if (r.actions.size() != 1)
            return std::nullopt;
        if (auto* a = std::get_if<UiAction::ApplySetting>(&r.actions[0].value))
            return a->change;
        return std::nullopt;
    }
};

// The expected values follow from a 12-point margin on each side: 640 × 480 gives 616 × 456. Large
// windows stop at 689 × 600, so 1600 wide puts x at (1600 − 689) / 2 = 455.5, rounded to 456. The
// minimum is 280 × 240 and y never goes below 12 in these cases, while x may turn negative because
// the panel stays centred.
TEST(SettingsGeometry, PanelInWindowsOfEverySize) {
    struct Case {
        float w, h;
        Rect panel;
    } const cases[] = {
        {640, 480, {12, 12, 616, 456}},
        {1600, 1000, {456, 180, 689, 600}},  // round(400 × 0.45)
        {300, 400, {10, 12, 280, 376}},      // under 304: still 280
        {200, 150, {-40, 12, 280, 240}},     // under 280: overhangs both sides
        {0, 0, {-140, 12, 280, 240}},
    };
    for (const Case& c : cases) {
        const Rect r = settings_panel_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.panel.x) << c.w;
        EXPECT_EQ(r.y, c.panel.y) << c.w;
        EXPECT_EQ(r.width, c.panel.width) << c.w;
        EXPECT_EQ(r.height, c.panel.height) << c.w;
        const Rect content = settings_content_rect(r);
        EXPECT_GE(content.width, 0) << "nothing gets a negative size";
        EXPECT_GE(content.height, 0);
    }
}

// The round trip is compared as targets: an item becomes a target, is read back and is turned into
// a target again. The list uses each way of making an item that these tests use, plus values that
// are easy to lose. The custom theme index 1 << 20, for one, would come back as 0 if it were cut
// to 16 bits.
TEST(SettingsTargets, EveryItemComesBackFromItsTarget) {
    const SettingsItem items[] = {
        SettingsItem::show(SettingsPage::FilesAssets),
        SettingsItem::of(Item::Dismiss),
        SettingsItem::preference(SettingChange::of(SettingChange::Kind::BulletStyle, SettingChange::FROM_THEME)),
        SettingsItem::preference(SettingChange::toggle(SettingChange::Which::PageNumbers, true)),
        SettingsItem::toggle(PreferenceFlag::TopbarLayout),
        SettingsItem::of(Item::Inert),
        SettingsItem::of(Item::TextScale),
        SettingsItem::indexed(Item::StarterTheme, 4),
        SettingsItem::indexed(Item::CustomTheme, 1u << 20),
        SettingsItem::of(Item::ExportThemeTemplate),
    };
    for (const SettingsItem& item : items) {
        const auto back = settings_item_of(settings_target(item));
        ASSERT_TRUE(back) << int(item.kind);
        EXPECT_TRUE(same_hit_target(settings_target(*back), settings_target(item))) << int(item.kind);
    }
    // Targets no control pushes: none.
    HitTarget t = settings_target(SettingsItem::show(SettingsPage::General));
    // Outside the four pages, so reading it back must fail instead of giving a page that does not
    // exist.
    t.index = 4;
    EXPECT_FALSE(settings_item_of(t));
    t = settings_target(SettingsItem::toggle(PreferenceFlag::HotExit));
    t.a = 14;
    EXPECT_FALSE(settings_item_of(t));
    // A target of another hit kind is refused as well, whatever its other fields hold.
    EXPECT_FALSE(settings_item_of(HitTarget::of(HitKind::Drawer)));
}

// Widths of 200 and 0 both end at the minimum panel width of 280, while 310 gives 286. The
// viewport can shrink to very little here, which is where a subtraction could produce a negative
// region.
TEST_F(SettingsWindow, WindowsSmallerThanThePanelDrawEveryPage) {
    for (auto [w, h] : {std::pair{200.0f, 150.0f}, {0.0f, 0.0f}, {310.0f, 260.0f}}) {
        width = w;
        height = h;
        for (SettingsPage page : {SettingsPage::General, SettingsPage::Appearance, SettingsPage::EditorCanvas,
                                  SettingsPage::FilesAssets}) {
            chrome.settings->page = page;
            // Far past any page's end, so each build has to clamp it. The expected value is
            // max_scroll, which differs by page and window size.
            chrome.settings->scroll = 1e9f;
            chrome.bump();
            build();
            ASSERT_TRUE(chrome.widgets.settings);
            EXPECT_EQ(chrome.widgets.settings->width, std::max(w - 24, 280.0f));
            EXPECT_EQ(chrome.settings->scroll, chrome.settings->max_scroll) << w << " page " << int(page);
            for (const HitRegion& r : chrome.hit_regions) {
                EXPECT_GE(r.rect.width, 0);
                EXPECT_GE(r.rect.height, 0);
            }
        }
    }
}

// The four tabs share the panel width less 47 points. A 540-point window has a 516-point panel,
// and (516 − 47) / 4 = 117.25, just under the limit. At 543 the panel is 519 wide and the tabs are
// exactly 118. Both values are exact in a float, so comparing with EXPECT_EQ works.
TEST_F(SettingsWindow, TabsStackBelow118PointsAndGoInlineFrom118) {
    for (auto [w, stacked] : {std::pair{540.0f, true}, {543.0f, false}}) {
        width = w;
        build();
        const Rect panel = *chrome.widgets.settings;
        const HitRegion* tab = region_of(SettingsItem::show(SettingsPage::General));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->rect.width, stacked ? 117.25f : 118.0f);
        // The label of an inline tab is centred in the tab; a stacked one sits under its icon.
        LabelStyle style = stacked ? LabelStyle{11, 525, 17} : LabelStyle{12, 560, 18};
        // The style is part of the lookup, so it has to match the layout being tested. Comparing
        // the label found here with those in the drawn text singles out the tab's own label.
        auto label = chrome.label_cache.find("General", style);
        ASSERT_NE(label, nullptr) << w;
        bool found = false;
        for (const Prim& prim : chrome.frame_overlay.prims())
            if (auto* t = std::get_if<Prim::Text>(&prim.value); t && t->label == label) {
                found = true;
                if (stacked) {
                    EXPECT_GE(t->y, panel.y + 96);
                } else {
                    EXPECT_LT(t->y, panel.y + 96);
                }
            }
        // Without this check the loop would pass without comparing anything if the label were
        // never drawn.
        EXPECT_TRUE(found) << w;
    }
}

// Draws straight onto a test canvas, without a chrome. The height has to count rows that fall
// outside the clip too: at a scroll of 5000 the whole page lies above it, yet the result must be
// the same as at 0. The scroll range is worked out from this height, so a height that changed with
// the scroll would move the limit while scrolling.
TEST(SettingsPages, HeightsDoNotDependOnTheScroll) {
    Canvas canvas;
    const Rect content{30, 200, 653, 413};
    canvas.p.clip = Rect{24, 200, 665, 413};
    for (auto [page, expected] : {std::pair{SettingsPage::General, 210.0f}, {SettingsPage::EditorCanvas, 512.0f},
                                  {SettingsPage::FilesAssets, 308.0f}}) {
        for (float scroll : {0.0f, 37.5f, 300.0f, 5000.0f}) {
            SettingsState state;
            state.page = page;
            state.scroll = scroll;
            canvas.clear();
            EXPECT_EQ(draw_settings_page(canvas.p, state, content), expected) << int(page) << " at " << scroll;
        }
    }
}

// The range is page height less viewport height: 512 − 413 = 99. The first build sits exactly at
// that end, so its counts of primitives and regions are the reference for the build that has to be
// clamped back to it.
TEST_F(SettingsWindow, AScrollPastTheEndIsClampedAndThePageDrawnOnce) {
    chrome.settings->page = SettingsPage::EditorCanvas;
    chrome.settings->scroll = 99;
    build();
    EXPECT_EQ(chrome.settings->max_scroll, 99) << "512 high in a 413-point viewport";
    const std::size_t prims = chrome.frame_overlay.prims().size(), regions = chrome.hit_regions.size();

    chrome.settings->scroll = 10'000;  // a page that shrank under its scroll
    chrome.bump();
    build();
    EXPECT_EQ(chrome.settings->scroll, 99);
    // Equal counts show that nothing from a draw at the unclamped scroll stays behind. Leftover
    // regions would also leave controls that can be pressed where nothing is visible.
    EXPECT_EQ(chrome.frame_overlay.prims().size(), prims) << "the first draw is dropped";
    EXPECT_EQ(chrome.hit_regions.size(), regions);

    // A shorter page than its viewport has no scroll at all.
    chrome.settings->page = SettingsPage::General;
    chrome.settings->scroll = 50;
    chrome.bump();
    build();
    // General is 210 high in a 413-point viewport. The difference is negative, so the range has to
    // stop at 0.
    EXPECT_EQ(chrome.settings->scroll, 0);
    EXPECT_EQ(chrome.settings->max_scroll, 0);
}

// No page is set here, so this also relies on Appearance being the page a new window opens on.
// Pressing its tab again keeps the scroll but still asks for the theme list, while moving to
// another page starts at 0.
TEST_F(SettingsWindow, SelectingPagesKeepsTheCurrentScrollAndAppearanceAsksForThemes) {
    build();
    chrome.settings->scroll = 40;
    UiResponse r = press(SettingsItem::show(SettingsPage::Appearance));
    EXPECT_EQ(chrome.settings->scroll, 40) << "the selected page keeps its scroll";
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<UiAction::RefreshThemeList>(r.actions[0].value));

    r = press(SettingsItem::show(SettingsPage::FilesAssets));
    EXPECT_EQ(chrome.settings->page, SettingsPage::FilesAssets);
    EXPECT_EQ(chrome.settings->scroll, 0);
    EXPECT_TRUE(r.actions.empty());
    r = press(SettingsItem::show(SettingsPage::Appearance));
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<UiAction::RefreshThemeList>(r.actions[0].value));
}

TEST_F(SettingsWindow, DoneCloseAndTheBackdropCloseItThePanelBodyDoesNothing) {
    build();
    const Rect panel = *chrome.widgets.settings;
    // Five points in from the panel's left edge lies beside the page content, where there is no
    // control. The press must still be taken, or it would reach what lies behind the window.
    EXPECT_TRUE(press(panel.x + 5, panel.y + panel.height / 2).taken);
    EXPECT_TRUE(chrome.settings) << "the panel body";
    EXPECT_TRUE(press(2, 2).taken);
    EXPECT_FALSE(chrome.settings) << "the backdrop";

    // Each pass starts with the window closed, by the backdrop press or by the pass before, so
    // toggle_settings opens it again.
    for (int control = 0; control < 2; ++control) {
        toggle_settings(chrome, Preferences{});
        build();
        // Both share the target: the close button comes first, Done last.
        const HitTarget dismiss = settings_target(SettingsItem::of(Item::Dismiss));
        // Gathers both regions because region_of would find just the last of them, and the close
        // button would go untested.
        std::vector<Rect> rects;
        for (const HitRegion& r : chrome.hit_regions)
            if (same_hit_target(r.target, dismiss))
                rects.push_back(r.rect);
        ASSERT_EQ(rects.size(), 2u);
        const Rect r = rects[std::size_t(control)];
        press(r.x + r.width / 2, r.y + r.height / 2);
        EXPECT_FALSE(chrome.settings) << control;
    }
}

// A press changes the window's own copy of the preferences at once and sends the same change as an
// action. The test reads both, since a copy left behind would show the old choice.
TEST_F(SettingsWindow, PreferencesChangeTheCopyAtOnceAndAreSent) {
    chrome.settings->page = SettingsPage::EditorCanvas;
    auto change = sent(press(SettingsItem::preference(SettingChange::of(SettingChange::Kind::Layout, 1))));
    ASSERT_TRUE(change);
    EXPECT_EQ(*change, SettingChange::of(SettingChange::Kind::Layout, 1));
    EXPECT_EQ(chrome.settings->preferences.layout, LayoutMode::Classic);

    change = sent(press(SettingsItem::toggle(PreferenceFlag::Spellcheck)));
    ASSERT_TRUE(change);
    // The change carries the new state, true, and not a request to flip. Spellcheck is off in the
    // default preferences.
    EXPECT_EQ(*change, SettingChange::toggle(SettingChange::Which::Spellcheck, true));
    EXPECT_TRUE(chrome.settings->preferences.spellcheck);

    // Five top-bar buttons are on by default: the sixth is inert and nothing is sent.
    chrome.settings->page = SettingsPage::Appearance;
    // More than the page can scroll, so the build clamps it and shows the end of the page.
    chrome.settings->scroll = 2000;
    chrome.bump();
    build();
    // With five buttons on, the sixth card pushes the Inert target in place of its own switch, so
    // there is no region for the switch to find.
    EXPECT_EQ(region_of(SettingsItem::toggle(PreferenceFlag::TopbarFocus)), nullptr);
    EXPECT_TRUE(press(SettingsItem::of(Item::Inert)).actions.empty());
    EXPECT_FALSE(chrome.settings->preferences.topbar.focus);
    // A press that reaches a sixth switch anyway changes nothing and sends nothing.
    EXPECT_TRUE(press_settings(chrome, settings_target(SettingsItem::toggle(PreferenceFlag::TopbarFocus)), 0, 0)
                    .actions.empty());
    EXPECT_FALSE(chrome.settings->preferences.topbar.focus);
}

// Indexes are checked when the press is handled, because a list can change after its cards were
// drawn. No custom themes are loaded here, so even index 0 is stale, and starter index 5 is one
// past the last. ~0ull is the largest index there is: adding 1 to it wraps to 0, which a check
// written as index + 1 <= count would let through. Such presses are still taken, but send nothing.
TEST_F(SettingsWindow, StaleCardIndexesAndUnknownControlsDoNothing) {
    for (const SettingsItem& item : {SettingsItem::indexed(Item::CustomTheme, 0), SettingsItem::indexed(Item::StarterTheme, 5),
                                     SettingsItem::indexed(Item::CustomTheme, ~0ull)}) {
        const UiResponse r = press_settings(chrome, settings_target(item), 0, 0);
        EXPECT_TRUE(r.taken);
        EXPECT_TRUE(r.actions.empty());
    }
    HitTarget unknown = HitTarget::of(HitKind::SettingsControl);
    unknown.control = 99;
    EXPECT_TRUE(press_settings(chrome, unknown, 0, 0).actions.empty());
    // The last valid starter index, to show that the refusals above come from the range and not
    // from the kind of card. Starters use the same action as custom themes and are told apart by
    // the prefix of their id.
    const UiResponse starter = press_settings(chrome, settings_target(SettingsItem::indexed(Item::StarterTheme, 4)), 0, 0);
    ASSERT_EQ(starter.actions.size(), 1u);
    EXPECT_TRUE(std::get<UiAction::UseCustomTheme>(starter.actions[0].value).id.starts_with("starter:"));
}

TEST_F(SettingsWindow, TheSliderGivesItsEndsPastThemAndMultiplesOfFiveBetween) {
    build();
    const HitRegion* slider = region_of(SettingsItem::of(Item::TextScale));
    ASSERT_NE(slider, nullptr);
    const Rect r = slider->rect;
    auto change = sent(press(r.x + 1, r.y + r.height / 2));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->value, 80u);
    // The press also starts the drag. The drag_pointer calls below rely on this state, with no
    // further press.
    ASSERT_TRUE(chrome.slider && chrome.slider->settings);
    // Starts 50 points before the slider and ends past its right end, in steps of 7 that do not
    // line up with the stops. A move may send nothing, so values are checked just when a change
    // comes back.
    for (float x = r.x - 50; x < r.x + r.width + 50; x += 7) {
        const UiResponse moved = drag_pointer(chrome, x, r.y);
        if (auto c = sent(moved)) {
            EXPECT_EQ(c->kind, SettingChange::Kind::FontScale);
            EXPECT_EQ(c->value % 5, 0u) << x;
            EXPECT_GE(c->value, 80u);
            EXPECT_LE(c->value, 150u);
            EXPECT_EQ(chrome.settings->preferences.font_scale, c->value);
        }
    }
    // The last step of the loop lies at least 43 points past the right end, so the value must have
    // stopped at 150.
    EXPECT_EQ(chrome.settings->preferences.font_scale, 150) << "dragged past the right end";
    drag_pointer(chrome, r.x - 400, r.y);
    EXPECT_EQ(chrome.settings->preferences.font_scale, 80);
}

// Nothing is built between the wheel calls, so the range they clamp to is the one left by the
// build at the top: 99 for this page.
TEST_F(SettingsWindow, TheWheelScrollsThePageOnlyInsideItsContent) {
    chrome.settings->page = SettingsPage::EditorCanvas;
    build();
    const Rect content = settings_content_rect(*chrome.widgets.settings);
    const std::uint64_t revision = chrome.revision();
    EXPECT_TRUE(scroll_wheel(chrome, 1, content.x + 10, content.y + 10, 0, 30));
    EXPECT_EQ(chrome.settings->scroll, 30);
    EXPECT_GT(chrome.revision(), revision);
    EXPECT_TRUE(scroll_wheel(chrome, 100, content.x + 10, content.y + 10, 0, 3000));
    EXPECT_EQ(chrome.settings->scroll, 99) << "within the page's range";
    const std::uint64_t at_end = chrome.revision();
    // At the end the wheel is still consumed, so the document behind does not scroll, but the
    // revision stays as it was.
    EXPECT_TRUE(scroll_wheel(chrome, 1, content.x + 10, content.y + 10, 0, 30));
    EXPECT_EQ(chrome.revision(), at_end) << "no change, no redraw";
    // The header, the footer and the backdrop: consumed, nothing scrolls.
    for (auto [x, y] : {std::pair{content.x + 10, content.y - 20}, {content.x + 10, content.y + content.height + 5},
                        {2.0f, 2.0f}}) {
        // Scrolls back and not on: at 99 a further 30 down would be clamped and prove nothing,
        // while 30 up would show as 69 if it got through.
        EXPECT_TRUE(scroll_wheel(chrome, -1, x, y, 0, -30));
        EXPECT_EQ(chrome.settings->scroll, 99);
    }
    EXPECT_TRUE(scroll_wheel(chrome, -100, content.x + 10, content.y + 10, 0, -3000));
    EXPECT_EQ(chrome.settings->scroll, 0);
}

// An inert card does have a hit region, so finding a region under the pointer is not enough to
// count as hovered. The tab serves as the contrast, with both a hover and another cursor.
TEST_F(SettingsWindow, InertCardsAreNeverHoveredOtherControlsAre) {
    chrome.settings->scroll = 2000;
    build();
    const HitRegion* inert = region_of(SettingsItem::of(Item::Inert));
    ASSERT_NE(inert, nullptr);
    const float x = inert->rect.x + inert->rect.width / 2, y = inert->rect.y + inert->rect.height / 2;
    chrome.tick_fade(clock.now(), x, y);
    EXPECT_FALSE(chrome.hovered());
    EXPECT_EQ(cursor_at(chrome, x, y), 0) << "the arrow";

    const HitRegion* tab = region_of(SettingsItem::show(SettingsPage::General));
    ASSERT_NE(tab, nullptr);
    chrome.tick_fade(clock.now(), tab->rect.x + 5, tab->rect.y + 5);
    ASSERT_TRUE(chrome.hovered());
    EXPECT_EQ(cursor_at(chrome, tab->rect.x + 5, tab->rect.y + 5), 1);
    // tick_fade changes what is hovered; the fill appears in the overlay with the next build.
    build();
    bool filled = false;
    for (const Prim& prim : chrome.frame_overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value); r && r->x == tab->rect.x && r->y == tab->rect.y &&
                                                             r->width == tab->rect.width && r->color == chrome.overlay_inputs()->colors.hover_fill)
            filled = true;
    EXPECT_TRUE(filled) << "the hovered tab";
}

// The typed letter has to be taken even though the window has no use for it, or it would end up in
// the document behind. The second press differs from the first in its key name, and that alone
// closes the window.
TEST_F(SettingsWindow, EscapeClosesItAndOtherKeysAreConsumed) {
    build();
    ChromeKey key = ChromeKey::typed("a");
    EXPECT_TRUE(handle_key(chrome, key, engine.document(), engine.selection(), snapshot::editor(engine)).taken);
    EXPECT_TRUE(chrome.settings);
    key.name = KeyName::Escape;
    EXPECT_TRUE(handle_key(chrome, key, engine.document(), engine.selection(), snapshot::editor(engine)).taken);
    EXPECT_FALSE(chrome.settings);
}

}  // namespace
}  // namespace morv::ui
