// The desktop's dark appearance under X11: morv-app on its own Xvfb (testing/x_session.hpp) with
// GTK told to use its dark theme variant, and the default preferences (theme System).
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "app/shell/testing/paper_margins.hpp"
#include "testing/x_session.hpp"
#include "view/theme.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::off_paper;
using testing::Shot;
using testing::XSession;

// Light pixels: text drawn on a dark paper.
std::size_t light_ink(const Shot& shot) {
    std::size_t light = 0;
    for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        light += static_cast<unsigned char>(shot.rgb[i]) > 0xa0;
    return light;
}

class WindowThemes : public XSession {};

TEST_F(WindowThemes, GtkDarkThemeStartsASystemThemedWindowInQuietDarksPaper) {
    start_app({(dir_ / "sample.md").string()}, "Morv — sample.md", {"GTK_THEME=Adwaita:dark"});
    const Color paper = base_palette(Theme::QuietDark).paper;
    std::optional<Shot> last;
    const bool dark = eventually(15s, [&] {
        auto a = area();
        last = a ? screenshot("root", a->g) : std::nullopt;
        return last && off_paper(*last, paper) == 0;
    });
    ASSERT_TRUE(last) << last_tool_error_;
    EXPECT_TRUE(dark) << fmt::format("{} margin pixels are not QuietDark's paper #{:02x}{:02x}{:02x}",
                                     off_paper(*last, paper), paper.r, paper.g, paper.b);
    EXPECT_GT(light_ink(*last), 2000u) << "the sample's text is drawn in light ink";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
