// The self-tests' fixture images: written into a new folder, accepted by each format's own
// Debian tool, decoded by ours to the expected probe colour, and the probe check refusing near
// misses.
#include "app/image_fixtures.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using image::testing::quoted;
using image::testing::run;

// The extension is passed to the decoder as the format name, or an empty string when the path has
// none. A failed open and a failed decode both come back as the error, so a test can print its
// text.
Result<DecodedImage> decode_path(const stdfs::path& path) {
    auto file = open_image_file(path);
    if (!file)
        return std::unexpected(file.error());
    return decode_image_file(std::move(*file), image_extension(path).value_or(""), MAX_DECODE_PIXELS,
                             DISPLAY_MAX_SIDE, {});
}

class ImageFixture : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each starts with its own folder and
    // freshly written files. A failed assertion here skips the test body, which therefore never
    // sees an empty paths_.
    void SetUp() override {
        auto written = write_image_fixtures(dir_ / "new" / "nested" / "folder");
        ASSERT_TRUE(written) << written.error().text;
        paths_ = *written;
    }
    fs::ScratchFolder dir_;
    std::vector<stdfs::path> paths_;
};

TEST_F(ImageFixture, FiveFilesInTableOrderInANewNestedFolder) {
    const char* names[] = {"fixture.png", "fixture.jpg", "fixture.webp", "fixture.gif", "fixture.jxl"};
    // This has to stop the test on failure, because the loop below indexes five entries.
    ASSERT_EQ(paths_.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(paths_[i].filename(), names[i]);
        EXPECT_EQ(paths_[i].parent_path(), dir_ / "new" / "nested" / "folder");
        EXPECT_TRUE(stdfs::is_regular_file(paths_[i]));
    }
    // writing again over the same files succeeds
    EXPECT_TRUE(write_image_fixtures(dir_ / "new" / "nested" / "folder"));
}

TEST_F(ImageFixture, EachFormatsOwnToolAcceptsItsFixture) {
    // The commands below pick their file by position, so they depend on the order png, jpg, webp,
    // gif, jxl.
    ASSERT_EQ(paths_.size(), 5u);
    const std::string checks[] = {
        "pngcheck -v " + quoted(paths_[0]),
        "djpeg -pnm " + quoted(paths_[1]) + " > /dev/null",
        "dwebp -quiet " + quoted(paths_[2]) + " -ppm -o /dev/null",
        "gifsicle --info " + quoted(paths_[3]),
        "djxl " + quoted(paths_[4]) + " " + quoted(dir_ / "out.ppm") + " --quiet 2> /dev/null",
    };
    for (const std::string& command : checks)
        EXPECT_TRUE(run(command)) << command;
    auto png = run("pngcheck -v " + quoted(paths_[0]));
    ASSERT_TRUE(png);
    EXPECT_NE(png->find("256 x 104 image, 24-bit RGB, non-interlaced"), std::string::npos) << *png;
    auto gif = run("gifsicle --info " + quoted(paths_[3]));
    ASSERT_TRUE(gif);
    // GIF colour tables hold a power of two entries, so three colours take a table of 4.
    EXPECT_NE(gif->find("global color table [4]"), std::string::npos) << *gif;  // background, accent, label
    EXPECT_NE(gif->find("logical screen 256x104"), std::string::npos) << *gif;
}

TEST_F(ImageFixture, EveryFixtureDecodesToItsProbeColour) {
    for (const stdfs::path& path : paths_) {
        SCOPED_TRACE(path.filename().string());
        auto image = decode_path(path);
        ASSERT_TRUE(image) << image.error().text;
        EXPECT_EQ(image->width, FIXTURE_WIDTH);
        EXPECT_EQ(image->height, FIXTURE_HEIGHT);
        EXPECT_TRUE(fixture_pixel_matches(path, *image));
        // the exact formats keep the drawing itself
        const std::string extension(image_extension(path).value_or(""));
        // JPEG and JPEG XL are held only to the size and the probe check, while these three must
        // equal the drawing in every byte, alpha included.
        if (extension == "png" || extension == "webp" || extension == "gif") {
            EXPECT_EQ(image->pixels, draw_image_fixture(extension));
        }
    }
}

