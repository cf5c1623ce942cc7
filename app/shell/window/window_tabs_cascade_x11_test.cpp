// A second window under the test's own Xvfb: Ctrl+N in a window of the sample opens an untitled
// document in a window of its own, cascaded 28 points right and down of the first (kept on the
// screen), each titled from its active tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::Geometry;
using testing::XSession;

class WindowTabsCascade : public XSession {};

TEST_F(WindowTabsCascade, ASecondWindowIsCascaded28PointsRightAndDown) {
    start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
    auto first = geometry();
    ASSERT_TRUE(first) << last_tool_error_;
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    ASSERT_TRUE(tool({"xdotool", "key", "ctrl+n"})) << last_tool_error_;
    std::string second_id;
    ASSERT_TRUE(eventually(20s, [&] {
        auto found = tool({"xdotool", "search", "--name", "Morv — Untitled"});
        if (!found || found->empty())
            return false;
        second_id = found->substr(0, found->find('\n'));
        return true;
    })) << "no second window titled \"Morv — Untitled\"";
    const std::string first_id = window_;
    window_ = second_id;
    auto second = geometry();
    window_ = first_id;
    ASSERT_TRUE(second) << last_tool_error_;
    EXPECT_EQ(second->x - first->x, 28);
    // Down by 28 as far as the screen allows: a window of the screen's full height (the default
    // on this 800-point screen) stays at the top.
    EXPECT_EQ(second->y, std::min(first->y + 28, 800 - second->height));
    // The first window still shows its own document's title.
    auto titled = tool({"xdotool", "search", "--name", "Morv — sample.md"});
    EXPECT_TRUE(titled && !titled->empty());
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
