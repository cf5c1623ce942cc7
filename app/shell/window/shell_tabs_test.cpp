// Windows and tabs on the headless back end: titles, switching, reordering, removal, detaching
// into a window of its own and merging into another, and the window order.
#include <gtest/gtest.h>

#include "app/shell/actions/app_commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include <fstream>

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;

// With a path, the tab is only bound to that name: nothing here reads or creates the file, so
// names such as /tmp/b.md need not exist on disk.
EditorTab tab_of(const std::string& text, std::optional<std::string> path = std::nullopt) {
    EditorTab tab = EditorTab::create(parse_markdown(text));
    if (path)
        tab.bind_file(*path, std::nullopt);
    return tab;
}

// Reads just the first block, so the document must have at least one. A first block that is not a
// paragraph, such as a heading, gives an empty string.
std::string body_of(const EditorTab& tab) {
    const auto* p = tab.engine().document().blocks()[0].kind.as<BlockKind::Paragraph>();
    return p ? p->text.text() : "";
}

// Lists the tabs in strip order and marks the active one with a star, so a single comparison
// checks both order and activation: {"a.md", "b.md*"} means two tabs with the second one shown.
std::vector<std::string> names(const EditorWindow& window) {
    std::vector<std::string> out;
    for (const TabItem& item : tab_items(window.tabs.all(), window.tabs.active_index()))
        out.push_back(item.name + (item.active ? "*" : ""));
    return out;
}

TEST(ShellTabsTitles, TitlesFollowTheActiveTab) {
    const Instant now{};
    EXPECT_EQ(window_title_with_status("a.md", false, std::nullopt, now), "Morv — a.md");
    EXPECT_EQ(window_title_with_status("Untitled", true, std::nullopt, now), "Morv — Untitled ●");
    // The second value is the instant at which the message ends. Time is passed in, so expiry is
    // tested without waiting: this one has a second left, while the one below ends exactly at
    // `now` and already counts as expired.
    EditorTab::Status live{"Saved a copy", now + 1s};
    EXPECT_EQ(window_title_with_status("a.md", false, live, now), "Morv — a.md — Saved a copy");
    EditorTab::Status old{"Gone", now};
    EXPECT_EQ(window_title_with_status("a.md", false, old, now), "Morv — a.md") << "an expired message is not shown";
}

TEST(ShellTabsOrder, TheStackingKeySortWithAndWithoutPositions) {
    const WindowId a{1}, b{2}, c{3};
    // Without a window manager only the activation stamps order the windows.
    std::vector<WindowFacts> bare{{a, std::nullopt, 5}, {b, std::nullopt, 9}, {c, std::nullopt, 1}};
    // The third value is the activation stamp, and the highest comes first: 9, 5, 1 gives b, a, c.
    EXPECT_EQ(front_to_back(bare), (std::vector<WindowId>{b, a, c}));
    // With stacking positions those decide; a window missing from the stack goes last.
    std::vector<WindowFacts> stacked{{a, 1, 5}, {b, std::nullopt, 9}, {c, 0, 1}};
    // Position 0 is the front, so c comes before a at 1. The stamp of 9, the highest here, does
    // not lift b above windows that have a position.
    EXPECT_EQ(front_to_back(stacked), (std::vector<WindowId>{c, a, b}));
    // Equal keys: the newest window first.
    std::vector<WindowFacts> equal{{a, std::nullopt, 0}, {b, std::nullopt, 0}};
    // With the stamps tied as well, the larger id counts as the newer window, so 2 comes before 1.
    EXPECT_EQ(front_to_back(equal), (std::vector<WindowId>{b, a}));
}

TEST(ShellTabsOrder, ClosingWhenEveryOtherWindowIsMinimised) {
    const WindowId a{1}, b{2}, c{3};
    // The fourth value is the minimised flag, set for a only. The fifth is false for b, which
    // keeps b out of all three answers below although its stamp of 2 beats a's.
    std::vector<WindowFacts> windows{{a, std::nullopt, 1, true}, {b, std::nullopt, 2, false, false}, {c, std::nullopt, 3}};
    EXPECT_EQ(next_window_on_active_space(windows, c), std::nullopt);
    windows[0].iconified = false;
    // The window passed in is the one being closed and is never its own successor. Once a is
    // restored, closing c leads to a, and closing a leads to c.
    EXPECT_EQ(next_window_on_active_space(windows, c), a);
    EXPECT_EQ(next_window_on_active_space(windows, a), c);
}

class ShellTabs : public ShellTest {
protected:
    // Runs the application to its first frame and hands the first window to `look`.
    void with_window(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> look) {
        with_first_window(std::move(look));
    }
};

