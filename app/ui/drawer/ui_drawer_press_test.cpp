// Presses on the drawer's controls driven through the chrome as the shell drives it: each gives
// its effect on the drawer and the action the shell carries out; the slider's drag; the lists
// closing on presses outside and staying open on their insets and headers; the change test.
#include <gtest/gtest.h>

#include <chrono>

#include "app/custom_themes/theme_template.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/drawer/bodies.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;
using namespace std::chrono_literals;

// Runs presses and drags through a real Chrome, EditorView and EditorEngine on a virtual clock,
// then checks both the drawer state they change and the UiActions they return. The order is
// update() to paint and lay out the hit regions, a search of those regions for a DrawerAction,
// then a press at the region's centre. The returned actions are only inspected, not carried out,
// so a test that needs their result, such as Classic Page, sets it on the view itself. After a
// press changes what is shown, another update() is needed before the new controls can be found.
struct DrawerPress : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{parse_markdown("# One\n\nsome words here\n\n## Two\n\nmore\n\n### Three\n\nend\n")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{true, clock};
    float width = 1000, height = 800;

    DrawerPress() { show_drawer_tab(chrome.drawer, DrawerTab::Window, engine.document()); }
    ChromeFrameInputs frame() const { return {clock.now(), width, height, 0, false, false}; }
    // Moves virtual time on by a full second before painting, so nothing waits on a real clock.
    // frame() reads width and height afresh on each call, which lets a test resize the window by
    // setting them before this.
    void update() {
        clock.advance(1s);
        chrome.update(view, engine, snapshot::editor(engine), frame());
    }
    // Searches from the last region added to the first, so when two match, the later one wins. The
    // pointer leads into chrome.hit_regions: use it, or copy its rect, before the next update().
    const HitRegion* region_where(auto&& pred) const {
        for (auto it = chrome.hit_regions.rbegin(); it != chrome.hit_regions.rend(); ++it)
            if (auto a = drawer_action_of(it->target); a && pred(*a))
                return &*it;
        return nullptr;
    }
    template <typename Action>
    const HitRegion* region_of() const {
        return region_where([](const DrawerAction& a) { return std::holds_alternative<Action>(a); });
    }
    const HitRegion* run_region(CommandKind kind) const {
        return region_where([kind](const DrawerAction& a) {
            return std::holds_alternative<A::Run>(a) && std::get<A::Run>(a).command.kind() == kind;
        });
    }
    UiResponse press(float x, float y) {
        return press_at(chrome, false, 1, engine.document(), engine.selection(), snapshot::editor(engine), x, y);
    }
    // A null region, meaning the control was not found, fails the test here and gives an empty
    // response, so the caller's own checks fail too instead of crashing.
    UiResponse press(const HitRegion* r) {
        EXPECT_NE(r, nullptr);
        if (!r)
            return {};
        return press(r->rect.x + r->rect.width / 2, r->rect.y + r->rect.height / 2);
    }
    // Fails unless the response holds exactly one action, and gives null when the count or the
    // type is wrong. The result points into r, so callers keep the response in a named variable
    // and check for null before reading through it.
    template <typename T>
    static const T* only(const UiResponse& r) {
        EXPECT_EQ(r.actions.size(), 1u);
        return r.actions.size() == 1 ? std::get_if<T>(&r.actions[0].value) : nullptr;
    }
};

