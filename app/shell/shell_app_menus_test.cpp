// The menu bar on the headless back end, whose recording menu layer keeps what every window
// shows: the identifier list, the seven menus and the application menu in order, the heading
// shortcuts that give way to tab switching, greyed items of a plain document, the Open Recent
// submenu, chosen items reaching the loop, and identifiers and labels that are not what they
// should be.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/actions/app_commands.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/documents/files.hpp"

namespace morv {
namespace {

using menu::Entry;
using menu::Shown;

// A menu as text: item labels, "—" for a separator, "Title ▸" for a submenu.
std::vector<std::string> labels_of(const std::vector<Shown>& entries) {
    std::vector<std::string> out;
    for (const Shown& s : entries) {
        if (s.entry.kind == Entry::Kind::Separator)
            out.push_back("—");
        else if (s.entry.kind == Entry::Kind::Submenu)
            out.push_back(s.entry.label + " ▸");
        else
            out.push_back(s.entry.label);
    }
    return out;
}

// Looks at one level only and matches the label whatever the entry's kind, so reaching a submenu
// takes a nested call on the outer menu's children. The result points into the vector passed in:
// it is valid only while that vector lives, and it is null when no label matches.
const Shown* find_menu(const std::vector<Shown>& bar, std::string_view title) {
    for (const Shown& m : bar)
        if (m.entry.label == title)
            return &m;
    return nullptr;
}

// Depth first, the first entry with this identifier.
const Shown* find_item(const std::vector<Shown>& entries, std::string_view id) {
    for (const Shown& s : entries) {
        // The kind is tested as well as the identifier, so a submenu or separator is never
        // returned even if its id happened to match.
        if (s.entry.kind == Entry::Kind::Item && s.entry.id == id)
            return &s;
        // Children are searched before the next sibling. A leaf has no children, so the inner call
        // falls through its loop and returns null, and the search moves on.
        if (const Shown* inner = find_item(s.children, id))
            return inner;
    }
    return nullptr;
}

// Builds the expected list from the command table and compares it position by position, so adding
// a row to the table needs no change here, while a change of order in the identifier list fails.
TEST(ShellAppMenuIdentifiers, EveryRowButClearThenTheTenRecentThenClear) {
    const auto& list = menu_identifiers();
    std::vector<std::string> expected;
    // The clearing command is held back here because its place is the very end of the list, after
    // the numbered recent entries, and not where its table row stands.
    for (const CommandSpec& spec : COMMAND_TABLE)
        if (spec.command.kind() != CommandKind::ClearRecentFiles)
            expected.push_back(command_identifier(spec.command));
    for (int i = 0; i < 10; ++i)
        expected.push_back(fmt::format("OpenRecent({})", i));
    expected.push_back("ClearRecentFiles");
    // Fatal on purpose: the loop below indexes both lists with one counter, and a shorter expected
    // list would be read past its end.
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].first, expected[i]) << i;
        // Checks the round trip. The identifier made from the stored command must equal the
        // identifier stored beside it, so a pair whose halves were mixed up fails even where the
        // order is right.
        EXPECT_EQ(command_identifier(list[i].second), list[i].first) << "the pair names its own command";
    }
    EXPECT_EQ(list.front().first, "NewTab");
    EXPECT_EQ(command_for_identifier("OpenRecent(3)"), Command::open_recent(3));
    EXPECT_EQ(command_for_identifier("SetFont(JetBrainsMono)"), Command::set_font(FontChoice::JetBrainsMono));
}

// Lookup is exact. The strays cover the empty string, identifiers of standard items, numbers just
// outside the ten recent slots 0 to 9, wrong case, a trailing space, an argument on a name that is
// no such command, a missing parenthesis, and bytes that are not valid UTF-8.
TEST(ShellAppMenuIdentifiers, StandardItemsAndStraysMatchNothing) {
    for (std::string_view stray : {"", "about", "minimize", "full-screen", "OpenRecent(10)", "OpenRecent(-1)",
                                   "newtab", "NewTab ", "SwitchTab(1)", "OpenRecent(3", "\xff\xfe"})
        EXPECT_FALSE(command_for_identifier(stray)) << stray;
}

