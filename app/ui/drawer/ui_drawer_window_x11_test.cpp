// The drawer in a real window: morv-app under the test's own Xvfb with a temporary HOME, the
// drawer opened from the palette, its rows found on screen by Tesseract and clicked with
// xdotool; the result read back from the saved document or from preferences.conf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::Word;
using testing::XSession;

class DrawerWindow : public XSession {
protected:
    void open(const std::string& name, const std::string& text) {
        path_ = dir_ / name;
        std::ofstream(path_, std::ios::binary) << text;
        start_app({path_.string()}, "Morv — " + name);
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    stdfs::path preferences_file() const { return dir_ / "home" / ".local" / "share" / "morv" / "preferences.conf"; }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    void palette(const std::string& query) {
        xdo({"key", "ctrl+k"});
        xdo({"type", "--delay", "60", query});
        xdo({"key", "--delay", "150", "Return"});
    }
    // A word in the drawer's half of the window, read on screen.
    std::optional<Word> drawer_word(const std::string& text) {
        std::optional<Word> found;
        const auto g = geometry();
        const int half = g ? g->width / 2 : 0;
        eventually(60s, [&] {
            for (auto& w : words(window_))
                if (w.text == text && w.left > half) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::pair<int, int> screen(int x, int y) {
        auto g = geometry();
        return g ? std::pair{g->x + x, g->y + y} : std::pair{x, y};
    }
    void click(const Word& w) {
        auto [x, y] = screen(w.left + w.width / 2, w.top + w.height / 2);
        xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdo({"click", "1"});
    }
    bool preferences_hold(const std::string& line) {
        return eventually(10s, [&] { return read_text(preferences_file()).find(line) != std::string::npos; });
    }
    stdfs::path path_;
};

TEST_F(DrawerWindow, AnOutlineRowMovesTheCaretToItsHeading) {
    open("o.md", "# Alpha\n\nintro\n\n## Beta\n\nbody\n\n## Gamma\n\nend\n");
    palette("show outline");
    auto row = drawer_word("Gamma");
    ASSERT_TRUE(row) << "Tesseract found no \"Gamma\" in the drawer";
    click(*row);
    xdo({"type", "--delay", "60", "Z"});
    xdo({"key", "ctrl+s"});
    EXPECT_TRUE(eventually(10s, [&] { return read_text(path_) == "# Alpha\n\nintro\n\n## Beta\n\nbody\n\n## ZGamma\n\nend\n"; }))
        << "the file holds:\n" << read_text(path_) << "\nthe editor said: " << read_text(dir_ / "app.err");
    expect_clean_exit_on_sigterm();
}

TEST_F(DrawerWindow, AThemeRowAndTheSliderAreSavedInPreferences) {
    open("t.md", "Some text\n");
    palette("show outline");
    auto tab = drawer_word("Window");
    ASSERT_TRUE(tab) << "Tesseract found no \"Window\" tab";
    click(*tab);
    // The drop-down fills the right of the Theme row.
    auto theme = drawer_word("Theme");
    const auto g = geometry();
    ASSERT_TRUE(theme && g) << "Tesseract found no Theme row";
    {
        auto [x, y] = screen(g->width - 60, theme->top + theme->height / 2);
        xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdo({"click", "1"});
    }
    auto row = drawer_word("Sepia");
    ASSERT_TRUE(row) << "Tesseract found no \"Warm Sepia\" row";
    click(*row);
    EXPECT_TRUE(preferences_hold("theme = warm_sepia")) << read_text(preferences_file()) << read_text(dir_ / "app.err");

    // The slider's percentage sits at its right end; pressing just left of it and dragging far
    // right gives the top of the range.
    auto percent = drawer_word("100%");
    ASSERT_TRUE(percent) << "Tesseract found no \"100%\"";
    auto [x, y] = screen(percent->left - 60, percent->top + percent->height / 2);
    xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    xdo({"mousedown", "1"});
    xdo({"mousemove", "--sync", std::to_string(x + 30), std::to_string(y)});
    xdo({"mousemove", "--sync", std::to_string(x + 400), std::to_string(y)});
    xdo({"mouseup", "1"});
    EXPECT_TRUE(preferences_hold("font_scale = 150")) << read_text(preferences_file()) << read_text(dir_ / "app.err");
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