// The spelling, focus and settings controls come back as RunCommand with the same command kind
// their region carries, while the layout and paper choices are translated into another action or
// command.
TEST_F(DrawerPress, WindowTabControlsRunTheirCommands) {
    update();
    for (CommandKind kind : {CommandKind::ToggleSpellcheck, CommandKind::ToggleFocusMode, CommandKind::Settings}) {
        const UiResponse r = press(run_region(kind));
        EXPECT_TRUE(r.taken);
        auto* run = only<UiAction::RunCommand>(r);
        ASSERT_NE(run, nullptr) << int(kind);
        EXPECT_EQ(run->command.kind(), kind);
    }
    const UiResponse classic = press(region_where([](const DrawerAction& a) {
        return std::holds_alternative<A::SetLayout>(a) && std::get<A::SetLayout>(a).classic == 1;
    }));
    ASSERT_NE(only<UiAction::RunCommand>(classic), nullptr);
    EXPECT_EQ(only<UiAction::RunCommand>(classic)->command.kind(), CommandKind::LayoutClassic);

    // In Classic Page the paper and page numbers show and act.
    view.set_layout_mode(engine.document(), LayoutMode::Classic);
    // The paper and page number regions exist only once a frame has been painted in Classic Page.
    update();
    const UiResponse letter = press(region_where([](const DrawerAction& a) {
        return std::holds_alternative<A::SetPaper>(a) && std::get<A::SetPaper>(a).paper == 1;
    }));
    ASSERT_NE(only<UiAction::SetPaperSize>(letter), nullptr);
    EXPECT_TRUE(only<UiAction::SetPaperSize>(letter)->us_letter);
    const UiResponse numbers = press(run_region(CommandKind::TogglePageNumbers));
    ASSERT_NE(only<UiAction::RunCommand>(numbers), nullptr);
    EXPECT_EQ(only<UiAction::RunCommand>(numbers)->command.kind(), CommandKind::TogglePageNumbers);
}

// The slider maps its width linearly onto 80 to 150 percent and clamps beyond both ends. Sending a
// value only when it differs from the last one keeps a drag from repeating the same action.
TEST_F(DrawerPress, TheSliderSetsTheScaleAndItsDragFollowsThePointer) {
    update();
    const HitRegion* slider = region_of<A::Scale>();
    ASSERT_NE(slider, nullptr);
    // Copied because the drags below still need the slider's place after the press has been
    // handled.
    const Rect r = slider->rect;
    UiResponse down = press(r.x + r.width / 2, r.y + 5);
    ASSERT_NE(only<UiAction::SetFontScale>(down), nullptr);
    // Halfway along: 80 + (150 - 80) / 2 = 115.
    EXPECT_EQ(only<UiAction::SetFontScale>(down)->percent, 115);
    // The press also starts the drag. drag_pointer() works from this state alone, as the drags
    // below pass y 0, away from the slider.
    ASSERT_TRUE(chrome.slider);
    EXPECT_FALSE(chrome.slider->settings);

    // Dragged past the right end: 150; the same value again sends nothing.
    const UiResponse right = drag_pointer(chrome, r.x + r.width + 300, 0);
    auto* end = only<UiAction::SetFontScale>(right);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->percent, 150);
    EXPECT_TRUE(drag_pointer(chrome, r.x + r.width + 10, 0).actions.empty());
    const UiResponse back = drag_pointer(chrome, r.x - 40, 0);
    auto* left = only<UiAction::SetFontScale>(back);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->percent, 80);
    chrome.slider.reset();
    // With the drag state gone, a pointer move is no longer taken.
    EXPECT_FALSE(drag_pointer(chrome, r.x, 0).taken);

    // The settings window's slider: the same mapping, sent as a preference change on its copy.
    chrome.settings.emplace();
    chrome.slider = SliderDrag{true, 100, 200, 140};
    // The midpoint of a track that starts at 200 and is 140 wide is 200 + 70 = 270, which gives
    // 115 as it did in the drawer.
    const UiResponse settings = drag_pointer(chrome, 270, 0);
    auto* change = only<UiAction::ApplySetting>(settings);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->change, SettingChange::of(SettingChange::Kind::FontScale, 115));
    EXPECT_EQ(chrome.settings->preferences.font_scale, 115);
}

