// Frames drawn only where they changed, in a real window: morv-app under the test's own Xvfb,
// typed into through XTEST, so that its frames go through the window's swapchain, each image
// brought up to date from the kept canvas. What the window shows then equals the same scene
// drawn whole, which a resize and back forces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::Shot;
using testing::XSession;

class WindowDamage : public XSession {
protected:
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // A few screenshots some way apart: the caret blinks, so one of them has either phase.
    std::vector<Shot> shots() {
        std::vector<Shot> list;
        for (int i = 0; i < 4; ++i) {
            if (auto shot = screenshot(window_))
                list.push_back(std::move(*shot));
            std::this_thread::sleep_for(170ms);
        }
        return list;
    }
    // Whether some screenshot of `a` equals one of `b`; the fewest differing pixels otherwise.
    static std::pair<bool, std::size_t> closest(const std::vector<Shot>& a, const std::vector<Shot>& b) {
        bool equal = false;
        std::size_t fewest = SIZE_MAX;
        for (const Shot& x : a)
            for (const Shot& y : b) {
                if (x.width != y.width || x.height != y.height || x.rgb.size() != y.rgb.size())
                    continue;
                std::size_t differ = 0;
                for (std::size_t i = 0; i < x.rgb.size(); i += 3)
                    differ += x.rgb.compare(i, 3, y.rgb, i, 3) != 0;
                fewest = std::min(fewest, differ);
                equal = equal || differ == 0;
            }
        return {equal, fewest};
    }
    // Two whole frames of the same scene: a new size and the old one again.
    std::vector<Shot> whole_shots() {
        const auto size = geometry();
        EXPECT_TRUE(size);
        if (!size)
            return {};
        xdo({"windowsize", "--sync", window_, std::to_string(size->width + 60), std::to_string(size->height)});
        std::this_thread::sleep_for(400ms);
        xdo({"windowsize", "--sync", window_, std::to_string(size->width), std::to_string(size->height)});
        std::this_thread::sleep_for(400ms);
        return shots();
    }
    // What the window shows now equals the same scene drawn whole.
    void expect_shown_as_drawn_whole() {
        const std::vector<Shot> typed = shots();
        ASSERT_FALSE(typed.empty());
        const std::vector<Shot> whole = whole_shots();
        ASSERT_FALSE(whole.empty());
        const auto [equal, fewest] = closest(typed, whole);
        EXPECT_TRUE(equal) << "the closest pair of screenshots differs in " << fewest << " pixels; the editor said "
                           << testing::read_text(dir_ / "app.err");
    }
};

TEST_F(WindowDamage, AWindowMappedAgainWhileTypingShowsWhatAWholeRedrawShows) {
    start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
    xdo({"windowfocus", "--sync", window_});
    xdo({"type", "--delay", "40", "Before"});
    std::this_thread::sleep_for(300ms);
    // The server forgets an unmapped window's pixels; keys typed as it comes back make frames
    // that change only a little while the whole window must be sent again.
    for (int i = 0; i < 3; ++i) {
        xdo({"windowunmap", "--sync", window_});
        xdo({"windowmap", "--sync", window_, "windowfocus", "--sync", window_, "type", "--delay", "5", "ab"});
        std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(300ms);
    const std::vector<Shot> typed = shots();
    ASSERT_FALSE(typed.empty());
    const auto [equal, fewest] = closest(typed, whole_shots());
    EXPECT_TRUE(equal) << "the closest pair of screenshots differs in " << fewest << " pixels; the editor said "
                       << testing::read_text(dir_ / "app.err");
}

TEST_F(WindowDamage, AfterTypingTheWindowShowsWhatAWholeRedrawShows) {
    start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
    xdo({"windowfocus", "--sync", window_});
    // Typing, deleting, a new paragraph and caret moves: a run of frames each drawn where it
    // changed, into swapchain images that fall behind the canvas by different amounts.
    xdo({"type", "--delay", "40", "Damage is drawn"});
    xdo({"key", "--delay", "40", "BackSpace", "BackSpace", "Return", "Left", "Left", "Up", "End"});
    xdo({"type", "--delay", "40", " again"});
    std::this_thread::sleep_for(300ms);
    expect_shown_as_drawn_whole();
    // The loading passes and the copies into the window's images are valid Vulkan.
    EXPECT_EQ(testing::read_text(dir_ / "validation.log"), "");
}

TEST_F(WindowDamage, AfterEditsThatMoveBlocksScrollsAndZoomTheWindowShowsWhatAWholeRedrawShows) {
    start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
    xdo({"windowfocus", "--sync", window_});
    // Frames whose unchanged blocks are copied from the frame before: blocks made and removed
    // above others, a paragraph that grows a line, a selection, scrolling, and a new zoom.
    xdo({"key", "--delay", "40", "Return", "Return", "BackSpace"});
    xdo({"type", "--delay", "20", "A line long enough to wrap at least once in the column of the window, and more."});
    xdo({"key", "--delay", "40", "shift+Left", "shift+Left", "shift+Left", "Right", "ctrl+End", "ctrl+Home"});
    xdo({"key", "--delay", "60", "Next", "Prior", "Down", "Down", "Return"});
    xdo({"type", "--delay", "20", "moved"});
    xdo({"key", "--delay", "100", "ctrl+minus"});
    xdo({"type", "--delay", "20", " zoomed"});
    std::this_thread::sleep_for(400ms);
    expect_shown_as_drawn_whole();
}

}  // namespace
}  // namespace morv
