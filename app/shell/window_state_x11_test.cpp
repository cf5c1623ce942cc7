// The shell's state and keys in a real window: morv-app under the test's own Xvfb with its own
// HOME, keys typed with xdotool, results read back from the saved file, the preferences file and
// a screenshot.
#include <gtest/gtest.h>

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
    stdfs::path path_;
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

}  // namespace
}  // namespace morv