// Works on the menu model alone, without the application: the model goes into a recording bar, the
// bar is attached to a headless window, and what that window shows is compared as text.
TEST(ShellAppMenuModel, TheEightMenusInOrderWithTheirSeparators) {
    MenuModel model = menu_bar_model();
    // The menus are moved out of the model, so the model must not be read for them after this
    // line. Expectations below go through the bar.
    auto bar = menu::MenuBar::open_recording(std::move(model.menus), {});
    auto window_loop = window::EventLoop::open_headless();
    ASSERT_TRUE(window_loop);
    auto window = window_loop->create_window({});
    ASSERT_TRUE(window);
    bar.attach(*window);
    const auto shown = bar.shown(window->id());
    const std::vector<std::string> titles = labels_of(shown);
    EXPECT_EQ(titles, (std::vector<std::string>{"Morv ▸", "File ▸", "Edit ▸", "Format ▸", "Insert ▸", "Table ▸",
                                                "View ▸", "Window ▸"}));
    using V = std::vector<std::string>;
    // The title must be one of those just listed, because the pointer from find_menu is
    // dereferenced unchecked. It points into the local snapshot, which outlives every call of this
    // lambda.
    auto menu_labels = [&](std::string_view title) { return labels_of(find_menu(shown, title)->children); };
    EXPECT_EQ(menu_labels("Morv"), (V{"About Morv", "—", "Settings…", "—", "Quit Morv"}));
    EXPECT_EQ(menu_labels("File"), (V{"New Tab", "New Window", "Open…", "Open Recent ▸", "—", "Save", "Save As…",
                                      "Export to PDF…", "Export to Word (.docx)…", "—", "Close Tab", "Close Window"}));
    EXPECT_EQ(menu_labels("Edit"),
              (V{"Undo", "Redo", "—", "Cut", "Copy", "Copy as Markdown", "Paste", "Paste Markdown as Styled",
                 "Paste Plain Text", "Select All", "—", "Find…", "Find Next", "Find Previous", "Go to Footnote"}));
    EXPECT_EQ(menu_labels("Format"),
              (V{"Paragraph", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6",
                 "Bullet List", "Ordered List", "Task List", "Block Quote", "Callout (Note)", "Code Block", "—", "Bold",
                 "Italic", "Inline Code", "Strikethrough", "Link…"}));
    EXPECT_EQ(menu_labels("Insert"),
              (V{"Table (3×3)", "Insert Paragraph Above", "Insert Paragraph After", "Chart Block", "Image…",
                 "Thematic Break", "Insert Footnote", "Insert Inline Math", "Insert Display Math", "—", "Edit Source…",
                 "Edit Math Formula…", "Edit Image Alt / Source…", "Delete Image"}));
    EXPECT_EQ(menu_labels("Table"),
              (V{"Insert Row Below", "Insert Row Above", "Insert Column Right", "Insert Column Left", "—",
                 "Delete Row", "Delete Column", "—", "Align Left", "Align Center", "Align Right", "—",
                 "Reset Table Column Widths", "Equal Table Column Widths", "—", "Delete Table"}));
    EXPECT_EQ(menu_labels("Window"), (V{"Minimize", "Full Screen", "—", "Show Next Tab", "Show Previous Tab", "—",
                                        "Move Tab to New Window", "Merge All Windows"}));
    const V view = menu_labels("View");
    // Must hold before the next line forms an iterator four places in, which would be undefined on
    // a shorter list.
    ASSERT_GE(view.size(), 10u);
    EXPECT_EQ(V(view.begin(), view.begin() + 4), (V{"Command Palette…", "Toggle Drawer", "Show Outline", "—"}));
    EXPECT_EQ(std::count(view.begin(), view.end(), "—"), 6) << "View has seven groups";
    EXPECT_EQ(view.back(), "Toggle Frame Latency (1 / 2)");
    // rfind with start position 0 can match only at the very beginning, so this counts labels that
    // start with the prefix and not those that merely contain it.
    EXPECT_EQ(std::count_if(view.begin(), view.end(), [](const std::string& s) { return s.rfind("Font: ", 0) == 0; }),
              11);
    // The Open Recent submenu before any recent list, and every item of the table exactly once.
    EXPECT_EQ(labels_of(find_menu(find_menu(shown, "File")->children, "Open Recent")->children),
              (V{"No Recent Documents", "—", "Clear Menu"}));
    // Walks the table rather than the menus, so a new command row that nobody placed in a menu
    // fails here, as does an item whose label differs from the row's title.
    for (const CommandSpec& spec : COMMAND_TABLE) {
        if (spec.command.kind() == CommandKind::ClearRecentFiles)
            continue;  // "Clear Menu" in Open Recent
        const Shown* item = find_item(shown, command_identifier(spec.command));
        ASSERT_NE(item, nullptr) << spec.title;
        EXPECT_EQ(item->entry.label, spec.title);
    }
}

