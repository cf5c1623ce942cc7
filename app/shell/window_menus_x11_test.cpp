// The menu bar under X11, each test on its own Xvfb: GTK's own widgets read back in a window of
// this process (labels as typed, accelerators as GTK writes them, sensitivity, the recent
// submenu), and morv-app driven from the keyboard as a user would, F10 and arrow keys and Return.
#include <cstdlib>

#include "app/shell/menu_bar.hpp"
#include "testing/x_session.hpp"

namespace morv {
namespace {

using menu::Shown;
using namespace std::chrono_literals;

// Searches depth first, each entry before its children, and accepts only entries of kind Item. The
// result points into `entries`, so the caller must keep that vector alive; null means no match.
const Shown* find_item(const std::vector<Shown>& entries, std::string_view id) {
    for (const Shown& s : entries) {
        if (s.entry.kind == menu::Entry::Kind::Item && s.entry.id == id)
            return &s;
        if (const Shown* inner = find_item(s.children, id))
            return inner;
    }
    return nullptr;
}

// Unlike find_item this accepts entries of every kind, so it can also find a submenu by its title,
// such as "Open Recent".
const Shown* find_titled(const std::vector<Shown>& entries, std::string_view title) {
    for (const Shown& s : entries) {
        if (s.entry.label == title)
            return &s;
        if (const Shown* inner = find_titled(s.children, title))
            return inner;
    }
    return nullptr;
}

// The bar in a GTK window of this process.
class WindowMenusGtk : public testing::XSession {
protected:
    WindowMenusGtk() { checked_app_ = false; }

    void SetUp() override {
        // The X server has to be up before this process can connect to it. After that each step
        // needs the one before: the loop creates the window, and the bar is opened on the loop and
        // attached to the window.
        XSession::SetUp();
        use_display_here();
        auto opened = window::EventLoop::open_x11();
        ASSERT_TRUE(opened) << opened.error().text;
        loop_.emplace(std::move(*opened));
        auto window = loop_->create_window({});
        ASSERT_TRUE(window) << window.error().text;
        window_ = *window;
        // The model is split in two: the commands stay in state_ for the later update calls, while
        // the menus move into the bar.
        MenuModel model = menu_bar_model();
        state_.commands = model.commands;
        // The callback keeps a pointer to this fixture, and each chosen id is added to chosen_ in
        // order.
        bar_.emplace(menu::MenuBar::open(*loop_, std::move(model.menus),
                                         [this](std::string_view id) { chosen_.emplace_back(id); }));
        bar_->attach(window_);
    }
    // Runs in the reverse order of SetUp, so the bar goes before the loop it was opened on, and
    // the base class cleans up last. The resets do no harm if SetUp stopped early and the
    // optionals are still empty.
    void TearDown() override {
        bar_.reset();
        loop_.reset();
        XSession::TearDown();
    }

    // Returns a new vector on each call. Tests store it in a local because the pointers from
    // find_item refer into it, and they call again after a change to see the new state.
    std::vector<Shown> shown() { return bar_->shown(window_.id()); }

