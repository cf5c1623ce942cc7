// The shell's state and keys in a real window: morv-app under the test's own Xvfb with its own
// HOME, keys typed with xdotool, results read back from the saved file, the preferences file and
// a screenshot.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::Geometry;
using testing::Child;
using testing::XSession;

class WindowState : public XSession {
protected:
    void open(const std::string& name, const std::string& text) {
        path_ = dir_ / name;
        std::ofstream(path_, std::ios::binary) << text;
        start_app({path_.string()}, "Morv — " + name);
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    stdfs::path preferences_file() const { return dir_ / "home" / ".local" / "share" / "morv" / "preferences.conf"; }
    void write_preferences(const std::string& text) {
        stdfs::create_directories(preferences_file().parent_path());
        std::ofstream(preferences_file()) << text;
    }
    // a.md and b.md as two tabs of one window, a.md shown.
    void open_two_tabs(const std::string& a_text, const std::string& b_text) {
        write_preferences("window_behavior = tabs_in_one_window\n");
        a_ = dir_ / "a.md";
        b_ = dir_ / "b.md";
        std::ofstream(a_, std::ios::binary) << a_text;
        std::ofstream(b_, std::ios::binary) << b_text;
        // The second document arrives as a later launch hands it over: a tab of the same window.
        start_session_bus();
        start_app({a_.string()}, "Morv — a.md");
        Child& second = start("second", {MORV_APP_BINARY, b_.string()});
        auto status = second.wait(15s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_text(dir_ / "second.err");
        ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — b.md").has_value(); }))
            << read_text(dir_ / "app.err");
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
        xdo({"key", "--delay", "100", "ctrl+Tab"});
        ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — a.md").has_value(); }));
    }
    void expect_file(const stdfs::path& path, const std::string& text) {
        EXPECT_TRUE(eventually(10s, [&] { return read_text(path) == text; }))
            << path.filename() << " holds:\n" << read_text(path) << "\nthe editor said: " << read_text(dir_ / "app.err");
    }
    stdfs::path path_, a_, b_;
};

// Ctrl+Right/Left by word, Ctrl+Backspace and Ctrl+Delete a word, on a line of five words.
TEST_F(WindowState, TheWordKeysOfLinux) {
    open("w.md", "one two three four five\n");
    xdo({"key", "--delay", "80", "ctrl+End", "ctrl+Left", "ctrl+Left", "ctrl+BackSpace", "ctrl+Delete"});
    xdo({"key", "ctrl+s"});
    EXPECT_TRUE(eventually(10s, [&] { return read_text(path_) == "one two  five\n"; }))
        << "the file holds:\n" << read_text(path_) << "\nthe editor said: " << read_text(dir_ / "app.err");
    // Ctrl+Shift+Right selects the next word, and typing replaces it.
    xdo({"key", "--delay", "80", "ctrl+Home", "ctrl+shift+Right"});
    xdo({"type", "--delay", "60", "1"});
    xdo({"key", "ctrl+s"});
    EXPECT_TRUE(eventually(10s, [&] { return read_text(path_) == "1 two  five\n"; }))
        << "the file holds:\n" << read_text(path_) << "\nthe editor said: " << read_text(dir_ / "app.err");
    expect_clean_exit_on_sigterm();
}

// The saved theme shows in the first frame; a toggle from the palette is written to the file.
TEST_F(WindowState, SavedPreferencesShowAtStartAndAToggleIsSaved) {
    stdfs::create_directories(preferences_file().parent_path());
    std::ofstream(preferences_file()) << "theme = quiet_dark\n";
    open("p.md", "Dark paper\n");
    auto geometry = this->geometry();
    ASSERT_TRUE(geometry);
    // A point of the page well below the top bar and right of the text.
    auto shot = screenshot(window_, Geometry{geometry->width - 60, geometry->height - 60, 4, 4});
    ASSERT_TRUE(shot && !shot->rgb.empty());
    const auto r = std::uint8_t(shot->rgb[0]), g = std::uint8_t(shot->rgb[1]), b = std::uint8_t(shot->rgb[2]);
    EXPECT_LT(r + g + b, 3 * 60) << "Quiet Dark's paper, not Paper Light's: " << int(r) << " " << int(g) << " " << int(b);

    xdo({"key", "ctrl+k"});
    xdo({"type", "--delay", "60", "remote"});
    xdo({"key", "Return"});
    EXPECT_TRUE(eventually(10s, [&] { return read_text(preferences_file()).find("remote_images = true") != std::string::npos; }))
        << read_text(preferences_file());
    EXPECT_NE(read_text(preferences_file()).find("theme = quiet_dark"), std::string::npos) << "the rest stays";
    expect_clean_exit_on_sigterm();
}

// The find bar belongs to the tab it was opened in: after Ctrl+Tab to a document without the
// word, Return in the bar's place types into that document instead of jumping to a stale match.
TEST_F(WindowState, TheFindBarStaysWithItsTab) {
    open_two_tabs("foo one foo two foo\n", "nothing here\n");
    xdo({"key", "ctrl+f"});
    xdo({"type", "--delay", "60", "foo"});
    xdo({"key", "--delay", "100", "ctrl+Tab"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — b.md").has_value(); }));
    xdo({"key", "--delay", "80", "ctrl+End"});
    xdo({"type", "--delay", "60", "!"});
    xdo({"key", "ctrl+s"});
    expect_file(b_, "nothing here!\n");
    xdo({"key", "--delay", "100", "ctrl+Tab"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — a.md").has_value(); }));
    // Back in a.md the bar is open again with its query: Return steps to the next match.
    xdo({"key", "--delay", "80", "Return", "Escape"});
    xdo({"type", "--delay", "60", "bar"});
    xdo({"key", "ctrl+s"});
    expect_file(a_, "foo one bar two foo\n");
    expect_clean_exit_on_sigterm();
}

// A composition begun in one tab never lands in another: GTK's Unicode entry started in a.md,
// a click on the other tab (a new one, whose "Untitled" label reads well), then Space.
TEST_F(WindowState, ACompositionStaysInItsTab) {
    write_preferences("window_behavior = tabs_in_one_window\n");
    open("a.md", "alpha\n");
    xdo({"key", "ctrl+t"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — Untitled").has_value(); }));
    xdo({"key", "--delay", "100", "ctrl+Tab"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — a.md").has_value(); }));
    // Where the other tab is, read off the top bar of the drawing area.
    std::optional<std::pair<int, int>> tab;
    std::string drawing;
    ASSERT_TRUE(eventually(20s, [&] {
        auto a = area();
        if (!a)
            return false;
        drawing = a->id;
        for (const testing::Word& w : words(a->id))
            if (w.text == "Untitled" && w.top < 40)
                tab = std::pair{a->g.x + w.left + w.width / 2, a->g.y + 20};
        return tab.has_value();
    })) << "no Untitled tab in the strip";
    xdo({"key", "--delay", "60", "ctrl+End", "ctrl+shift+u", "e", "9"});
    xdo({"mousemove", std::to_string(tab->first), std::to_string(tab->second)});
    xdo({"click", "1"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — Untitled").has_value(); })) << "the click showed it";
    xdo({"key", "--delay", "80", "space", "x", "y", "z"});
    ASSERT_TRUE(eventually(10s, [&] {
        for (const testing::Word& w : words(drawing))
            if (w.text.find("xyz") != std::string::npos)
                return true;
        return false;
    })) << "the typing reached the other tab";
    for (const testing::Word& w : words(drawing))
        EXPECT_EQ(w.text.find("\xC3\xA9"), std::string::npos) << "the composition was committed here: " << w.text;
    xdo({"key", "--delay", "100", "ctrl+Tab"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — a.md").has_value(); }));
    xdo({"key", "ctrl+s"});
    EXPECT_EQ(read_text(path_), "alpha\n") << "nothing of the composition was committed in a.md";
    expect_clean_exit_on_sigterm();
}

// Closing a changed document asks GNOME's question in a real GTK dialog: the three buttons read
// "Close without Saving", "Cancel" and "Save", and Return saves.
TEST_F(WindowState, TheUnsavedChangesQuestionIsGnomes) {
    open("u.md", "draft\n");
    xdo({"key", "ctrl+End"});
    xdo({"type", "--delay", "60", " more"});
    xdo({"key", "ctrl+w"});
    std::optional<std::string> dialog;
    ASSERT_TRUE(eventually(15s, [&] {
        dialog = find_window("^Unsaved changes$", true);
        return dialog.has_value();
    })) << "no question: " << read_text(dir_ / "app.err");
    std::string read;
    EXPECT_TRUE(eventually(15s, [&] {
        read.clear();
        for (const testing::Word& w : words(*dialog))
            for (char c : w.text + " ")
                read += char(std::tolower(static_cast<unsigned char>(c)));
        // The buttons in GNOME's order, after the message.
        const auto close = read.find("close without saving"), cancel = read.find("cancel", close == std::string::npos ? 0 : close);
        return close != std::string::npos && cancel != std::string::npos && read.find("save", cancel) != std::string::npos;
    })) << "the dialog reads: " << read;
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", *dialog})) << last_tool_error_;
    xdo({"key", "Return"});
    expect_file(path_, "draft more\n");
}

// A document chosen in the GTK Open dialog with Return opens, GTK complains of nothing, and
// File ▸ Open Recent lists it with the document the run started with.
TEST_F(WindowState, ReturnInTheOpenDialogOpensQuietlyAndOpenRecentListsIt) {
    const stdfs::path other = dir_ / "other.md";
    std::ofstream(other, std::ios::binary) << "other text\n";
    open("first.md", "first\n");
    xdo({"key", "ctrl+o"});
    std::optional<std::string> dialog;
    ASSERT_TRUE(eventually(15s, [&] {
        dialog = find_window("^Open", true);
        return dialog.has_value();
    })) << "no Open dialog: " << read_text(dir_ / "app.err");
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", *dialog})) << last_tool_error_;
    // The location field, the path, then Return, each given time to settle.
    xdo({"sleep", "0.5", "key", "ctrl+l", "sleep", "0.5", "type", "--delay", "20", other.string()});
    xdo({"sleep", "0.5", "key", "Return"});
    ASSERT_TRUE(eventually(15s, [&] { return find_window("Morv — other.md").has_value(); }))
        << read_text(dir_ / "app.err");
    EXPECT_EQ(read_text(dir_ / "app.err").find("Gtk-CRITICAL"), std::string::npos) << read_text(dir_ / "app.err");

    // File ▸ Open Recent lists both documents of the run.
    auto word_at = [&](const std::string& window, const std::string& text) -> std::optional<testing::Word> {
        for (const testing::Word& w : words(window))
            if (w.text.find(text) != std::string::npos)
                return w;
        return std::nullopt;
    };
    const std::string opened = *find_window("Morv — other.md");
    std::optional<testing::Word> file_menu;
    ASSERT_TRUE(eventually(15s, [&] { return (file_menu = word_at(opened, "File")).has_value(); }));
    xdo({"mousemove", "--window", opened, std::to_string(file_menu->left + file_menu->width / 2),
         std::to_string(file_menu->top + file_menu->height / 2), "click", "1"});
    std::optional<testing::Word> recent;
    ASSERT_TRUE(eventually(15s, [&] { return (recent = word_at("root", "Recent")).has_value(); }))
        << "no Open Recent item";
    xdo({"mousemove", std::to_string(recent->left + recent->width / 2), std::to_string(recent->top + recent->height / 2)});
    // Newest first: other.md stands above first.md, on the highlighted Open Recent's line,
    // which is read from a crop of the submenu alone.
    std::string seen;
    EXPECT_TRUE(eventually(15s, [&] {
        seen.clear();
        std::optional<testing::Word> older = word_at("root", "first.md");
        if (!older)
            return false;
        const std::string png = (dir_ / "recent.png").string();
        const std::string crop = fmt::format("{}x{}+{}+{}", 240, older->height * 6, std::max(0, older->left - 20),
                                             std::max(0, older->top - older->height * 3));
        if (!tool({"import", "-window", "root", "-crop", crop, "-resize", "300%", png}))
            return false;
        seen = tool({"tesseract", png, "-"}, 60s).value_or("");
        return seen.find("other.md") != std::string::npos;
    })) << "the submenu reads: " << seen;
    xdo({"key", "Escape", "Escape"});
    expect_clean_exit_on_sigterm();
    EXPECT_EQ(read_text(dir_ / "app.err").find("CRITICAL"), std::string::npos) << read_text(dir_ / "app.err");
}

// The changed-on-disk banner shows below the top bar, which stays drawn: the file name is read
// twice, in the banner ("banner.md changed on disk") and above it in the top bar.
TEST_F(WindowState, TheBannerLeavesTheTopBarVisible) {
    open("banner.md", "first\n");
    xdo({"key", "ctrl+End"});
    xdo({"type", "--delay", "60", " edit"});
    std::ofstream(path_, std::ios::binary) << "changed elsewhere, longer\n";
    // Focus leaves for the Open dialog and comes back: the gained focus checks the disk.
    xdo({"key", "ctrl+o"});
    std::optional<std::string> dialog;
    ASSERT_TRUE(eventually(15s, [&] {
        dialog = find_window("^Open", true);
        return dialog.has_value();
    })) << "no Open dialog: " << read_text(dir_ / "app.err");
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", *dialog})) << last_tool_error_;
    xdo({"key", "Escape"});
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    std::string read;
    EXPECT_TRUE(eventually(30s, [&] {
        read.clear();
        const std::vector<testing::Word> seen = words(window_);
        std::optional<int> banner_top;
        for (const testing::Word& w : seen) {
            read += w.text + "@" + std::to_string(w.top) + " ";
            if (w.text == "changed")
                banner_top = w.top;
        }
        if (!banner_top)
            return false;
        int names = 0, above = 0;
        for (const testing::Word& w : seen)
            if (w.text.find("banner") != std::string::npos) {
                ++names;
                above += w.top + w.height < *banner_top;
            }
        return names == 2 && above == 1;
    })) << "the window reads: " << read;
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