// An accelerator is optional: a command without a key, or without any table row, yields an empty
// one. The comparisons of whole values also pin down the modifier flags, while those on keysym
// alone check how a key is translated.
TEST(ShellAppMenuModel, AcceleratorsInLinuxTerms) {
    auto accel = [](Command c) { return menu_accelerator(command_spec(c)); };
    EXPECT_EQ(accel(CommandKind::SaveAs), (menu::Accelerator{'s', true, false, true, false}));
    EXPECT_EQ(accel(CommandKind::Heading1), (menu::Accelerator{'1', true, false, false, false}));
    EXPECT_EQ(accel(CommandKind::ZoomIn)->keysym, 0x3du) << "Plus is the Equal key";
    EXPECT_EQ(accel(CommandKind::Quit), (menu::Accelerator{'q', true, false, false, false}));
    EXPECT_FALSE(accel(CommandKind::MergeAllWindows)) << "a row without a key";
    EXPECT_FALSE(build_menu_item(Command::open_recent(0), "x").accelerator) << "a command without a row";
    for (const CommandSpec& spec : COMMAND_TABLE)
        if (spec.has_key() && spec.key == named_key::DELETE) {
            EXPECT_EQ(menu_accelerator(spec)->keysym, 0xff08u) << spec.title << ": Delete is BackSpace";
        }
}

// Each offending character becomes one U+FFFD, while everything printable, including non-ASCII
// text, passes through unchanged. Ampersands and underscores matter because menu toolkits commonly
// read them as mnemonic markers.
TEST(ShellAppMenuLabels, ControlCharactersAndBrokenBytesShowAsReplacement) {
    EXPECT_EQ(menu::display_label("a&b_c.md"), "a&b_c.md") << "no mnemonic, no doubling";
    EXPECT_EQ(menu::display_label("tab\there"), "tab\uFFFDhere");
    // The explicit length 5 keeps the part after the NUL. Built from the bare literal, the string
    // would end at "nul" and the case would test nothing.
    EXPECT_EQ(menu::display_label(std::string("nul\0x", 5)), "nul\uFFFDx");
    // The literals are split because a hex escape takes in every hex digit that follows: "\x7fc1"
    // would be read as one oversized escape. The bytes C2 85 encode the single control character
    // U+0085, hence one replacement for two bytes, and the line separator U+2028 is replaced too.
    EXPECT_EQ(menu::display_label("del\x7f" "c1\xc2\x85" "ls\u2028"), "del\uFFFDc1\uFFFDls\uFFFD");
    EXPECT_EQ(menu::display_label("bad\xff" "byte"), "bad\uFFFDbyte");
    EXPECT_EQ(menu::display_label("Grüße — ✓"), "Grüße — ✓");
}

// Feeds identifiers to the forwarder before the loop runs, then counts what the loop delivers. Of
// the six, only OpenRecent(2) and NewTab name commands, and they must arrive in the order they
// were sent.
TEST(ShellAppMenuForwarder, KnownIdentifiersPostTheirCommandStraysNothingAndLateOnesAreDropped) {
    auto loop = window::EventLoop::open_headless();
    ASSERT_TRUE(loop);
    auto forward = install_menu_event_forwarder(AppProxy(loop->proxy()));
    for (std::string_view id : {"Bogus", "about", "OpenRecent(2)", "", "NewTab", "OpenRecent(12)"})
        forward(id);
    struct Counter final : window::EventHandler {
        std::vector<Command> commands;
        void resumed(window::EventLoop&) override {}
        void user_event(window::EventLoop&, std::unique_ptr<window::UserEvent> e) override {
            // Takes ownership of the posted event and turns it back into an AppEvent. Events of
            // another kind are ignored by the get_if.
            auto event = AppProxy::take(std::move(e));
            if (auto* menu = std::get_if<AppEvent::MenuCommand>(&event.value))
                commands.push_back(menu->command);
        }
        void window_event(window::EventLoop&, window::WindowId, const window::WindowEvent&) override {}
        // Ends the run at the first idle point. The events were posted before the run began, so
        // the test relies on their being delivered before this call.
        void about_to_wait(window::EventLoop& l) override { l.exit(); }
        void loop_exiting(window::EventLoop&) override {}
    } counter;
    loop->run(counter);
    EXPECT_EQ(counter.commands, (std::vector<Command>{Command::open_recent(2), CommandKind::NewTab}));
    forward("NewTab");  // after the loop ended: dropped, nothing happens
}

