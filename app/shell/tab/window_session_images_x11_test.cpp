// Images of a document in a real window: morv-app under the test's own Xvfb opens a document of
// twenty PNG files made by ImageMagick, never has more than eight loads in flight (the worker's
// own count, printed by the MORV_TRACE_IMAGES trace as it ends), and in the end draws every one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::Shot;
using testing::XSession;

constexpr int IMAGES = 20;

class WindowImages : public XSession {
protected:
    // Tall enough for the window to show the twenty images at once.
    WindowImages() { screen_ = "1280x1600x24"; }

    // The images are magenta, a colour no theme uses: the bands of rows that hold it are the
    // images drawn, one band each, since each is a block of its own.
    static int magenta_bands(const Shot& shot) {
        int bands = 0;
        bool inside = false;
        for (int y = 0; y < shot.height; ++y) {
            int count = 0;
            for (int x = 0; x < shot.width; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(shot.rgb.data()) + (std::size_t(y) * shot.width + x) * 3;
                count += p[0] > 0xe0 && p[1] < 0x40 && p[2] > 0xe0;
            }
            const bool row = count >= 20;
            bands += row && !inside;
            inside = row;
        }
        return bands;
    }
};

TEST_F(WindowImages, TwentyImagesLoadEightAtATimeAndAreAllDrawn) {
    std::string doc = "# Pictures\n\n";
    for (int i = 0; i < IMAGES; ++i) {
        const std::string name = fmt::format("img{:02}.png", i);
        ASSERT_TRUE(tool({"convert", "-size", "48x24", "xc:#ff00ff", (dir_ / name).string()})) << last_tool_error_;
        doc += fmt::format("![]({})\n\n", name);
    }
    std::ofstream(dir_ / "pictures.md") << doc;
    ASSERT_NO_FATAL_FAILURE(start_app({(dir_ / "pictures.md").string()}, "Morv — pictures.md", {"MORV_TRACE_IMAGES=1"}));
    int drawn = 0;
    EXPECT_TRUE(eventually(30s, [&] {
        auto shot = screenshot(window_);
        drawn = shot ? magenta_bands(*shot) : 0;
        return drawn == IMAGES;
    })) << drawn << " of " << IMAGES << " images drawn";

    app_.signal(SIGTERM);
    auto status = app_.wait(15s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err_of("app");
    const std::string err = testing::read_text(dir_ / "app.err");
    const std::string line = "morv: trace: at most ";
    const auto at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    const int peak = std::atoi(err.c_str() + at + line.size());
    RecordProperty("peak_in_flight", peak);
    EXPECT_GE(peak, 1) << err;
    EXPECT_LE(peak, 8) << err;
    EXPECT_EQ(testing::read_text(dir_ / "validation.log"), "");
}

}  // namespace
}  // namespace morv