TEST_F(ImageFixture, TheDrawingHasItsShapeAndLabelWhereTheyBelong) {
    const auto png = draw_image_fixture("png");
    // Pixels are rows of four bytes each, so (16, 16) starts at (16 * 256 + 16) * 4 = 16448. Alpha
    // is left out of the comparison.
    auto at = [&](const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * FIXTURE_WIDTH + std::size_t(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(png, 202, 52), (std::array<int, 3>{54, 164, 151}));   // the diamond's centre
    EXPECT_EQ(at(png, 16, 16), (std::array<int, 3>{25, 100, 103}));    // the probe
    EXPECT_EQ(at(png, 24, 35), (std::array<int, 3>{250, 244, 227}));   // P's top left dot
    EXPECT_EQ(at(png, 28, 39), (std::array<int, 3>{250, 244, 227}));
    EXPECT_EQ(at(png, 44, 35), (std::array<int, 3>{25, 100, 103}));    // P's top right is dark
    EXPECT_EQ(at(png, 140, 52), (std::array<int, 3>{25, 100, 103}));   // no shape left of 148
    const auto gif = draw_image_fixture("gif");
    EXPECT_EQ(at(gif, 160, 0), (std::array<int, 3>{185, 140, 55}));    // 8 + 0 is even
    // One cell further down the sum is 8 + 1, which is odd, so the background shows.
    EXPECT_EQ(at(gif, 160, 20), (std::array<int, 3>{104, 79, 32}));
    EXPECT_EQ(at(gif, 147, 0), (std::array<int, 3>{104, 79, 32}));     // x > 147 only
    const auto webp = draw_image_fixture("webp");
    EXPECT_EQ(at(webp, 202, 52), (std::array<int, 3>{42, 84, 139}));   // the ring's hole
    // Thirty pixels right of the centre is past the hole and on the ring itself.
    EXPECT_EQ(at(webp, 202 + 30, 52), (std::array<int, 3>{83, 148, 212}));
}

TEST_F(ImageFixture, NearMissesDoNotMatch) {
    auto png = decode_path(paths_[0]);
    ASSERT_TRUE(png);
    // other sizes
    for (auto [w, h] : {std::pair{255u, 104u}, {256u, 105u}, {128u, 52u}, {512u, 208u}}) {
        DecodedImage resized{w, h, image::resample(png->pixels, FIXTURE_WIDTH, FIXTURE_HEIGHT, w, h)};
        EXPECT_FALSE(fixture_pixel_matches(paths_[0], resized)) << w << "x" << h;
    }
    // a PNG whose probe is off by 5 in one channel, written and decoded again
    for (int channel = 0; channel < 3; ++channel) {
        // A fresh copy for each channel keeps the other two exact. The probe is 25, 100, 103, so
        // adding 5 cannot wrap a byte.
        DecodedImage off = *png;
        off.pixels[(std::size_t{FIXTURE_PROBE_Y} * FIXTURE_WIDTH + FIXTURE_PROBE_X) * 4 + channel] += 5;
        // PNG is lossless, so the difference of 5 survives the write and the decode.
        auto bytes = image::encode_png(image::PixelView(off.width, off.height, off.pixels));
        ASSERT_TRUE(bytes);
        const stdfs::path path = dir_ / "off.png";
        image::testing::write_file(path, std::string(bytes->begin(), bytes->end()));
        auto back = decode_path(path);
        ASSERT_TRUE(back);
        EXPECT_FALSE(fixture_pixel_matches(path, *back)) << channel;
        // This lowers the copy in memory from 5 off to 4 off, the largest difference that is
        // accepted. It also shows that the row is found by extension, since off.png is no
        // fixture's name.
        off.pixels[(std::size_t{FIXTURE_PROBE_Y} * FIXTURE_WIDTH + FIXTURE_PROBE_X) * 4 + channel] -= 1;
        EXPECT_TRUE(fixture_pixel_matches(path, off)) << channel;  // 4 still matches
    }
    DecodedImage clear = *png;
    // The colour stays right and only alpha changes, so the probe check must look at the fourth
    // byte too.
    clear.pixels[(std::size_t{FIXTURE_PROBE_Y} * FIXTURE_WIDTH + FIXTURE_PROBE_X) * 4 + 3] = 250;
    EXPECT_FALSE(fixture_pixel_matches(paths_[0], clear));
    // the right picture under a name with no row, or another row's
    for (const char* name : {"fixture.jpeg", "fixture.heic", "fixture.heif", "fixture", "fixture.gif"})
        EXPECT_FALSE(fixture_pixel_matches(dir_ / name, *png)) << name;
    // The size still says 256 x 104, but the buffer holds 106495 bytes instead of 106496. The
    // probe pixel is intact, so only a check of the buffer's length can refuse this.
    DecodedImage short_pixels = *png;
    short_pixels.pixels.pop_back();
    EXPECT_FALSE(fixture_pixel_matches(paths_[0], short_pixels));
}

TEST(ImageFixtureWrite, AFolderThatCannotBeMadeIsAnError) {
    fs::ScratchFolder dir;
    image::testing::write_file(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so the folder cannot be created. The
    // failure has to arrive in the result, as an exception would fail the test.
    auto written = write_image_fixtures(dir / "file" / "below");
    EXPECT_FALSE(written);
}

}  // namespace
}  // namespace morv