// ---- the menu bar of the running application ----

class ShellAppMenus : public testing::ShellTest {
protected:
    // Runs the steps one per loop cycle, from the first about-to-wait step (the menu state has
    // followed the focused window by then), then ends the run.
    int run_steps(std::vector<std::string> args, std::vector<std::function<void(EditorApp&, window::EventLoop&)>> steps) {
        // Lives on this frame and is captured by reference, so the hook may be called only while
        // run() below is executing. The steps themselves are copied into the hook.
        std::size_t next = 0;
        // With two steps, the first cycle runs step 0, leaves next at 1 and asks for another
        // cycle; the second runs step 1, brings next to 2 and exits. With an empty list the first
        // cycle exits at once.
        auto step = [&, steps](EditorApp& app, window::EventLoop& loop) {
            if (next < steps.size())
                steps[next++](app, loop);
            if (next == steps.size())
                loop.exit();
            else  // the next cycle comes at once, whether or not anything is pending
                loop.set_control_flow(window::ControlFlow::wait_until(loop.now()));
        };
        env.on_about_to_wait = step;
        return run(std::move(args));
    }

    // Returns the first window in window order and does not check that it is the sole one, so call
    // it while exactly one window is open. With none open, front() would be undefined.
    static EditorWindow& only(EditorApp& app) { return *app.find(app.window_order.front()); }
    // Returns a snapshot by value, so later changes do not show in it. A pointer found in an
    // unnamed result dies at the end of that full expression; keep the vector in a variable to use
    // such pointers longer.
    static std::vector<Shown> shown(EditorApp& app, WindowId id) { return app.menus->shown(id); }
};

TEST_F(ShellAppMenus, EveryWindowGetsTheBarAndTheHeadingShortcutsGiveWayToTabs) {
    const std::string a = file("a.md", "# A\n");
    // A failed ASSERT inside a step leaves only that lambda, and the run still ends normally. The
    // counter, raised as the last act of the final step, proves that this step was reached and
    // completed.
    int checked = 0;
    ASSERT_EQ(run_steps({a},
                        {[&](EditorApp& app, window::EventLoop& loop) {
                             ASSERT_TRUE(app.menus);
                             EditorWindow& w = only(app);
                             const WindowId id = w.window.id();
                             // Takes a fresh snapshot on each call and returns the accelerator by
                             // value, because the entry it was read from is gone once the lambda
                             // returns.
                             auto heading = [&] { return find_item(shown(app, id), "Heading1")->entry.accelerator; };
                             ASSERT_TRUE(heading());
                             EXPECT_EQ(heading()->keysym, '1');
                             // Two tabs are added to the one opened from the file, which makes
                             // three.
                             for (int i = 0; i < 2; ++i)
                                 append_tab(*app.find(id), EditorTab::create(parse_markdown("x\n")), loop.now());
                             // Tabs are changed directly within one step, so the menu state has to
                             // be refreshed by hand before each look; the loop gets no turn in
                             // between.
                             refresh_menu_state(app);
                             EXPECT_FALSE(heading()) << "three tabs: Ctrl+1 selects a tab";
                             EXPECT_FALSE(find_item(shown(app, id), "Heading6")->entry.accelerator);
                             // Giving up the shortcut must not grey the item: the heading command
                             // stays available from the menu.
                             EXPECT_TRUE(find_item(shown(app, id), "Heading1")->entry.enabled);
                             EXPECT_TRUE(find_item(shown(app, id), "NextTab")->entry.enabled);
                             close_tab(app, loop, id, 2);
                             refresh_menu_state(app);
                             EXPECT_FALSE(heading()) << "two tabs still switch";
                             close_tab(app, loop, id, 1);
                             refresh_menu_state(app);
                             ASSERT_TRUE(heading()) << "one tab: Heading 1 has its shortcut back";
                             EXPECT_EQ(*heading(), (menu::Accelerator{'1', true, false, false, false}));
                             EXPECT_FALSE(find_item(shown(app, id), "NextTab")->entry.enabled);
                             // A second window shows the same bar with the same state.
                             handle_app_command(app, loop, id, CommandKind::NewDocument);
                             // Fatal because back() below is taken to be the new window. With a
                             // single window it would be the first one again, and the bar would be
                             // compared with itself.
                             ASSERT_EQ(app.windows.size(), 2u);
                             const WindowId second = app.window_order.back();
                             EXPECT_EQ(labels_of(shown(app, second)), labels_of(shown(app, id)));
                             ++checked;
                         }}),
              0)
        << err.text();
    EXPECT_EQ(checked, 1);
}

