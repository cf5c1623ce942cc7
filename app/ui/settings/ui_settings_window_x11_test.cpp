// The settings window in a real window: morv-app under the test's own Xvfb with a temporary
// HOME. Ctrl+, opens it (its page tabs read on screen by Tesseract), a click with xdotool on a
// switch row changes preferences.conf on disk, and Escape closes it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

class SettingsWindowX11 : public XSession {
protected:
    stdfs::path preferences_file() const { return dir_ / "home" / ".local" / "share" / "morv" / "preferences.conf"; }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // A word read on screen, waited for.
    std::optional<Word> word(const std::string& text, std::chrono::seconds limit = 60s) {
        std::optional<Word> found;
        eventually(limit, [&] {
            for (auto& w : words(window_))
                if (w.text == text) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool shown(const std::string& text) {
        for (auto& w : words(window_))
            if (w.text == text)
                return true;
        return false;
    }
    void click(const Word& w) {
        auto g = geometry();
        const int x = (g ? g->x : 0) + w.left + w.width / 2, y = (g ? g->y : 0) + w.top + w.height / 2;
        xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdo({"click", "1"});
    }
};

TEST_F(SettingsWindowX11, CtrlCommaOpensItASwitchIsSavedAndEscapeClosesIt) {
    const stdfs::path path = dir_ / "s.md";
    std::ofstream(path, std::ios::binary) << "Some text\n";
    start_app({path.string()}, "Morv — s.md");
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;

    xdo({"key", "ctrl+comma"});
    const bool opened = word("Appearance").has_value();
    if (!opened)
        for (auto& w : words(window_))
            std::printf("read: %s\n", w.text.c_str());
    ASSERT_TRUE(opened) << "no \"Saved instantly\" footer on screen; the editor said: "
                                   << read_text(dir_ / "app.err");
    auto general = word("General");
    ASSERT_TRUE(general) << "Tesseract found no \"General\" tab";
    click(*general);
    // The whole row toggles its switch, title included.
    auto hot = word("Hot");
    ASSERT_TRUE(hot) << "Tesseract found no \"Hot Exit\" row";
    click(*hot);
    EXPECT_TRUE(eventually(10s, [&] { return read_text(preferences_file()).find("hot_exit = false\n") != std::string::npos; }))
        << read_text(preferences_file()) << read_text(dir_ / "app.err");

    xdo({"key", "Escape"});
    EXPECT_TRUE(eventually(30s, [&] { return !shown("Appearance"); })) << "the window is still on screen";
    EXPECT_EQ(read_text(path), "Some text\n") << "no setting is written into the document";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