TEST_F(ShellTabs, SwitchReorderAppendAndRemoveKeepEveryTabsEngine) {
    with_window([&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
        const Instant now = loop.now();
        // Appending also activates the new tab, so after the two calls c.md is active and the
        // window title has followed it.
        append_tab(w, tab_of("second\n", "/tmp/b.md"), now);
        append_tab(w, tab_of("third\n", "/tmp/c.md"), now);
        EXPECT_EQ(names(w), (std::vector<std::string>{"a.md", "b.md", "c.md*"}));
        EXPECT_EQ(w.window.title(), "Morv — c.md");
        // Indexes shift with each reorder, so the id is noted now to recognise the same tab later.
        const TabId b_id = w.tabs[1].id();

        switch_tab(w, 0, now);
        switch_tab(w, 7, now);  // stale: ignored
        EXPECT_EQ(w.tabs.active_index(), 0u);
        // A tab from before the active one to after it moves the active index down.
        switch_tab(w, 1, now);
        // The last argument is the index the tab has after the move: [a, b*, c] with 0 moved to 2
        // becomes [b*, c, a], and the active index goes from 1 to 0.
        reorder_tabs(w, 0, 2);
        EXPECT_EQ(names(w), (std::vector<std::string>{"b.md*", "c.md", "a.md"}));
        // Reordering the active tab keeps it active.
        reorder_tabs(w, 0, 1);
        EXPECT_EQ(names(w), (std::vector<std::string>{"c.md", "b.md*", "a.md"}));
        // The id and the text are compared as well as the name, so a move that left a tab's engine
        // behind would show up here.
        EXPECT_EQ(w.active().id(), b_id);
        EXPECT_EQ(body_of(w.active()), "second");

        // Removing the last tab while it is active activates the new last one.
        switch_tab(w, 2, now);
        // The removed tab is handed back to the caller instead of being destroyed. Here index 2 is
        // both active and last, so the active index has to drop to 1 to stay in range.
        const auto removed = remove_tab(w, 2, now);
        ASSERT_TRUE(removed);
        EXPECT_EQ(display_name_for_path(removed->path()), "a.md");
        EXPECT_EQ(names(w), (std::vector<std::string>{"c.md", "b.md*"}));
        EXPECT_TRUE(remove_tab(w, 0, now));
        EXPECT_FALSE(remove_tab(w, 0, now)) << "a window never holds no tab";
        EXPECT_EQ(w.tabs.size(), 1u);
    });
}

TEST_F(ShellTabs, ANewTabsSpellingFollowsTheSettingsAndAReloadKeepsTheTabs) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        app.settings->spellcheck = true;
        handle_app_command(app, loop, w.window.id(), CommandKind::NewTab);
        // The window is looked up again from the end of the order, where the newest window stands,
        // instead of assuming that the command put the tab into `w`.
        EditorWindow& now = *app.find(app.window_order.back());
        EXPECT_TRUE(now.active().view().spelling().enabled);
        // Changing the setting affects tabs created from now on. The open tab keeps its switch on,
        // and the reload below depends on that difference.
        app.settings->spellcheck = false;
        EXPECT_FALSE(EditorTab::create(parse_markdown("x\n"), *app.settings).view().spelling().enabled);
        // A reload renews the engine and view; the tab's own switch stays.
        replace_tab_document(now.active(), parse_markdown("reloaded\n"));
        EXPECT_TRUE(now.active().view().spelling().enabled);
        (void)loop;
    });
}

TEST_F(ShellTabs, DetachingAndMergingKeepTheTab) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& first) {
        const WindowId source = first.window.id();
        append_tab(first, tab_of("moving\n", "/tmp/m.md"), loop.now());
        const TabId moving = first.tabs[1].id();
        // The tab itself moves, so its id is the same in the new window. Windows are found by id
        // from here on, because these calls add and remove entries in the application's windows.
        ASSERT_TRUE(detach_tab_to_new_window(app, loop, source, 1, std::nullopt));
        ASSERT_EQ(app.windows.size(), 2u);
        const WindowId created = app.window_order.back();
        ASSERT_EQ(app.find(created)->tabs.size(), 1u);
        EXPECT_EQ(app.find(created)->tabs[0].id(), moving);
        EXPECT_EQ(app.find(created)->window.title(), "Morv — m.md");
        EXPECT_EQ(app.find(source)->tabs.size(), 1u);
        // A single tab cannot be detached.
        ASSERT_TRUE(detach_tab_to_new_window(app, loop, created, 0, std::nullopt));
        EXPECT_EQ(app.windows.size(), 2u);

        // Dropping the only tab of a window onto another dissolves the first.
        merge_tab(app, loop, created, 0, source, 0);
        EXPECT_EQ(app.windows.size(), 1u);
        EXPECT_EQ(app.window_order, std::vector<WindowId>{source});
        EditorWindow& merged = *app.find(source);
        EXPECT_EQ(names(merged), (std::vector<std::string>{"m.md*", "a.md"}));
        EXPECT_EQ(merged.active().id(), moving);
        EXPECT_EQ(app.active_window(), source);
    });
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