// Separators and submenus are skipped and just the direct items of the three menus are checked.
// Save and New Tab are checked as a contrast, so a bar that was greyed throughout would fail.
TEST_F(ShellAppMenus, APlainDocumentGreysEveryFormattingInsertionAndTableItem) {
    const std::string notes = file("notes.txt", "plain words\n");
    int checked = 0;
    ASSERT_EQ(run_steps({notes},
                        {[&](EditorApp& app, window::EventLoop&) {
                             EditorWindow& w = only(app);
                             ASSERT_TRUE(w.active().engine().document().plain());
                             // Kept in a named variable because the pointers from find_menu and
                             // find_item below point into it.
                             const auto bar = shown(app, w.window.id());
                             for (std::string_view title : {"Format", "Insert", "Table"}) {
                                 const Shown* m = find_menu(bar, title);
                                 ASSERT_NE(m, nullptr);
                                 for (const Shown& item : m->children)
                                     if (item.entry.kind == Entry::Kind::Item) {
                                         EXPECT_FALSE(item.entry.enabled) << title << " ▸ " << item.entry.label;
                                     }
                             }
                             EXPECT_FALSE(find_item(bar, "Undo")->entry.enabled) << "nothing to undo yet";
                             EXPECT_TRUE(find_item(bar, "Save")->entry.enabled);
                             EXPECT_TRUE(find_item(bar, "NewTab")->entry.enabled);
                             ++checked;
                         }}),
              0)
        << err.text();
    EXPECT_EQ(checked, 1);
}

TEST_F(ShellAppMenus, ARichDocumentEnablesFormattingAndUndoFollowsTheFirstEdit) {
    const std::string a = file("a.md", "# A\n");
    int checked = 0;
    ASSERT_EQ(run_steps({a},
                        {[&](EditorApp& app, window::EventLoop&) {
                             EditorWindow& w = only(app);
                             const WindowId id = w.window.id();
                             EXPECT_TRUE(find_item(shown(app, id), "Bold")->entry.enabled);
                             EXPECT_FALSE(find_item(shown(app, id), "RowBelow")->entry.enabled) << "not in a table";
                             EXPECT_FALSE(find_item(shown(app, id), "Undo")->entry.enabled);
                             // The edit is the step's last act and no refresh is called here, so
                             // the next step sees Undo enabled only if the loop's own cycle
                             // updated the menu state.
                             w.active().engine().dispatch(EditCommand::InsertText{"x"});
                         },
                         [&](EditorApp& app, window::EventLoop&) {
                             // The loop's cycle refreshed the state from the focused window.
                             EXPECT_TRUE(find_item(shown(app, only(app).window.id()), "Undo")->entry.enabled);
                             ++checked;
                         }}),
              0)
        << err.text();
    EXPECT_EQ(checked, 1);
}

