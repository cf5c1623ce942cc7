// Application commands on the headless back end: new tabs and windows by the window-behaviour
// preference, recent documents that are out of range or gone, merging windows, quitting with
// unsaved documents, reopening, and commands that arrive when they can do nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/shell/actions/app_commands.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/documents/files.hpp"

namespace morv {
namespace {

using dialogs::ScriptedAnswer;
using Step = std::function<void(EditorApp&, window::EventLoop&)>;

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// can't be opened reads as an empty string, not as an error.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests hand their work over as steps, which the loop runs through hooks in env. A failed ASSERT
// inside a step returns from that lambda alone, so done() at the end of each step is what proves
// it ran through.
class ShellAppCommands : public testing::ShellTest {
protected:
    // Runs the steps one per loop cycle, the first after the launch work; the run ends after
    // the last unless a step ended it.
    int run_steps(std::vector<std::string> args, std::vector<Step> steps) {
        // Both hooks hold their own copy of the steps but share this counter by reference, so a
        // step run by one is not repeated by the other. It lives on this frame, which run() keeps
        // alive for the length of the run.
        std::size_t next = 0;
        auto step = [&, steps](EditorApp& app, window::EventLoop& loop) {
            // A step may end the loop itself; the steps after it must then not run if a hook is
            // called again.
            if (loop.exiting())
                return;
            // The index moves on before the step is called, so a step that returns early is not
            // run again. With two steps, the launch hook runs step 0 and asks for another cycle,
            // the next cycle runs step 1, and next == 2 ends the loop.
            if (next < steps.size())
                steps[next++](app, loop);
            if (next == steps.size() && !loop.exiting())
                loop.exit();
            else  // the next cycle comes at once, whether or not anything is pending
                loop.set_control_flow(window::ControlFlow::wait_until(loop.now()));
        };
        env.on_launched = step;
        env.on_about_to_wait = step;
        return run(std::move(args));
    }
    // Call expect_steps() first: the expected count starts at 0, so a finished step would
    // otherwise fail the comparison. Both checks end or fail inside this helper, and the test body
    // goes on after it, so checks after run_ok() still run.
    void run_ok(std::vector<std::string> args, std::vector<Step> steps) {
        ASSERT_EQ(run_steps(std::move(args), std::move(steps)), 0) << err.text();
        EXPECT_EQ(done_, steps_expected_) << "every step ran";
    }
    // Counts a step as done; the test states how many it expects.
    void done() { ++done_; }
    void expect_steps(int n) { steps_expected_ = n; }

    // ASSERT_TRUE needs a function returning void, and a failure leaves this helper only; the
    // calling step carries on with the old behaviour.
    static void set_behavior(EditorApp& app, WindowBehavior behavior) {
        ASSERT_TRUE(app.preferences);
        app.preferences->window_behavior = behavior;
    }
    // Sums over the window map and not window_order, so tabs are counted wherever their window
    // stands in the order.
    static std::size_t tab_count(EditorApp& app) {
        std::size_t n = 0;
        for (auto& [_, w] : app.windows)
            n += w.tabs.size();
        return n;
    }
    // Two windows of two tabs each and one of one, in window order, each tab named by its text.
    static void add_window(EditorApp& app, window::EventLoop& loop, std::vector<std::string> texts) {
        // texts must hold at least one entry, since the first becomes the window's own document
        // and the rest are appended as tabs. {"b1", "b2"} gives one window with the documents
        // "b1\n" and "b2\n", the last one active.
        auto id = open_new_window(app, loop, parse_markdown(texts[0] + "\n"), std::nullopt);
        ASSERT_TRUE(id) << id.error().text;
        for (std::size_t i = 1; i < texts.size(); ++i)
            append_tab(*app.find(*id), EditorTab::create(parse_markdown(texts[i] + "\n")), loop.now());
    }
    // Texts come back serialised, so each ends in the newline that add_window() put there: "b1" is
    // compared as "b1\n".
    static std::vector<std::string> tab_texts(EditorWindow& w) {
        std::vector<std::string> out;
        for (auto& tab : w.tabs)
            out.push_back(serialize_markdown(tab.engine().document()));
        return out;
    }

