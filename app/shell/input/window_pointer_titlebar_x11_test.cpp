// The drawn top bar under a real window manager: openbox on the test's own Xvfb, morv-app on a
// copy of the sample. A double click follows the desktop's setting (maximise by default,
// iconify with gtk-titlebar-double-click=minimize), and a press dragged along the bar moves the
// window.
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
using testing::XSession;

class WindowTitleBar : public XSession {
protected:
    void start(const std::string& double_click_setting = {}) {
        if (!double_click_setting.empty()) {
            const stdfs::path folder = dir_ / "home" / ".config" / "gtk-3.0";
            stdfs::create_directories(folder);
            std::ofstream(folder / "settings.ini") << "[Settings]\ngtk-titlebar-double-click=" << double_click_setting
                                                   << "\n";
        }
        start_window_manager();
        start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    std::string wm_state() { return tool({"xprop", "-id", window_, "_NET_WM_STATE"}).value_or(""); }
    bool maximised() {
        const std::string s = wm_state();
        return s.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               s.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    }
    bool iconified() { return wm_state().find("_NET_WM_STATE_HIDDEN") != std::string::npos; }
    // A point of the top bar's empty middle, on the screen: 200 points into the drawing area
    // and halfway down the 40-point bar.
    std::pair<int, int> bar_point() {
        auto a = area();
        EXPECT_TRUE(a) << "no drawing area";
        return a ? std::pair{a->g.x + 200, a->g.y + 20} : std::pair{0, 0};
    }
    void double_click_bar() {
        auto [x, y] = bar_point();
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
        xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    }
};

TEST_F(WindowTitleBar, ADoubleClickTogglesMaximised) {
    start();
    ASSERT_FALSE(maximised()) << wm_state();
    double_click_bar();
    EXPECT_TRUE(eventually(10s, [&] { return maximised(); })) << "not maximised: " << wm_state();
    // Wait out the click interval, so the next pair is a double click of its own.
    std::this_thread::sleep_for(600ms);
    double_click_bar();
    EXPECT_TRUE(eventually(10s, [&] { return !maximised(); })) << "still maximised: " << wm_state();
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowTitleBar, WithTheMinimiseSettingADoubleClickIconifies) {
    start("minimize");
    double_click_bar();
    EXPECT_TRUE(eventually(10s, [&] { return iconified(); })) << "not iconified: " << wm_state();
    EXPECT_FALSE(maximised());
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowTitleBar, DraggingTheBarMovesTheWindow) {
    start();
    auto before = geometry();
    ASSERT_TRUE(before);
    auto [x, y] = bar_point();
    xdo({"mousemove", std::to_string(x), std::to_string(y)});
    xdo({"mousedown", "1"});
    // In steps, as a hand moves, until the window follows (the window manager takes the move
    // once the press has left the slop, whenever the editor gets to that motion).
    int step = 0;
    const bool moved = eventually(15s, [&] {
        if (step < 40) {
            ++step;
            xdo({"mousemove", std::to_string(x + 6 * step), std::to_string(y + 3 * step)});
        }
        auto now = geometry();
        return now && now->x > before->x && now->y > before->y;
    });
    xdo({"mouseup", "1"});
    EXPECT_TRUE(moved) << "the window stayed at " << before->x << ", " << before->y;
    auto after = geometry();
    ASSERT_TRUE(after);
    EXPECT_GT(after->x, before->x);
    EXPECT_GT(after->y, before->y);
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
