// Tabs dragged between real windows: morv-app with tabs in one window under openbox on the
// test's own Xvfb. A tab dragged out of its window and released over the desktop becomes a
// window of its own; dragged back onto the first window's strip it joins it, and its window goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::Word;
using testing::XSession;

class WindowTabDrag : public XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        const stdfs::path support = dir_ / "home" / ".local" / "share" / "morv";
        stdfs::create_directories(support);
        std::ofstream(support / "preferences.conf") << "window_behavior = tabs\n";
        start_window_manager();
        start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // The centre of the tab titled "Untitled" in `window`'s strip, on the screen.
    std::optional<std::pair<int, int>> untitled_tab(const std::string& window) {
        std::optional<std::pair<int, int>> at;
        window_ = window;
        eventually(60s, [&] {
            auto a = area();
            if (!a)
                return false;
            for (const Word& w : words(a->id))
                if (w.text == "Untitled" && w.top < 40) {
                    at = std::pair{a->g.x + w.left + w.width / 2, a->g.y + 20};
                    return true;
                }
            return false;
        });
        return at;
    }
    // A press at `from`, moved in steps as a hand moves, released at `to`.
    void drag(std::pair<int, int> from, std::pair<int, int> to) {
        xdo({"mousemove", std::to_string(from.first), std::to_string(from.second)});
        xdo({"mousedown", "1"});
        for (int step = 1; step <= 12; ++step) {
            const int x = from.first + (to.first - from.first) * step / 12;
            const int y = from.second + (to.second - from.second) * step / 12;
            xdo({"mousemove", std::to_string(x), std::to_string(y)});
            std::this_thread::sleep_for(30ms);
        }
        xdo({"mouseup", "1"});
    }
};

TEST_F(WindowTabDrag, ATabLeavesForAWindowOfItsOwnAndComesBackToTheStrip) {
    const std::string first = window_;
    xdo({"key", "ctrl+t"});
    ASSERT_TRUE(eventually(10s, [&] { return windows_named("Morv — Untitled") == std::vector{first}; }))
        << "no new tab in the first window";
    auto tab = untitled_tab(first);
    ASSERT_TRUE(tab) << "Tesseract found no \"Untitled\" tab";
    auto whole = geometry();
    ASSERT_TRUE(whole);

    // Out to the right of the window, over the bare desktop.
    drag(*tab, {whole->x + whole->width + 60, whole->y + 300});
    std::string second;
    ASSERT_TRUE(eventually(15s, [&] {
        auto ids = windows_named("Morv — Untitled");
        if (ids.size() != 1 || ids[0] == first)
            return false;
        second = ids[0];
        return windows_named("Morv — sample.md") == std::vector{first};
    })) << "the tab did not become a window of its own";

    // Back onto the first window's strip, right of its remaining tab.
    xdo({"windowmove", "--sync", second, "200", "420"});
    xdo({"windowactivate", "--sync", second});
    auto moved = untitled_tab(second);
    ASSERT_TRUE(moved) << "the new window shows no \"Untitled\" tab";
    window_ = first;
    auto strip = area();
    ASSERT_TRUE(strip);
    drag(*moved, {strip->g.x + 700, strip->g.y + 20});
    EXPECT_TRUE(eventually(15s, [&] {
        return windows_named("Morv — Untitled") == std::vector{first} && windows_named("Morv — sample.md").empty();
    })) << "the tab did not join the first window";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