    int done_ = 0;
    int steps_expected_ = 0;
};

TEST_F(ShellAppCommands, NewTabIsATabOfTheCurrentWindowWhateverTheBehaviour) {
    expect_steps(1);
    const std::string a = file("a.md", "# A\n");
    run_ok({a}, {[&](EditorApp& app, window::EventLoop& loop) {
               // Separate windows come first because that is the preference under which a new tab
               // could most easily turn into a window.
               set_behavior(app, WindowBehavior::SeparateWindows);
               const WindowId first = app.window_order.front();
               handle_app_command(app, loop, first, CommandKind::NewTab);
               EXPECT_EQ(app.windows.size(), 1u) << "separate windows and one tab: still a tab";
               ASSERT_EQ(app.find(first)->tabs.size(), 2u);
               EXPECT_EQ(app.find(first)->tabs.active_index(), 1u) << "the new tab is shown";
               EXPECT_EQ(app.find(first)->window.title(), "Morv — Untitled");

               set_behavior(app, WindowBehavior::TabsInOneWindow);
               handle_app_command(app, loop, first, CommandKind::NewTab);
               EXPECT_EQ(app.windows.size(), 1u);
               EXPECT_EQ(app.find(first)->tabs.size(), 3u) << "tabs in one window: a tab";

               handle_app_command(app, loop, first, CommandKind::NewDocument);
               EXPECT_EQ(app.windows.size(), 2u) << "New Window is the way to another window";

               // NewDocument has just made the count 2, so a third window can only come from this
               // command.
               handle_app_command(app, loop, std::nullopt, CommandKind::NewTab);
               EXPECT_EQ(app.windows.size(), 3u) << "no window: New Tab is New Window";
               done();
           }});
}

TEST_F(ShellAppCommands, RecentEntriesBeyondTheListOrGoneChangeNothingElse) {
    expect_steps(2);
    const std::string a = file("a.md", "# A\n");
    const std::string b = file("b.md", "# B\n");
    const std::string gone = file("gone.md", "# Gone\n");
    run_ok({a},
           {[&](EditorApp& app, window::EventLoop& loop) {
                // A list of the test's own, saved in the test directory, so its entries and their
                // order are known.
                app.recent = RecentDocuments(dir_ / "recent.conf");
                // The latest document goes to the front: after these two calls index 0 is b.md and
                // index 1 is gone.md.
                ASSERT_TRUE(update_recent_documents(*app.recent, gone));
                ASSERT_TRUE(update_recent_documents(*app.recent, b));
                // The list was changed directly, not by a command, so the menu is brought up to
                // date by hand before the commands run.
                rebuild_recent_menu(app);
                const WindowId id = app.window_order.front();
                // Indexes count from 0, so with two entries 2 is the first one past the end; the
                // larger values check that distance makes no difference.
                for (std::uint64_t beyond : {2u, 3u, 9u, 1000u})
                    handle_app_command(app, loop, id, Command::open_recent(beyond));
                EXPECT_EQ(app.windows.size(), 1u);
                EXPECT_EQ(app.recent->entries().size(), 2u) << "OpenRecent(3) with two entries does nothing";

                // Removed only after the out-of-range checks, so those ran with both listed files
                // still on disk.
                std::filesystem::remove(gone);
                handle_app_command(app, loop, id, Command::open_recent(1));
                EXPECT_EQ(app.windows.size(), 1u) << "nothing opened";
                ASSERT_EQ(app.recent->entries().size(), 1u);
                EXPECT_EQ(app.recent->entries()[0], std::filesystem::path(b));
                const std::string message = "Recent document is no longer available: " + gone;
                // With a window to show it in, the message is added to the title after the
                // document's name.
                EXPECT_EQ(app.find(id)->window.title(), "Morv — a.md — " + message);
                // The submenu is found by position, second menu and fourth item, so moving either
                // in the menu bar breaks this lookup.
                const auto submenu =
                    app.menus->shown(id)[1].children[3].children;  // File ▸ Open Recent
                ASSERT_GE(submenu.size(), 1u);
                EXPECT_EQ(submenu[0].entry.label, "b.md");
                EXPECT_EQ(submenu[1].entry.kind, menu::Entry::Kind::Separator) << "the gone entry left the menu";
                // Compares the file with the list in memory, which shows that dropping an entry
                // also writes the list out.
                EXPECT_EQ(read_text((dir_ / "recent.conf").string()),
                          serialize_recent_documents(app.recent->entries()))
                    << "the shorter list was saved";

                // Without a window the message is an alert.
                ASSERT_TRUE(update_recent_documents(*app.recent, a));
                // a.md was just added and so stands at index 0, ahead of b.md. Its window is still
                // open, but the command below is given no window.
                std::filesystem::remove(a);
                handle_app_command(app, loop, std::nullopt, Command::open_recent(0));
                done();
            },
            [&](EditorApp& app, window::EventLoop&) {
                // Exactly one dialog over the whole run: the message about gone.md went to a
                // window title and raised none.
                ASSERT_EQ(env.dialog_script->shown().size(), 1u);
                const auto& alert = std::get<dialogs::Alert>(env.dialog_script->shown()[0].dialog);
                EXPECT_EQ(alert.message, "Recent document is no longer available: " + a);
                // The alert's text is also written to the error stream, with the program's prefix
                // and a line end.
                EXPECT_NE(err.text().find("morv: Recent document is no longer available: " + a + "\n"),
                          std::string::npos);
                // The list held a.md and b.md; opening the missing a.md dropped it and left b.md.
                EXPECT_EQ(app.recent->entries().size(), 1u);
                done();
            }});
}

TEST_F(ShellAppCommands, ARecentEntryThatExistsOpens) {
    expect_steps(1);
    const std::string a = file("a.md", "# A\n");
    const std::string b = file("b.md", "# B\n");
    run_ok({a}, {[&](EditorApp& app, window::EventLoop& loop) {
               app.recent = RecentDocuments(dir_ / "recent.conf");
               // The only entry, so index 0 is b.md. No window behaviour is set here, so the
               // second window expected below rests on the preference the run starts with.
               ASSERT_TRUE(update_recent_documents(*app.recent, b));
               handle_app_command(app, loop, app.window_order.front(), Command::open_recent(0));
               ASSERT_EQ(app.windows.size(), 2u);
               EXPECT_EQ(app.find(app.window_order.back())->window.title(), "Morv — b.md");
               done();
           }});
}

TEST_F(ShellAppCommands, MergeAllWindowsGathersEveryTabIntoTheTargetInOrder) {
    expect_steps(1);
    const std::string a = file("a.md", "# A\n");
    run_ok({a}, {[&](EditorApp& app, window::EventLoop& loop) {
               const WindowId first = app.window_order.front();
               // The windows become {# A, a2}, {b1, b2} and {c1, c2}, in that order.
               append_tab(*app.find(first), EditorTab::create(parse_markdown("a2\n")), loop.now());
               add_window(app, loop, {"b1", "b2"});
               add_window(app, loop, {"c1", "c2"});
               ASSERT_EQ(app.windows.size(), 3u);
               // The middle window is the target so that "target first" and "window order" give
               // different results; with the first window as target they would be the same.
               const WindowId target = app.window_order[1];

               set_behavior(app, WindowBehavior::SeparateWindows);
               handle_app_command(app, loop, target, CommandKind::MergeAllWindows);
               EXPECT_EQ(app.windows.size(), 3u) << "separate windows: nothing merges";

               set_behavior(app, WindowBehavior::TabsInOneWindow);
               handle_app_command(app, loop, target, CommandKind::MergeAllWindows);
               ASSERT_EQ(app.windows.size(), 1u);
               EXPECT_EQ(app.window_order, std::vector<WindowId>{target});
               EditorWindow& w = *app.find(target);
               EXPECT_EQ(tab_texts(w), (std::vector<std::string>{"b1\n", "b2\n", "# A\n", "a2\n", "c1\n", "c2\n"}))
                   << "the target's own tabs first, then the others in window order";
               // b2 was appended last and so was active at index 1. The gathered tabs go behind
               // the target's own, which leaves that index pointing at the same tab.
               EXPECT_EQ(w.tabs.active_index(), 1u) << "the target keeps its active tab";
               EXPECT_EQ(app.active_window(), target);
               EXPECT_EQ(tab_count(app), 6u);
               handle_app_command(app, loop, target, CommandKind::MergeAllWindows);
               EXPECT_EQ(app.find(target)->tabs.size(), 6u) << "one window: nothing to merge";
               done();
           }});
}

// Three dirty documents with files, two in the first window and one in the second.
class ShellAppQuit : public ShellAppCommands {
protected:
    // Leaves one.md and two.md in the first window and three.md in the second, all edited but not
    // saved. The test must have been started with one.md, or the first window holds something
    // else.
    void make_dirty(EditorApp& app, window::EventLoop& loop) {
        const WindowId first = app.window_order.front();
        EditorTab second = EditorTab::create(parse_markdown("two\n"));
        // The tab gets a path but nothing is written there, so a later check that two.md exists
        // tells whether it was saved.
        second.bind_file(path("two.md"), std::nullopt);
        append_tab(*app.find(first), std::move(second), loop.now());
        // Appending showed the second tab. Going back to the first lets a test see that the quit
        // itself brings two.md to the front.
        switch_tab(*app.find(first), 0, loop.now());
        auto other = open_path(app, loop, three, false, std::nullopt);
        ASSERT_TRUE(other) << other.error().text;
        // The tests need three.md in a window of its own, because they check the order of
        // questions across windows.
        ASSERT_EQ(app.windows.size(), 2u);
        for (auto id : app.window_order)
            for (auto& tab : app.find(id)->tabs)
                tab.engine().dispatch(EditCommand::InsertText{"more "});
    }
    // Lists the first line of each alert in the order shown and skips other kinds of dialog. A
    // message without a newline is taken whole, as find() then gives npos.
    std::vector<std::string> asked() {
        std::vector<std::string> names;
        for (const auto& shown : env.dialog_script->shown())
            if (auto* alert = std::get_if<dialogs::Alert>(&shown.dialog))
                names.push_back(alert->message.substr(0, alert->message.find('\n')));
        return names;
    }
    // Takes the wording from the same function as the application and cuts it as asked() does, so
    // a reworded question doesn't break the tests.
    static std::string question(std::string_view name) {
        std::string text = unsaved_changes_text(name);
        return text.substr(0, text.find('\n'));
    }