// One index runs through the whole list: 0 to 3 are built in, 4 to 8 are starter themes and custom
// themes begin at 9. A built-in choice becomes a setting change, the other two a UseCustomTheme
// with the theme's id.
TEST_F(DrawerPress, TheThemeListChoosesBuiltInStarterAndCustomThemes) {
    auto customs = std::make_shared<std::vector<ThemeFile>>();
    customs->push_back(ThemeFile{});
    customs->back().id = "mine";
    customs->back().name = "Mine";
    chrome.set_custom_themes(customs);
    update();
    struct Case {
        // Returns void because ASSERT_NE leaves its function with a plain return. A failed
        // assertion therefore ends only that check, and the loop goes on to the next case.
        std::uint64_t index;
        std::function<void(const UiResponse&)> check;
    };
    const Case cases[] = {
        {2, [](const UiResponse& r) {
             auto* s = only<UiAction::ApplySetting>(r);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(s->change, SettingChange::of(SettingChange::Kind::Theme, 2));
         }},
        {4, [](const UiResponse& r) {
             auto* u = only<UiAction::UseCustomTheme>(r);
             ASSERT_NE(u, nullptr);
             EXPECT_EQ(u->id, starter_themes()[0].id);
         }},
        {9, [](const UiResponse& r) {
             auto* u = only<UiAction::UseCustomTheme>(r);
             ASSERT_NE(u, nullptr);
             EXPECT_EQ(u->id, "mine");
         }},
    };
    for (const Case& k : cases) {
        // Opening the list also asks the shell to refresh the themes, so this press has both an
        // effect on the drawer and an action.
        const UiResponse open = press(region_of<A::ToggleThemeList>());
        ASSERT_NE(only<UiAction::RefreshThemeList>(open), nullptr);
        EXPECT_TRUE(chrome.drawer.theme_list_open);
        update();
        // The list's rectangle is known only after the update() that paints it open.
        ASSERT_TRUE(chrome.drawer.theme_list_rect);
        const Rect list = *chrome.drawer.theme_list_rect;
        // Its inset and the "BUILT-IN" header land on the panel: open, nothing chosen.
        for (float y : {list.y + 2, list.y + 4 + 11}) {
            // The first y falls in the 4-point inset at the top, the second 11 points into the
            // header under it. Both must be taken, or the press would count as outside and close
            // the list.
            const UiResponse inert = press(list.x + 40, y);
            EXPECT_TRUE(inert.taken);
            EXPECT_TRUE(inert.actions.empty());
            EXPECT_TRUE(chrome.drawer.theme_list_open);
        }
        const UiResponse chosen = press(region_where([&](const DrawerAction& a) {
            return std::holds_alternative<A::ChooseTheme>(a) && std::get<A::ChooseTheme>(a).index == k.index;
        }));
        k.check(chosen);
        EXPECT_FALSE(chrome.drawer.theme_list_open);
        update();
    }
    // A stale index chooses nothing.
    chrome.drawer.theme_list_open = true;
    // With one custom theme the last valid index is 9, so 10 is the first past the end. The action
    // is performed directly because no painted region carries such an index.
    EXPECT_TRUE(perform_drawer_action(chrome.drawer, engine.document(), A::ChooseTheme{10}).custom_theme ==
                std::nullopt);
    EXPECT_TRUE(drawer_effect_actions(perform_drawer_action(chrome.drawer, engine.document(), A::ChooseTheme{99}))
                    .empty());
}

// Choosing, pressing the same drop-down, pressing the other one and pressing the document each
// close the font list. At most one of the two lists is open at a time.
TEST_F(DrawerPress, TheFontListChoosesAFontAndClosesOnAPressOutside) {
    update();
    press(region_of<A::ToggleFontList>());
    EXPECT_TRUE(chrome.drawer.font_list_open);
    update();
    const UiResponse chosen = press(region_where([](const DrawerAction& a) {
        return std::holds_alternative<A::ChooseFont>(a) && std::get<A::ChooseFont>(a).font == FontChoice::Inter;
    }));
    ASSERT_NE(only<UiAction::RunCommand>(chosen), nullptr);
    EXPECT_EQ(only<UiAction::RunCommand>(chosen)->command, Command::set_font(FontChoice::Inter));
    EXPECT_FALSE(chrome.drawer.font_list_open);

    // Its own drop-down closes it again; the other drop-down swaps the lists.
    update();
    press(region_of<A::ToggleFontList>());
    update();
    ASSERT_TRUE(chrome.drawer.font_list_open);
    // Closing by the drop-down changes only the drawer, so the shell gets nothing to do.
    EXPECT_TRUE(press(region_of<A::ToggleFontList>()).actions.empty());
    EXPECT_FALSE(chrome.drawer.font_list_open);
    update();
    press(region_of<A::ToggleFontList>());
    update();
    press(region_of<A::ToggleThemeList>());
    EXPECT_FALSE(chrome.drawer.font_list_open);
    EXPECT_TRUE(chrome.drawer.theme_list_open);
    // No update() has run since the theme list opened, so this press uses the regions of the frame
    // before it; the drop-down's own region still toggles the list.
    press(region_of<A::ToggleThemeList>());
    EXPECT_FALSE(chrome.drawer.theme_list_open);

    // Open again, a press on the document closes it.
    update();
    press(region_of<A::ToggleFontList>());
    update();
    ASSERT_TRUE(chrome.drawer.font_list_open);
    // The drawer is 264 points wide and starts at x 736 in this window, so 100 is well inside the
    // document.
    press(100, 400);
    EXPECT_FALSE(chrome.drawer.font_list_open);
}

