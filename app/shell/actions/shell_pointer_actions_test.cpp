// The interface's actions as the shell carries them out: edits and tab switches at once, the
// view's settings with one queued preference change each, requests left for the window-action
// step, and the cache status text.
#include <gtest/gtest.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/tabs.hpp"

namespace morv {
namespace {

using testing::ShellTest;
using ui::UiAction;
using ui::UiResponse;

TEST(ShellPointerActions, CacheStatusText) {
    struct Case {
        std::uint64_t files, bytes;
        const char* text;
    };
    // The unit is picked from the byte count before rounding: 999'999 is still below the MB limit,
    // so 999.999 rounds up to "1000.0 kB". The noun is singular for 1 and plural for 0.
    const Case cases[] = {
        {1, 999, "1 file · 999 B"},
        {2, 1500, "2 files · 1.5 kB"},
        {3, 999'999, "3 files · 1000.0 kB"},
        {0, 1'000'000, "0 files · 1.0 MB"},
    };
    for (const auto& c : cases) {
        // A fresh status has no text yet, so the first call must build it and return true; the
        // second call sees the same numbers and returns false.
        CacheStatusText status;
        EXPECT_TRUE(format_cache_status(status, c.files, c.bytes));
        EXPECT_EQ(status.text, c.text);
        EXPECT_FALSE(format_cache_status(status, c.files, c.bytes));  // unchanged
    }
}

class ShellActions : public ShellTest {
protected:
    // Runs the shell on one file and hands the body the first window once launched. The callback
    // captures by reference, which holds because run is called before this function returns. The
    // exit request after the body lets run come back, and its result must be 0.
    void with_window(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        auto p = file("a.md", markdown);
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            body(app, loop, app.windows.begin()->second);
            loop.exit();
        };
        EXPECT_EQ(run({p}), 0);
    }
    // Wraps a single action as the response that execute_ui_action takes.
    static UiResponse one(UiAction action) { return UiResponse::taken_with({std::move(action)}); }
    // The preference changes the window posted, oldest first.
    static std::vector<ui::SettingChange> settings(const EditorWindow& w) {
        std::vector<ui::SettingChange> out;
        for (const ShellAction& a : w.actions.pending())
            if (const auto* s = a.as<ShellAction::ChangeSetting>())
                out.push_back(s->change);
        return out;
    }
};

// The second 150 finds the zoom already at 1.5 and queues nothing. Going to 100 and then to 200
// queues twice more, the last one clamped.
TEST_F(ShellActions, FontScaleQueuesOneChangeAndClamps) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        execute_ui_action(app, w, one(UiAction{UiAction::SetFontScale{150}}), loop.now());
        execute_ui_action(app, w, one(UiAction{UiAction::SetFontScale{150}}), loop.now());
        ASSERT_EQ(settings(w).size(), 1u);
        EXPECT_EQ(settings(w)[0], ui::SettingChange::of(ui::SettingChange::Kind::FontScale, 150));
        execute_ui_action(app, w, one(UiAction{UiAction::SetFontScale{100}}), loop.now());
        execute_ui_action(app, w, one(UiAction{UiAction::SetFontScale{200}}), loop.now());
        EXPECT_FLOAT_EQ(w.active().view().zoom(), 1.5f);
        // The queued value is the clamped 150, not the requested 200, so the preference agrees
        // with the zoom on screen.
        EXPECT_EQ(settings(w).back(), ui::SettingChange::of(ui::SettingChange::Kind::FontScale, 150));
    });
}

TEST_F(ShellActions, EditsTabsAndRequests) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The edit is applied during the call, so the document can be read straight afterwards.
        execute_ui_action(app, w, one(UiAction{UiAction::Edit{EditCommand::InsertText{"new "}}}), loop.now());
        EXPECT_EQ(serialize_markdown(w.active().engine().document()), "new text\n");
        append_tab(w, EditorTab::create(Document::from_kinds(false, {})), loop.now());
        execute_ui_action(app, w, one(UiAction{UiAction::SwitchTab{0}}), loop.now());
        EXPECT_EQ(w.tabs.active_index(), 0u);
        execute_ui_action(app, w, one(UiAction{UiAction::SwitchTab{7}}), loop.now());  // stale: ignored
        EXPECT_EQ(w.tabs.active_index(), 0u);
        // Closing is just posted: the checks read the request waiting in the window's queue and
        // the tab index it carries.
        execute_ui_action(app, w, one(UiAction{UiAction::CloseTabAt{1}}), loop.now());
        ASSERT_TRUE(w.actions.last<ShellAction::Tabs>());
        // std::get throws if the request holds another window action, so this line checks the kind
        // as well as the index.
        EXPECT_EQ(std::get<WindowAction::Close>(w.actions.last<ShellAction::Tabs>()->action.value).tab, 1u);
        execute_ui_action(app, w, one(UiAction{UiAction::LearnWord{"Morv"}}), loop.now());
        ASSERT_TRUE(w.actions.last<ShellAction::Spelling>());
        // LearnWord and IgnoreWord post the same Spelling request and differ in this flag.
        EXPECT_TRUE(w.actions.last<ShellAction::Spelling>()->learn);
        execute_ui_action(app, w, one(UiAction{UiAction::UseCustomTheme{"mine"}}), loop.now());
        ASSERT_TRUE(w.actions.last<ShellAction::Themes>());
        EXPECT_EQ(w.actions.last<ShellAction::Themes>()->id, "mine");
        // An empty response still asks for one redraw.
        w.redraw_answered();
        // With no actions the loop body is skipped, but the redraw request comes after the loop.
        // The earlier redraw_answered call clears what the previous actions asked for, so the flag
        // seen next comes from this response.
        execute_ui_action(app, w, UiResponse::none(), loop.now());
        EXPECT_TRUE(w.redraw_requested());
    });
}

// One tab is open throughout, so the strip depends on the setting alone: value 1 shows it with a
// single item, value 0 hides it again.
TEST_F(ShellActions, WindowBehaviourShowsTheTabStrip) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        using K = ui::SettingChange::Kind;
        execute_ui_action(app, w, one(UiAction{UiAction::ApplySetting{ui::SettingChange::of(K::WindowBehavior, 1)}}),
                          loop.now());
        EXPECT_TRUE(w.always_show_tabs());
        EXPECT_TRUE(w.chrome->tab_strip_shown());
        ASSERT_EQ(w.chrome->tabs().size(), 1u);
        EXPECT_EQ(w.chrome->tabs()[0].name, "a.md");
        execute_ui_action(app, w, one(UiAction{UiAction::ApplySetting{ui::SettingChange::of(K::WindowBehavior, 0)}}),
                          loop.now());
        EXPECT_FALSE(w.chrome->tab_strip_shown());
        // ApplySetting queues a change on every call, here one for showing the strip and one for
        // hiding it.
        EXPECT_EQ(settings(w).size(), 2u);
    });
}

}  // namespace
}  // namespace morv