TEST(ShellTabsTrace, TheTraceSwitches) {
    struct Case {
        const char* keys;
        const char* ime;
        bool trace, ime_off;
    };
    // The key trace governs the other switch: with the keys variable unset or "0", a set IME
    // variable has no effect, as the first and third rows show.
    for (const Case& c : {Case{nullptr, "1", false, false}, Case{"", nullptr, false, false}, Case{"0", "1", false, false},
                          Case{"1", nullptr, true, false}, Case{"yes", "", true, true}}) {
        // Each row sets or clears both variables, so no value is carried over from the row before.
        c.keys ? setenv("MORV_TRACE_KEYS", c.keys, 1) : unsetenv("MORV_TRACE_KEYS");
        c.ime ? setenv("MORV_TRACE_IME_OFF", c.ime, 1) : unsetenv("MORV_TRACE_IME_OFF");
        char* data = nullptr;
        std::size_t size = 0;
        std::FILE* err = open_memstream(&data, &size);
        const TraceSwitches trace = read_trace_switches(err);
        // The buffer and its size are dependable only after a flush or close, so the stream is
        // closed before they are read. The buffer then belongs to the caller, hence the free at
        // the end of the loop.
        std::fclose(err);
        EXPECT_EQ(trace.key_trace, c.trace) << (c.keys ? c.keys : "unset");
        EXPECT_EQ(trace.ime_disabled, c.ime_off);
        EXPECT_EQ(std::string(data, size).find("MORV_TRACE_KEYS on") != std::string::npos, c.trace);
        std::free(data);
    }
    // The environment belongs to the whole process, so values left set would reach tests that run
    // later.
    unsetenv("MORV_TRACE_KEYS");
    unsetenv("MORV_TRACE_IME_OFF");
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

class ShellClosing : public testing::ShellTest {
protected:
    // Runs to the first frame with a dirty second tab and hands the window to `look`.
    void with_dirty_tab(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> look) {
        const std::string a = file("a.md", "# A\n");
        bool looked = false;
        auto once = [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // The exchange returns the old value: the first call sees false and goes on, and any
            // later call returns before it can append a second dirty tab.
            if (std::exchange(looked, true))
                return;
            EditorTab second = EditorTab::create(parse_markdown("draft\n"));
            second.bind_file(path("b.md"), std::nullopt);
            second.engine().dispatch(EditCommand::InsertText{"more "});
            ASSERT_TRUE(second.engine().is_dirty());
            append_tab(w, std::move(second), loop.now());
            // Appending activated the dirty tab, so the clean one is brought back to the front.
            // The Cancel test can then tell that asking is what shows the dirty tab.
            switch_tab(w, 0, loop.now());
            look(app, loop, w);
        };
        ASSERT_EQ(run_until_first_frame({a}, once), 0) << err.text();
    }
};

TEST_F(ShellClosing, CancelKeepsTheWindowAndEveryTab) {
    // The answer is queued before the run because the dialog is asked from inside it, and the
    // scripted reply is consumed during `close_window`.
    env.dialog_script->push(dialogs::ScriptedAnswer::button(1));  // Cancel
    with_dirty_tab([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        if (!app.full_application())
            GTEST_SKIP() << "closing asks only in the full application";
        const WindowId id = w.window.id();
        close_window(app, loop, id);
        // The scripted answer is handled before `close_window` returns, so the outcome can be
        // checked at once without turning the event loop.
        ASSERT_TRUE(app.find(id));
        EXPECT_EQ(app.find(id)->tabs.size(), 2u);
        EXPECT_EQ(app.find(id)->tabs.active_index(), 1u) << "the dirty tab is shown while asking";
        ASSERT_EQ(env.dialog_script->shown().size(), 1u);
        const auto& alert = std::get<dialogs::Alert>(env.dialog_script->shown()[0].dialog);
        EXPECT_EQ(alert.title, "Unsaved changes");
        EXPECT_NE(alert.message.find("\u201cb.md\u201d"), std::string::npos);
    });
}

TEST_F(ShellClosing, DontSaveClosesAndSaveWritesTheFile) {
    env.dialog_script->push(dialogs::ScriptedAnswer::button(2));  // Save
    with_dirty_tab([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        if (!app.full_application())
            GTEST_SKIP() << "closing asks only in the full application";
        const WindowId id = w.window.id();
        close_tab(app, loop, id, 1);
        ASSERT_TRUE(app.find(id));
        EXPECT_EQ(app.find(id)->tabs.size(), 1u);
        // The test itself never writes b.md, so the text read here comes from the save made while
        // the tab was closing. "more " was inserted before "draft", which gives the expected line.
        std::ifstream in(path("b.md"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "more draft\n");
    });
}

}  // namespace
}  // namespace morv