    std::optional<window::EventLoop> loop_;
    window::Window window_;
    std::optional<menu::MenuBar> bar_;
    MenuState state_;
    std::vector<std::string> chosen_;
};

TEST_F(WindowMenusGtk, ItemsShowTheirAcceleratorsAsGtkWritesThem) {
    const auto bar = shown();
    ASSERT_EQ(bar.size(), 8u) << "the bar is in the window";
    struct Case {
        const char* id;
        const char* text;
    };
    // The ids are the command names and the texts are what GTK displays, so "Shift+Ctrl+S" has its
    // modifiers in GTK's order.
    for (auto [id, text] : {Case{"SaveAs", "Shift+Ctrl+S"}, Case{"Save", "Ctrl+S"}, Case{"Heading1", "Ctrl+1"},
                            Case{"Quit", "Ctrl+Q"}, Case{"ZoomIn", "Ctrl+="}, Case{"Settings", "Ctrl+,"}}) {
        const Shown* item = find_item(bar, id);
        // Stops here if the id is missing, since the next line dereferences the pointer.
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->accelerator_text, text) << id;
    }
    EXPECT_EQ(find_item(bar, "MergeAllWindows")->accelerator_text, "") << "a row without a key";
    EXPECT_EQ(find_titled(bar, "Open…")->entry.id, "Open");
    EXPECT_EQ(find_titled(bar, "Table (3×3)")->entry.id, "InsertTable") << "labels are UTF-8 as written";
}

// Goes from plain to rich and back with the same state_. The return trip matters because an update
// that only ever enabled items, or only ever removed shortcuts, would pass a single step.
TEST_F(WindowMenusGtk, EnablementAndTheHeadingShortcutsFollowTheContext) {
    CommandContext plain;
    plain.has_document = true;
    plain.tab_count = 3;
    update_menu_state(*bar_, state_, plain);
    auto bar = shown();
    EXPECT_FALSE(find_item(bar, "Bold")->entry.enabled);
    EXPECT_TRUE(find_item(bar, "NextTab")->entry.enabled);
    EXPECT_EQ(find_item(bar, "Heading1")->accelerator_text, "") << "three tabs: no Ctrl+1 on Heading 1";
    // Copied from `plain`, so has_document stays true and only the rich text flag and the tab
    // count (3 to 1) differ.
    CommandContext rich = plain;
    rich.rich_text = true;
    rich.tab_count = 1;
    update_menu_state(*bar_, state_, rich);
    bar = shown();
    EXPECT_TRUE(find_item(bar, "Bold")->entry.enabled);
    EXPECT_FALSE(find_item(bar, "NextTab")->entry.enabled);
    EXPECT_EQ(find_item(bar, "Heading1")->accelerator_text, "Ctrl+1");
    // Chosen items reach the callback; greyed ones cannot be chosen.
    EXPECT_TRUE(bar_->choose(window_.id(), "NewTab"));
    EXPECT_FALSE(bar_->choose(window_.id(), "NextTab"));
    EXPECT_FALSE(bar_->choose(window_.id(), "Nothing"));
    // The two refused choices must not have reached the callback either, so only the first id is
    // recorded.
    EXPECT_EQ(chosen_, std::vector<std::string>{"NewTab"});
    // Back to the first context: the items that changed follow it, the others keep their state.
    update_menu_state(*bar_, state_, plain);
    bar = shown();
    EXPECT_FALSE(find_item(bar, "Bold")->entry.enabled);
    EXPECT_TRUE(find_item(bar, "NextTab")->entry.enabled);
    EXPECT_TRUE(find_item(bar, "NewTab")->entry.enabled);
    EXPECT_EQ(find_item(bar, "Heading1")->accelerator_text, "");
}

TEST_F(WindowMenusGtk, TheRecentSubmenuShowsNamesExactlyAsTyped) {
    // Underscores and ampersands can mark mnemonics in menu labels, so single and doubled ones
    // must come back unchanged. The control character 0x07 is the exception and is shown as
    // U+FFFD.
    const std::vector<std::string> labels = {"R&D_notes.md", "a__b&&c.md", "bell\x07.md"};
    rebuild_open_recent_menu(*bar_, state_, labels);
    auto bar = shown();
    const Shown* submenu = find_titled(bar, "Open Recent");
    ASSERT_NE(submenu, nullptr);
    std::vector<std::string> texts;
    // Flattens the submenu into five texts: three names, the separator as "—", and "Clear Menu".
    // The indexes below follow from this, with Clear Menu at 4.
    for (const Shown& s : submenu->children)
        texts.push_back(s.entry.kind == menu::Entry::Kind::Separator ? "—" : s.entry.label);
    EXPECT_EQ(texts, (std::vector<std::string>{"R&D_notes.md", "a__b&&c.md", "bell\uFFFD.md", "—", "Clear Menu"}));
    // The number in the id counts from 0, so the second name has OpenRecent(1).
    EXPECT_EQ(submenu->children[1].entry.id, "OpenRecent(1)");
    EXPECT_TRUE(submenu->children[4].entry.enabled);
    EXPECT_TRUE(bar_->choose(window_.id(), "OpenRecent(0)"));
    EXPECT_EQ(chosen_, std::vector<std::string>{"OpenRecent(0)"});
    // Back to none.
    rebuild_open_recent_menu(*bar_, state_, {});
    bar = shown();
    // Assigning `bar` replaced the entries the old pointer referred to, so the submenu has to be
    // looked up again.
    submenu = find_titled(bar, "Open Recent");
    // An empty list still gives three rows: the placeholder, a separator and Clear Menu. The size
    // is asserted first because the following lines use indexes 0 and 2.
    ASSERT_EQ(submenu->children.size(), 3u);
    EXPECT_EQ(submenu->children[0].entry.label, "No Recent Documents");
    EXPECT_FALSE(submenu->children[0].entry.enabled);
    EXPECT_FALSE(submenu->children[2].entry.enabled) << "Clear Menu";
}

// Separates the model from the widgets: after the window closes, changing an item still succeeds,
// but nothing is shown and nothing can be chosen there.
TEST_F(WindowMenusGtk, AClosedWindowTakesItsBarAlong) {
    window_.close();
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(bar_->set_enabled("Save", false)) << "the model still changes";
    EXPECT_FALSE(bar_->choose(window_.id(), "Save"));
}

// morv-app itself, from the keyboard.
class WindowMenusApp : public testing::XSession {
protected:
    WindowMenusApp() { checked_app_ = false; }
};

TEST_F(WindowMenusApp, F10ThenArrowsAndReturnOnFileNewTabOpenAnUntitledWindow) {
    auto path = dir_ / "a.md";
    std::ofstream(path) << "# A\n";
    auto& app = start("app", {MORV_APP_BINARY, path.string()});
    auto window = wait_for_window("Morv — a.md");
    ASSERT_TRUE(window) << err_of("app");
    // `xdotool key` without a window sends its keys to whichever window has the focus. This test
    // starts no window manager that would give it, so the focus is set here, and --sync waits
    // until it has taken effect.
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", *window})) << last_tool_error_;
    // F10 opens the first menu (Morv); Right moves to File, Down to its first item.
    for (const char* key : {"F10", "Right", "Down", "Return"}) {
        // Each key is sent on its own with a pause after it, so that a menu can open and take the
        // keyboard before the next key arrives.
        ASSERT_TRUE(tool({"xdotool", "key", key})) << last_tool_error_;
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(wait_for_window("Morv — Untitled", 15s))
        << "New Tab with separate windows opens a window: " << err_of("app");
    // The window could also appear just before a crash, so the process must still be alive
    // afterwards.
    EXPECT_TRUE(app.running());
}

}  // namespace
}  // namespace morv
