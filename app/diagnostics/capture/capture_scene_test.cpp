// The scenes of a capture set: "{name}.png" in the set's folder at twice the window's size, or
// the set's fixed size when it matches; a fixed size that does not match writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>

#include "app/diagnostics/capture/capture_scene.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture/testing/validated_gpu.hpp"
#include "core/markdown/read.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// The printed lines, read back from a temporary file.
struct Lines {
    // tmpfile's file has no name to clean up: closing it in the destructor deletes it.
    std::FILE* file = std::tmpfile();
    ~Lines() { std::fclose(file); }
    std::string text() {
        // C requires a flush or a repositioning between writing and reading one stream. Rewinding
        // also means that every call returns all the lines since the start, not just the new ones.
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, file))
            out.append(buf, n);
        return out;
    }
};

// ImageMagick's "width height" of a picture.
std::string identify(const stdfs::path& png) {
    std::string out;
    FILE* p = popen(("identify -format '%w %h' '" + png.string() + "'").c_str(), "r");
    // A command that cannot be started yields an empty string, which equals none of the sizes
    // expected below.
    if (!p)
        return out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

TEST(CaptureScene, ScenesAreSavedUnderTheirNameAtTwiceTheWindowSize) {
    fs::ScratchFolder folder;
    Lines lines;
    CaptureSet set{testing::validated_offscreen_gpu(), folder.path(), std::nullopt, lines.file};
    // 2 × 320.6 = 641.2 is truncated to 641, and 2 × 240 is 480; a width rounded before doubling
    // would give 642.
    CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::WarmSepia, 320.6f, 240);
    ASSERT_TRUE(capture_scene(set, window, "sepia-small"));
    const stdfs::path png = folder.path() / "sepia-small.png";
    EXPECT_EQ(lines.text(), "Capture: " + png.string() + " (641×480, 2×)\n");
    EXPECT_EQ(identify(png), "641 480");
    gpu::expect_no_validation_messages();
}

TEST(CaptureScene, AFixedSizeMustBeTheFramesSize) {
    fs::ScratchFolder folder;
    Lines lines;
    CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::PaperLight, 300, 200);
    // The window of 300 × 200 points draws 600 × 400 pixels, exactly the fixed size of this set.
    CaptureSet matching{testing::validated_offscreen_gpu(), folder.path(), CaptureSize{600, 400}, lines.file};
    ASSERT_TRUE(capture_scene_fixed(matching, window, "fixed"));
    EXPECT_TRUE(stdfs::exists(folder.path() / "fixed.png"));

    // The two ways to be refused: a size that is wrong in its width alone, 640 instead of 600, and
    // no size at all.
    for (auto size : {std::optional<CaptureSize>{CaptureSize{640, 400}}, std::optional<CaptureSize>{}}) {
        CaptureSet other{testing::validated_offscreen_gpu(), folder.path(), size, lines.file};
        auto refused = capture_scene_fixed(other, window, "wrong");
        EXPECT_FALSE(refused);
        EXPECT_FALSE(stdfs::exists(folder.path() / "wrong.png"));
    }
    // All three sets write to the same file, so this also proves that the refused scenes printed
    // nothing.
    EXPECT_EQ(lines.text(), "Capture: " + (folder.path() / "fixed.png").string() + " (600×400, 2×)\n");
    gpu::expect_no_validation_messages();
}

}  // namespace
}  // namespace morv