    void SetUp() override {
        ShellAppCommands::SetUp();
        // A quit that Hot Exit does not cover.
        Preferences preferences;
        preferences.hot_exit = false;
        // Must be in place before the run starts, which is why it is set here and not in a step.
        env.headless_preferences = preferences;
        one = file("one.md", "one\n");
        three = file("three.md", "three\n");
    }

    std::string one, three;
};

TEST_F(ShellAppQuit, AsksAboutEveryUnsavedDocumentInOrderThenQuits) {
    expect_steps(1);
    for (int i = 0; i < 3; ++i)
        env.dialog_script->push(ScriptedAnswer::button(0));  // Close without Saving
    // Read inside the step, right after the command: run_steps() ends the loop itself after the
    // last step, so a later look would be true whether or not the quit worked.
    bool quit = false;
    run_ok({one}, {[&](EditorApp& app, window::EventLoop& loop) {
               make_dirty(app, loop);
               handle_app_command(app, loop, app.window_order.front(), CommandKind::Quit);
               quit = loop.exiting();
               done();
           }});
    EXPECT_TRUE(quit);
    // Window order first, then tab order within each window.
    EXPECT_EQ(asked(), (std::vector<std::string>{question("one.md"), question("two.md"), question("three.md")}));
    EXPECT_EQ(read_text(one), "one\n") << "Close without Saving writes nothing";
}

TEST_F(ShellAppQuit, CancelOnTheSecondQuestionStopsTheQuitAfterTheFirstSave) {
    expect_steps(2);
    // Answers are used in the order pushed. Only two are given for three documents, because the
    // cancel must keep the third question from being asked.
    env.dialog_script->push(ScriptedAnswer::button(2));  // Save
    env.dialog_script->push(ScriptedAnswer::button(1));  // Cancel
    run_ok({one}, {[&](EditorApp& app, window::EventLoop& loop) {
                       make_dirty(app, loop);
                       // No window is named, yet the questions still start with the first document
                       // of the first window.
                       handle_app_command(app, loop, std::nullopt, CommandKind::Quit);
                       EXPECT_FALSE(loop.exiting()) << "the quit stopped";
                       done();
                   },
                   [&](EditorApp& app, window::EventLoop&) {
                       EXPECT_EQ(app.windows.size(), 2u);
                       EXPECT_EQ(tab_count(app), 3u) << "every document is still open";
                       const WindowId first = app.window_order.front();
                       EXPECT_EQ(app.find(first)->tabs.active_index(), 1u) << "the tab asked about is shown";
                       // Saving one.md cleared its dirty state even though the quit was then
                       // cancelled; two.md keeps its edit.
                       EXPECT_FALSE(app.find(first)->tabs[0].engine().is_dirty());
                       EXPECT_TRUE(app.find(first)->tabs[1].engine().is_dirty());
                       done();
                   }});
    EXPECT_EQ(asked(), (std::vector<std::string>{question("one.md"), question("two.md")}));
    // The inserted "more " stands before the old text, so "one\n" was saved as "more one\n".
    EXPECT_EQ(read_text(one), "more one\n") << "the first answer's save was done";
    EXPECT_FALSE(std::filesystem::exists(path("two.md")));
    EXPECT_EQ(read_text(three), "three\n");
}

TEST_F(ShellAppCommands, ReopenRestoresTheActiveWindowOnlyWhenEveryWindowIsMinimised) {
    expect_steps(3);
    const std::string a = file("a.md", "# A\n");
    run_ok({a}, {[&](EditorApp& app, window::EventLoop& loop) {
                     add_window(app, loop, {"b"});
                     const WindowId first = app.window_order.front(), second = app.window_order.back();
                     app.find(first)->window.set_minimized(true);
                     reopen_application(app, loop);
                     // The second window is still visible at this point, so the call must leave
                     // the first one minimised.
                     EXPECT_TRUE(app.find(first)->window.minimized()) << "one window is visible: nothing";
                     app.find(second)->window.set_minimized(true);
                     // Makes the first window the active one. It is not the last in the order, so
                     // the next step can tell the two choices apart.
                     bump_window_mru(app, first);
                     (void)app.proxy.post(AppEvent{AppEvent::ReopenApplication{}});
                     done();
                 },
                 [&](EditorApp& app, window::EventLoop& loop) {
                     // The posted event was handled between the two steps, so this step looks at
                     // its result.
                     const WindowId first = app.window_order.front(), second = app.window_order.back();
                     EXPECT_FALSE(app.find(first)->window.minimized()) << "the active window comes back";
                     EXPECT_TRUE(app.find(second)->window.minimized());
                     // The active window gone: the last of the window order.
                     app.find(first)->window.set_minimized(true);
                     // An id that belongs to no window. Both windows are minimised again here,
                     // which reopening needs before it restores one, and the choice falls to the
                     // last in the order.
                     app.set_active_window(WindowId{999});
                     reopen_application(app, loop);
                     EXPECT_FALSE(app.find(second)->window.minimized());
                     done();
                 },
                 [&](EditorApp& app, window::EventLoop& loop) {
                     // No window at all: a new document window.
                     for (auto id : std::vector<WindowId>(app.window_order)) {
                         // The handle is copied out first, because erase() destroys the entry that
                         // holds it and close() still needs it. The loop walks a copy of the
                         // order.
                         window::Window os = app.find(id)->window;
                         app.windows.erase(id);
                         os.close();
                     }
                     // The window map, the order and the active window are separate state, so each
                     // is emptied by hand before reopening.
                     app.window_order.clear();
                     app.set_active_window(std::nullopt);
                     reopen_application(app, loop);
                     EXPECT_EQ(app.windows.size(), 1u);
                     done();
                 }});
}

TEST_F(ShellAppCommands, CommandsWithNothingToActOnAndAfterTheLoopEndedAreDropped) {
    expect_steps(1);
    const std::string a = file("a.md", "# A\n");
    run_ok({a}, {[&](EditorApp& app, window::EventLoop& loop) {
               const WindowId id = app.window_order.front();
               // With a single tab there is nothing to split off, so the window count must stay at
               // 1.
               handle_app_command(app, loop, id, CommandKind::MoveTabToNewWindow);  // one tab
               handle_app_command(app, loop, WindowId{4242}, CommandKind::CloseTab);  // a window that is gone
               handle_app_command(app, loop, std::nullopt, CommandKind::CloseWindow);
               handle_app_command(app, loop, id, CommandKind::Bold);  // not an application command
               handle_app_command(app, loop, id, CommandKind::ClearRecentFiles);  // no recent list
               handle_app_command(app, loop, id, CommandKind::Settings);
               EXPECT_EQ(app.windows.size(), 1u);
               EXPECT_EQ(app.find(id)->tabs.size(), 1u);
               // Ended by the step itself, so the next two commands, which would otherwise add a
               // window and a tab, arrive while the loop is exiting.
               loop.exit();
               handle_app_command(app, loop, id, CommandKind::NewDocument);
               handle_app_command(app, loop, id, CommandKind::NewTab);
               EXPECT_EQ(app.windows.size(), 1u) << "nothing runs once the loop is ending";
               EXPECT_EQ(app.find(id)->tabs.size(), 1u);
               done();
           }});
    // Covers the whole run: none of the commands above raised a dialog.
    EXPECT_TRUE(env.dialog_script->shown().empty());
}

TEST_F(ShellAppCommands, MoveTabToNewWindowTakesTheActiveTab) {
    expect_steps(1);
    const std::string a = file("a.md", "# A\n");
    run_ok({a}, {[&](EditorApp& app, window::EventLoop& loop) {
               const WindowId id = app.window_order.front();
               // Appending makes the new tab active, so "moved" is the one to go and "# A" stays
               // behind.
               append_tab(*app.find(id), EditorTab::create(parse_markdown("moved\n")), loop.now());
               handle_app_command(app, loop, id, CommandKind::MoveTabToNewWindow);
               ASSERT_EQ(app.windows.size(), 2u);
               EXPECT_EQ(tab_texts(*app.find(id)), std::vector<std::string>{"# A\n"});
               // The new window is added at the end of the order and holds the moved tab alone,
               // with no untitled document beside it.
               EXPECT_EQ(tab_texts(*app.find(app.window_order.back())), std::vector<std::string>{"moved\n"});
               done();
           }});
}

}  // namespace
}  // namespace morv
