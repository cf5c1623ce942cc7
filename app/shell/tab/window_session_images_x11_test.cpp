// Images of a document in a real window: morv-app under the test's own Xvfb opens a document of
// twenty PNG files made by ImageMagick, never has more than eight loads in flight (the worker's
// own count, printed by the MORV_TRACE_IMAGES trace as it ends), and in the end draws every one;
// and a file dragged from another application's window onto the editor's is inserted.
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
using testing::Child;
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

#ifdef MORV_DROP_SOURCE
// A drop from another application: of a PNG, a remote address and a PDF only the PNG arrives,
// inserted into the document, and nothing else opens.
TEST_F(WindowImages, AFileDroppedFromAnotherApplicationIsInserted) {
    ASSERT_TRUE(tool({"convert", "-size", "64x32", "xc:#ff00ff", (dir_ / "dropped.png").string()})) << last_tool_error_;
    std::ofstream(dir_ / "paper.pdf") << "%PDF-1.4\n";
    std::ofstream(dir_ / "target.md") << "Drop here.\n";
    ASSERT_NO_FATAL_FAILURE(start_app({(dir_ / "target.md").string()}, "Morv — target.md"));
    const auto target = area();
    ASSERT_TRUE(target);
    // The source goes where the editor's window is not, and on top of it.
    Child& source = start("source", {MORV_DROP_SOURCE, "1150", "1480", "file://" + (dir_ / "dropped.png").string(),
                                     "https://example.com/remote.png", "file://" + (dir_ / "paper.pdf").string()});
    ASSERT_TRUE(eventually(15s, [&] { return out_of("source").find("ready") != std::string::npos; }))
        << err_of("source");
    ASSERT_TRUE(wait_for_window("morv drop source"));
    std::this_thread::sleep_for(300ms);
    const int to_x = target->g.x + target->g.width / 2, to_y = target->g.y + target->g.height / 3;
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "1200", "1530"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 10; ++step) {
        const int x = 1200 + (to_x - 1200) * step / 10, y = 1530 + (to_y - 1530) * step / 10;
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    int drawn = 0;
    EXPECT_TRUE(eventually(20s, [&] {
        auto shot = screenshot(window_);
        drawn = shot ? magenta_bands(*shot) : 0;
        return drawn == 1;
    })) << drawn << " images drawn: " << err_of("app");
    EXPECT_TRUE(stdfs::is_regular_file(dir_ / "assets" / "dropped.png"));
    EXPECT_TRUE(windows_named("Morv — paper.pdf").empty());
    source.stop();
    expect_clean_exit_on_sigterm();
}
#endif

}  // namespace
}  // namespace morv