TEST_F(DrawerPress, OutlineRowsMoveTheCaretToTheirHeadingAndTabsSwitch) {
    update();
    press(region_where([](const DrawerAction& a) {
        return std::holds_alternative<A::ShowTab>(a) && std::get<A::ShowTab>(a).tab == DrawerTab::Outline;
    }));
    EXPECT_EQ(chrome.drawer.tab, DrawerTab::Outline);
    update();
    // Heading indexes count headings, not blocks: index 2 is "Three", the third heading.
    const UiResponse jump = press(region_where([](const DrawerAction& a) {
        return std::holds_alternative<A::JumpToHeading>(a) && std::get<A::JumpToHeading>(a).index == 2;
    }));
    auto* edit = only<UiAction::Edit>(jump);
    ASSERT_NE(edit, nullptr);
    const auto* set = std::get_if<EditCommand::SetSelection>(&edit->edit.value);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->selection.is_collapsed());
    // Paragraphs sit between the headings, so the third heading is block 4: One, text, Two, text,
    // Three.
    EXPECT_EQ(set->selection.focus.block, engine.document().blocks()[4].id);
    EXPECT_EQ(set->selection.focus.offset, 0u);
    // A stale index moves nothing.
    EXPECT_TRUE(drawer_effect_actions(perform_drawer_action(chrome.drawer, engine.document(), A::JumpToHeading{7}))
                    .empty());
}

TEST_F(DrawerPress, TheScrimClosesTheDrawer) {
    width = 500;
    update();
    // At 500 points wide the drawer begins at x 236, so x 20 lands on the scrim beside it. The
    // press is taken and does not reach the document.
    const UiResponse r = press(20, 300);
    EXPECT_TRUE(r.taken);
    EXPECT_FALSE(chrome.drawer.open);
}

// paint_count rises only when what the drawer shows has changed, however often the chrome is
// updated.
TEST_F(DrawerPress, AnUnchangedViewPaintsNothingNewAndAChangedStatisticRepaintsOnce) {
    update();
    const std::uint64_t painted = chrome.drawer.paint_count;
    ASSERT_GE(painted, 1u);
    chrome.bump();
    update();
    update();
    EXPECT_EQ(chrome.drawer.paint_count, painted);

    engine.dispatch(EditCommand::InsertText{"extra "});
    // Shows the drawer the edited document at the current time. The statistics are not refreshed
    // on each edit: the call 400 ms later is the one that must report them due.
    drawer_refresh_due(chrome.drawer, clock.now(), engine.document());
    clock.advance(400ms);
    ASSERT_TRUE(drawer_refresh_due(chrome.drawer, clock.now(), engine.document()));
    chrome.bump();
    update();
    // One more paint for the new statistics, and the update after it adds none.
    EXPECT_EQ(chrome.drawer.paint_count, painted + 1);
    chrome.bump();
    update();
    EXPECT_EQ(chrome.drawer.paint_count, painted + 1);
}

}  // namespace
}  // namespace morv::ui
