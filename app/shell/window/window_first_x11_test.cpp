// The first window under X11: each test starts its own Xvfb and runs morv-app on a copy of the
// sample document (testing/x_session.hpp).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "app/shell/testing/paper_margins.hpp"
#include "testing/x_session.hpp"
#include "view/theme.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing::Child;
using testing::read_text;
using testing::Shot;
using testing::XSession;

// PaperLight's paper, #ffffff, in the margins.
std::size_t off_paper(const Shot& shot) { return testing::off_paper(shot, Color::rgb(0xffffff)); }

class WindowFirst : public XSession {
protected:
    void start_app() {
        XSession::start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
        auto line = report_line_;
        EXPECT_NE(line.find(" ms (sample.md)"), std::string::npos) << line;
        // Reported, not asserted: launch to first present under Xvfb on lavapipe.
        RecordProperty("launch_to_first_present", line.substr(0, line.size() - 1));
        std::cout << "[ figure   ] " << line;
    }
    // What Tesseract reads in a screenshot of the drawing area.
    std::string ocr_of_area() {
        auto a = area();
        if (!a)
            return {};
        auto png = (dir_ / "ocr.png").string();
        if (!tool({"import", "-window", a->id, png}))
            return {};
        return tool({"tesseract", png, "-"}, 60s).value_or("");
    }
};

TEST_F(WindowFirst, TheSampleOpensInAWindowOfItsDefaultSizeOnPaper) {
    start_app();
    // No window manager: the visible area is the whole screen, so 1040 × 800, centred.
    auto g = geometry();
    ASSERT_TRUE(g) << last_tool_error_;
    EXPECT_EQ(g->width, 1040);
    EXPECT_EQ(g->height, 800);
    EXPECT_EQ(g->x, 120);
    EXPECT_EQ(g->y, 0);
    // The menu bar takes the top of the window; the drawing area fills the rest.
    auto a = area();
    ASSERT_TRUE(a) << last_tool_error_;
    EXPECT_EQ(a->g.width, g->width);
    EXPECT_EQ(a->g.x, g->x);
    EXPECT_EQ(a->g.y + a->g.height, g->y + g->height);
    EXPECT_GT(a->g.y, g->y) << "below the menu bar";
    auto shot = screenshot("root", a->g);
    ASSERT_TRUE(shot) << last_tool_error_;
    EXPECT_EQ(off_paper(*shot), 0u);
    EXPECT_GT(ink(*shot), 2000u) << "the sample's text is drawn";
    // The first heading and paragraph read back.
    const std::string text = ocr_of_area();
    EXPECT_NE(text.find("A Short Tour of Morv"), std::string::npos) << text;
    EXPECT_NE(text.find("shows a Markdown file"), std::string::npos) << text;
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowFirst, AResizedWindowIsRedrawnToItsEdges) {
    start_app();
    // Smaller, then larger than the first size: a surface left at its old size would leave the
    // new part unpainted.
    for (auto [w, h] : {std::pair{700, 500}, std::pair{1100, 780}}) {
        ASSERT_TRUE(tool({"xdotool", "windowsize", window_, std::to_string(w), std::to_string(h)})) << last_tool_error_;
        std::optional<Shot> last;
        bool painted = eventually(15s, [&] {
            auto a = area();
            last = a ? screenshot(a->id) : std::nullopt;
            // The drawing area: the window's width, its height less the menu bar's.
            return last && last->width == w && last->height > h - 60 && last->height < h && off_paper(*last) == 0 &&
                   ink(*last) > 2000;
        });
        ASSERT_TRUE(last) << last_tool_error_;
        EXPECT_TRUE(painted) << fmt::format("{}×{}: {} pixels off the paper colour in a {}×{} shot", w, h,
                                            off_paper(*last), last->width, last->height);
        const std::string text = ocr_of_area();
        EXPECT_NE(text.find("Short Tour"), std::string::npos) << "the heading at " << w << "×" << h << ": " << text;
    }
    expect_clean_exit_on_sigterm();
}

TEST(WindowFirstWithoutDisplay, SaysItCannotOpenTheDisplay) {
    auto dir = stdfs::temp_directory_path() / fmt::format("morv-nodisplay-{}", getpid());
    stdfs::create_directories(dir);
    Child app;
    ASSERT_TRUE(app.start({MORV_APP_BINARY, "whatever.md"},
                          {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"),
                           "HOME=" + dir.string()},
                          dir / "out", dir / "err"));
    auto status = app.wait(15s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(read_text(dir / "err"), "morv: cannot open display (none)\n");
    EXPECT_EQ(read_text(dir / "out"), "");
    EXPECT_FALSE(stdfs::exists(dir / "whatever.md"));
    stdfs::remove_all(dir);
}

}  // namespace
}  // namespace morv