TEST_F(ShellAppMenus, TheRecentSubmenuListsLabelsAsTypedAndClearMenuFollowsThem) {
    const std::string a = file("a.md", "# A\n");
    // The ampersand and underscore must reach the label unchanged, while the tab in the next name
    // must be shown as a replacement character.
    const std::string odd = file("R&D_notes.md", "x\n");
    const std::string ctl = file("tab\tname.md", "x\n");
    int checked = 0;
    ASSERT_EQ(run_steps({a},
                        {[&](EditorApp& app, window::EventLoop& loop) {
                             const WindowId id = only(app).window.id();
                             // Returns a copy of the submenu's children, since both lookups point
                             // into a temporary snapshot. Each call therefore shows the state at
                             // that moment.
                             auto submenu = [&] {
                                 return find_menu(find_menu(shown(app, id), "File")->children, "Open Recent")->children;
                             };
                             EXPECT_EQ(labels_of(submenu()),
                                       (std::vector<std::string>{"No Recent Documents", "—", "Clear Menu"}));
                             EXPECT_FALSE(find_item(submenu(), "ClearRecentFiles")->entry.enabled);
                             // Headless runs start without the user's list: give this one a list of
                             // its own, then open the two documents as a later launch would hand them.
                             app.recent = RecentDocuments(dir_ / "recent.conf");
                             // The files are to join the existing window as tabs: the next step
                             // finds its window through only(), which expects a single one.
                             app.preferences->window_behavior = WindowBehavior::TabsInOneWindow;
                             // The order matters for the expectation below: the list is newest
                             // first, so the file opened second, R&D_notes.md, takes slot 0 and
                             // this one slot 1.
                             app_user_event(app, loop, AppEvent{AppEvent::OpenFile{ctl}});
                             app_user_event(app, loop, AppEvent{AppEvent::OpenFile{odd}});
                             // No refresh is called between opening the files and this snapshot,
                             // so handling the open events must itself bring the submenu up to
                             // date.
                             const auto items = submenu();
                             EXPECT_EQ(labels_of(items), (std::vector<std::string>{"R&D_notes.md", "tab\uFFFDname.md",
                                                                                   "—", "Clear Menu"}));
                             EXPECT_EQ(items[0].entry.id, "OpenRecent(0)");
                             EXPECT_EQ(items[1].entry.id, "OpenRecent(1)");
                             EXPECT_FALSE(items[0].entry.accelerator);
                             EXPECT_TRUE(find_item(items, "ClearRecentFiles")->entry.enabled);
                             // Clear Menu, chosen as a user would: through the loop.
                             EXPECT_TRUE(app.menus->choose(id, "ClearRecentFiles"));
                         },
                         [&](EditorApp& app, window::EventLoop&) {
                             const WindowId id = only(app).window.id();
                             EXPECT_TRUE(app.recent->entries().empty());
                             EXPECT_EQ(labels_of(find_menu(find_menu(shown(app, id), "File")->children, "Open Recent")
                                                     ->children),
                                       (std::vector<std::string>{"No Recent Documents", "—", "Clear Menu"}));
                             // The return value tells whether the choice was accepted: the same
                             // identifier gave true in the first step, when the list had entries.
                             EXPECT_FALSE(app.menus->choose(id, "ClearRecentFiles")) << "greyed out again";
                             ++checked;
                         }}),
              0)
        << err.text();
    EXPECT_EQ(checked, 1);
}

// Covers both routes of a chosen item. A command identifier travels through the loop, so its
// effect is checked one step later, while a standard item such as "about" is accepted although it
// maps to no command.
TEST_F(ShellAppMenus, AChosenItemRunsItsCommandAndStandardItemsAnswerThemselves) {
    const std::string a = file("a.md", "# A\n");
    int checked = 0;
    ASSERT_EQ(run_steps({a},
                        {[&](EditorApp& app, window::EventLoop&) {
                             const WindowId id = only(app).window.id();
                             EXPECT_TRUE(app.menus->choose(id, "NewDocument"));
                             EXPECT_TRUE(app.menus->choose(id, "about"));
                             // An unknown identifier and a greyed item are both refused with
                             // false, so a caller cannot tell the two apart by the result.
                             EXPECT_FALSE(app.menus->choose(id, "NoSuchCommand"));
                             EXPECT_FALSE(app.menus->choose(id, "MergeAllWindows")) << "greyed: one window";
                         },
                         [&](EditorApp& app, window::EventLoop&) {
                             EXPECT_EQ(app.windows.size(), 2u) << "New Window opened a window";
                             EXPECT_EQ(app.menus->about_shown(), 1u);
                             const WindowId first = app.window_order.front();
                             EXPECT_TRUE(app.menus->choose(first, "minimize"));
                             // Checked right after choosing, within the same step: minimizing
                             // takes effect at once and does not wait for a loop cycle as New
                             // Window does.
                             EXPECT_TRUE(app.find(first)->window.minimized());
                             ++checked;
                         }}),
              0)
        << err.text();
    EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace morv
