// Local image decoding against the Debian encoders and decoders: every fixture is made here with
// the real tools, and our pixels are compared with what the formats' own decoders (or
// ImageMagick) make of the same file.
#include "app/images.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <map>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using image::Bitmap;
using image::testing::CONVERT;
using image::testing::max_difference;
using image::testing::read_file;
using image::testing::read_netpbm;
using image::testing::run;
using image::testing::write_file;

// Both sides are odd and they differ: codecs that work in blocks of 8 or 16 must handle partial
// blocks at the edges, and a picture with its sides exchanged cannot pass for an upright one.
constexpr std::uint32_t PATTERN_WIDTH = 67;
constexpr std::uint32_t PATTERN_HEIGHT = 45;

// What one decode gave, and every size it reported on the way.
struct Outcome {
    // Starts as a failure, so an Outcome that no decode has filled in cannot be taken for a
    // picture.
    Result<DecodedImage> image = fail("not decoded");
    std::vector<ImageSize> reported;
};

// Opens and decodes as one step. A failure to open lands in the same image field as a failure to
// decode, with reported left empty, so a test has a single place to look for the error text.
Outcome decode_path(const stdfs::path& path, std::uint64_t budget = MAX_DECODE_PIXELS,
                    std::uint32_t side = DISPLAY_MAX_SIDE) {
    Outcome out;
    auto file = open_image_file(path);
    if (!file) {
        out.image = std::unexpected(file.error());
        return out;
    }
    // A name without a listed extension is passed on as the empty string, which the decoder
    // answers with its unsupported format error.
    const std::string_view extension = image_extension(path).value_or("");
    // The callback appends instead of overwriting, so a size reported twice shows up as two
    // entries and fails the comparisons with a one-element list.
    out.image = decode_image_file(std::move(*file), extension, budget, side,
                                  [&](std::uint32_t w, std::uint32_t h) { out.reported.push_back({w, h}); });
    return out;
}

Bitmap as_bitmap(const DecodedImage& image) { return Bitmap{image.width, image.height, image.pixels}; }

std::string replace_all(std::string text, std::string_view key, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains the key is not
    // expanded again and the loop ends. The key must not be empty, as an empty one is found at
    // every position.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// A scratch folder with the test pattern in the forms the encoders read: {pam} (opaque),
// {apam} (with transparency), {png}, {apng}, {ppm}, {gif}, {agif}, and a second, different frame
// as {png2}, {gif2}. Commands name files with these keys and {out}, {dir}.
class Workshop {
public:
    Workshop() {
        Bitmap opaque = image::testing::test_pattern(PATTERN_WIDTH, PATTERN_HEIGHT, false);
        Bitmap clear = image::testing::test_pattern(PATTERN_WIDTH, PATTERN_HEIGHT, true);
        Bitmap second = opaque;
        // Steps over whole RGBA pixels and inverts three channels, leaving alpha alone: a red of
        // 10 becomes 245. The second frame thus differs strongly from the first, and a decoder
        // that returns the wrong frame of an animation is caught.
        for (std::size_t i = 0; i < second.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                second.pixels[i + c] = static_cast<std::uint8_t>(255 - second.pixels[i + c]);
        write_file(path("pattern.pam"), image::testing::write_pam(opaque));
        write_file(path("alpha.pam"), image::testing::write_pam(clear));
        write_file(path("second.pam"), image::testing::write_pam(second));
        // The chain stops at the first command that fails and leaves ok_ false, so a test has to
        // assert ready() before it uses the files. The PNG24 and PNG32 prefixes fix the colour
        // type, and leaving out the extra chunks keeps gamma and similar data from making two
        // decoders disagree.
        ok_ = sh(std::string(CONVERT) + " {dir}/pattern.pam -depth 8 -define png:exclude-chunk=all PNG24:{dir}/pattern.png") &&
              sh(std::string(CONVERT) + " {dir}/alpha.pam -depth 8 -define png:exclude-chunk=all PNG32:{dir}/alpha.png") &&
              sh(std::string(CONVERT) + " {dir}/second.pam -depth 8 -define png:exclude-chunk=all PNG24:{dir}/second.png") &&
              sh(std::string(CONVERT) + " {dir}/pattern.pam -depth 8 {dir}/pattern.ppm") &&
              sh(std::string(CONVERT) + " {dir}/pattern.pam {dir}/pattern.gif") &&
              sh(std::string(CONVERT) + " {dir}/alpha.pam {dir}/alpha.gif") &&
              sh(std::string(CONVERT) + " {dir}/second.pam {dir}/second.gif");
    }

    bool ready() const { return ok_; }
    stdfs::path path(std::string_view name) const { return dir_ / name; }

    std::string expand(std::string command, const std::string& out = "") const {
        // Without an output name {out} becomes empty text, so commands that name {out} need the
        // second argument.
        command = replace_all(std::move(command), "{out}", out.empty() ? "" : path(out).string());
        static const std::pair<const char*, const char*> FILES[] = {
            {"{pam}", "pattern.pam"}, {"{apam}", "alpha.pam"}, {"{png}", "pattern.png"}, {"{apng}", "alpha.png"},
            {"{ppm}", "pattern.ppm"}, {"{gif}", "pattern.gif"}, {"{agif}", "alpha.gif"}, {"{png2}", "second.png"},
            {"{gif2}", "second.gif"}};
        for (const auto& [key, file] : FILES)
            command = replace_all(std::move(command), key, path(file).string());
        // The braces are part of each key, so replacing {png} leaves {apng} and {png2} untouched,
        // and the order of the table does not matter.
        return replace_all(std::move(command), "{dir}", dir_.path().string());
    }

    // Runs a command; false when it failed.
    bool sh(const std::string& command, const std::string& out = "") const {
        return run(expand(command, out)).has_value();
    }

    // The pixels that a command prints as Netpbm.
    std::optional<Bitmap> pixels(const std::string& command, const std::string& out = "") const {
        // Nothing comes back when the command fails; otherwise the result is whatever read_netpbm
        // makes of the output, so callers assert it before using the pixels.
        auto printed = run(expand(command, out));
        if (!printed)
            return std::nullopt;
        return read_netpbm(*printed);
    }

private:
    fs::ScratchFolder dir_;
    // Stays false until the constructor has run its conversions.
    bool ok_ = false;
};

// ---- The extension list, limits and fitting ----

TEST(ImageExtension, MatchesTheListIgnoringCase) {
    // The less obvious rows: a trailing slash is ignored, so dir/x.png/ still counts; a name that
    // is just .png has no extension; an extension on a parent folder does not count; and the last
    // of several extensions decides, so x.png.txt is refused. The row with the byte 0xff is not
    // valid UTF-8 and must simply fail to match.
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"Photo.JPG", "jpg"},        {"scan.HEIF", "heif"},     {"a.tar.PNG", "png"},   {"x.Png", "png"},
        {"x.JPEG", "jpeg"},          {"x.webp", "webp"},        {"x.gif", "gif"},       {"x.jxl", "jxl"},
        {"x.heic", "heic"},          {"dir/x.png/", "png"},     {"/a.b/c.jpg", "jpg"},  {".png", std::nullopt},
        {"noextension", std::nullopt}, {"chart.tiff", std::nullopt}, {"x.bmp", std::nullopt}, {"x.", std::nullopt},
        {"x.png.txt", std::nullopt}, {"dir.png/x", std::nullopt}, {".", std::nullopt},   {"..", std::nullopt},
        {"/", std::nullopt},         {"", std::nullopt},        {"x.p\xffg", std::nullopt},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(image_extension(path), expected) << path;
}

TEST(ImageExtension, ListIsTheProgramsOrder) {
    // Both the members and their order are pinned, so adding a format means changing this list as
    // well.
    const std::vector<std::string_view> expected = {"png", "jpg", "jpeg", "webp", "gif", "jxl", "heic", "heif"};
    EXPECT_EQ(std::vector<std::string_view>(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end()), expected);
}

TEST(ImageDecodeLimit, AcceptsAndRefusesAtTheEdges) {
    struct Case {
        std::uint32_t width, height;
        bool accepted;
    };
    // Two separate limits meet here. 16384 × 2048 is 33,554,432 pixels and passes, while 8193 ×
    // 4097 is 33,566,721 and fails although each side is well below 16384. 16385 × 1 fails on its
    // side alone. The pair of UINT32_MAX guards the arithmetic: computed in 32 bits, that product
    // would wrap to 1 and look tiny.
    const Case cases[] = {{16384, 2048, true}, {2048, 16384, true},   {1, 16384, true}, {1, 1, true},
                          {16385, 1, false},   {1, 16385, false},     {8193, 4097, false},
                          {0, 1, false},       {1, 0, false},         {0, 0, false},
                          {16384, 16384, false}, {UINT32_MAX, UINT32_MAX, false}};
    for (const auto& c : cases) {
        auto result = check_decode_limit(c.width, c.height);
        EXPECT_EQ(result.has_value(), c.accepted) << c.width << " x " << c.height;
        // The error is read just when there is one; a size accepted by mistake has already failed
        // the expectation above.
        if (!c.accepted && !result) {
            EXPECT_EQ(result.error().text, "Image dimensions exceed the decode limit");
        }
    }
}

TEST(ImageFit, DisplayFittingBindsOnTheLongestSide) {
    struct Case {
        std::uint32_t width, height;
        ImageSize fitted;
    };
    // The shorter side follows in proportion and is rounded: 2000 × 2048 / 3000 is 1365.3 and
    // gives 1365, and 1000 × 2048 / 2049 is 999.5 and gives 1000. It never drops to zero: 3 × 2048
    // / 16384 is 0.375, yet the answer is 1. Sizes that already fit, such as 100 × 50, are not
    // enlarged.
    const Case cases[] = {{4032, 3024, {2048, 1536}}, {3000, 2000, {2048, 1365}}, {2049, 1000, {2048, 1000}},
                          {16384, 1, {2048, 1}},      {1, 16384, {1, 2048}},      {2048, 2048, {2048, 2048}},
                          {3000, 4000, {1536, 2048}}, {4000, 3000, {2048, 1536}}, {100, 50, {100, 50}},
                          {16384, 2048, {2048, 256}}, {16384, 3, {2048, 1}}};
    for (const auto& c : cases)
        EXPECT_EQ(fit_image_size(MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, c.width, c.height), c.fitted)
            << c.width << " x " << c.height;
}

TEST(ImageFit, ExportFittingWithThePixelBudget) {
    struct Case {
        std::uint32_t max_side, width, height;
        ImageSize fitted;
    };
    // Either limit can bind. 4000 × 3000 with side 1300 is held by the side, but with side 4000 it
    // is the pixel budget that shrinks it to 1632 × 1224, which is 1,997,568 pixels. 2000 × 1001
    // lies inside a side of 5000 and still loses a row and a column to the budget. For 2000 × 10
    // at side 1300 the short side works out at 6.5 and comes out as 6.
    const Case cases[] = {{1300, 4000, 3000, {1300, 975}},  {1344, 4000, 3000, {1344, 1008}},
                          {4000, 4000, 3000, {1632, 1224}}, {1300, 2000, 10, {1300, 6}},
                          {1300, 1000, 1000, {1000, 1000}}, {1300, 1414, 1414, {1300, 1300}},
                          {5000, 2000, 1001, {1999, 1000}}, {1300, 10000, 1, {1300, 1}},
                          {1300, 3000, 7, {1300, 3}}};
    for (const auto& c : cases)
        EXPECT_EQ(fit_image_size(EXPORT_PIXEL_BUDGET, c.max_side, c.width, c.height), c.fitted)
            << c.width << " x " << c.height << " side " << c.max_side;
}

TEST(ImageFit, FittedImageIsResampledOnlyWhenTheSizeChanges) {
    DecodedImage small{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 7)};
    // One byte differs from its neighbours, so a needless pass through the resampler would spread
    // it and the comparison below would fail.
    small.pixels[5] = 200;
    const DecodedImage same = fit_decoded_image(small, MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE);
    EXPECT_EQ(same.pixels, small.pixels);

    // A flat colour stays exactly that colour whatever the shrink.
    DecodedImage flat{4000, 3, {}};
    // Builds 12,000 equal pixels that are partly transparent. Alpha 99 matters, because a
    // resampler that weighs colour by alpha has to come back to exactly 10, 120, 250.
    for (std::size_t i = 0; i < std::size_t{4000} * 3; ++i)
        flat.pixels.insert(flat.pixels.end(), {10, 120, 250, 99});
    const DecodedImage fitted = fit_decoded_image(flat, EXPORT_PIXEL_BUDGET, 1300);
    ASSERT_EQ(fitted.width, 1300u);
    // 3 × 1300 / 4000 is 0.975, which ends as one row. These sizes are asserted before the loop
    // below indexes the pixels.
    ASSERT_EQ(fitted.height, 1u);
    ASSERT_EQ(fitted.pixels.size(), std::size_t{1300} * 4);
    for (std::size_t i = 0; i < fitted.pixels.size(); i += 4)
        ASSERT_EQ((std::array<int, 4>{fitted.pixels[i], fitted.pixels[i + 1], fitted.pixels[i + 2], fitted.pixels[i + 3]}),
                  (std::array<int, 4>{10, 120, 250, 99}));
}

// ---- Opening ----

TEST(ImageOpen, SizeLimitAndFileKinds) {
    fs::ScratchFolder dir;
    auto sized = [&](const char* name, off_t size) {
        const stdfs::path p = dir / name;
        write_file(p, "");
        // Extending an empty file with truncate leaves a hole, so files of 64 MiB cost next to no
        // disk space. Their content is all zeros, which is enough here because they are opened and
        // not decoded.
        EXPECT_EQ(::truncate(p.c_str(), size), 0);
        return p;
    };
    EXPECT_TRUE(open_image_file(sized("limit.png", off_t{67108864})).has_value());
    // One byte more than the 67,108,864 that was just accepted, so the two lines together fix the
    // exact edge.
    auto over = open_image_file(sized("over.png", off_t{67108864} + 1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, "Image exceeds the file size limit");

    stdfs::create_directory(dir / "folder.png");
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    // The link itself is followed, and what counts is the target: a character device is not a
    // regular file even under a .png name.
    stdfs::create_symlink("/dev/zero", dir / "zero.png");
    std::vector<stdfs::path> paths = {dir / "folder.png", dir / "fifo.png", dir / "zero.png", "/dev/null"};
    // A device node named x.png, where the test may make one (as root).
    if (::mknod((dir / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        paths.push_back(dir / "device.png");
    for (const stdfs::path& p : paths) {
        // In a child with an alarm: a FIFO that blocked the open would hang the test.
        auto child = fs::run_in_child(
            [&](const auto& report) {
                auto r = open_image_file(p);
                // An assertion that failed inside the child would not reach this process, so the
                // child sends its outcome back as text to be compared here.
                report(r ? std::string("opened") : r.error().text);
                return 0;
            },
            5);
        // A status of 0 shows that the child returned by itself and was not stopped by its alarm.
        EXPECT_EQ(child.status, 0) << p;
        EXPECT_EQ(child.output, "Image is not a regular file") << p;
    }
    auto missing = open_image_file(dir / "missing.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

// ---- Decoding, against the formats' own decoders ----

struct CodecCase {
    const char* name;
    const char* file;       // its extension picks the decoder
    const char* make;       // writes {out}
    const char* reference;  // prints the expected pixels as Netpbm
    int tolerance;          // per channel
};

std::string im_pam(std::string_view input) { return std::string(CONVERT) + " " + std::string(input) + " pam:-"; }

// The tolerance follows from how the reference is made. It is 0 where both sides should give
// identical pixels, 1 where 16-bit samples are reduced to 8 or lossy JPEG XL is rounded, and 2 for
// CMYK, where a colour conversion comes in. Lossless JPEG XL is compared with its source picture,
// and animated files are compared with their first frame.
const CodecCase CODEC_CASES[] = {
    {"png_rgb", "rgb.png", "cp {png} {out}", "/usr/bin/convert {out} pam:-", 0},
    {"png_rgba", "rgba.png", "cp {apng} {out}", "/usr/bin/convert {out} pam:-", 0},
    {"png_grey", "grey.png",
     "/usr/bin/convert {pam} -colorspace Gray -depth 8 -define png:color-type=0 -define png:exclude-chunk=all {out}",
     "/usr/bin/convert {out} pam:-", 0},
    {"png_grey_alpha", "grey_alpha.png",
     "/usr/bin/convert {apam} -colorspace Gray -depth 8 -define png:color-type=4 -define png:exclude-chunk=all {out}",
     "/usr/bin/convert {out} pam:-", 0},
    {"png_grey_1bit", "grey1.png",
     "/usr/bin/convert {pam} -colorspace Gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0 "
     "-define png:exclude-chunk=all {out}",
     "/usr/bin/convert {out} pam:-", 0},
    {"png_palette", "palette.png", "/usr/bin/convert {pam} -define png:exclude-chunk=all PNG8:{out}",
     "/usr/bin/convert {out} pam:-", 0},
    {"png_palette_trns", "palette_trns.png",
     "/usr/bin/convert {apam} -channel A -threshold 50% +channel -colors 200 "
     "-define png:exclude-chunk=gAMA,cHRM,bKGD,tIME,tEXt,date PNG8:{out}",
     "/usr/bin/convert {out} pam:-", 0},
    {"png_16bit", "deep.png", "/usr/bin/convert {pam} -depth 16 -define png:exclude-chunk=all PNG48:{out}",
     "/usr/bin/convert {out} -depth 8 pam:-", 1},
    {"png_16bit_alpha", "deep_alpha.png", "/usr/bin/convert {apam} -depth 16 -define png:exclude-chunk=all PNG64:{out}",
     "/usr/bin/convert {out} -depth 8 pam:-", 1},
    {"png_interlaced", "adam7.png", "/usr/bin/convert {apam} -interlace PNG -define png:exclude-chunk=all PNG32:{out}",
     "/usr/bin/convert {out} pam:-", 0},
    {"jpeg_baseline", "baseline.jpg", "cjpeg -quality 90 {ppm} > {out}", "djpeg -pnm {out}", 0},
    {"jpeg_progressive", "progressive.jpeg", "cjpeg -quality 90 -progressive {ppm} > {out}", "djpeg -pnm {out}", 0},
    {"jpeg_grey", "grey.jpg", "cjpeg -grayscale {ppm} > {out}", "djpeg -pnm {out}", 0},
    {"jpeg_444", "full.jpg", "cjpeg -sample 1x1 -quality 95 {ppm} > {out}", "djpeg -pnm {out}", 0},
    {"jpeg_restart", "restart.jpg", "cjpeg -restart 2 {ppm} > {out}", "djpeg -pnm {out}", 0},
    {"jpeg_cmyk", "cmyk.jpg", "/usr/bin/convert {pam} -colorspace CMYK -quality 95 {out}",
     "/usr/bin/convert {out} -colorspace sRGB pam:-", 2},
    {"gif_plain", "plain.gif", "cp {gif} {out}", "/usr/bin/convert {out} pam:-", 0},
    {"gif_interlaced", "interlaced.gif", "gifsicle --interlace {gif} > {out}", "/usr/bin/convert {out} pam:-", 0},
    {"gif_transparent", "transparent.gif", "cp {agif} {out}", "/usr/bin/convert {out} pam:-", 0},
    {"gif_animated", "animated.gif", "gifsicle --delay 10 --loopcount=forever {gif} {gif2} > {out}",
     "/usr/bin/convert '{out}[0]' pam:-", 0},
    {"webp_lossy", "lossy.webp", "cwebp -quiet -q 80 {png} -o {out}", "dwebp -quiet {out} -pam -o -", 0},
    {"webp_lossless", "lossless.webp", "cwebp -quiet -lossless {png} -o {out}", "dwebp -quiet {out} -pam -o -", 0},
    {"webp_lossy_alpha", "lossy_alpha.webp", "cwebp -quiet -q 80 {apng} -o {out}", "dwebp -quiet {out} -pam -o -", 0},
    {"webp_lossless_alpha", "lossless_alpha.webp", "cwebp -quiet -exact -lossless {apng} -o {out}",
     "dwebp -quiet {out} -pam -o -", 0},
    {"webp_animated", "animated.webp", "img2webp -lossless {png} -d 100 {png2} -o {out} >/dev/null 2>&1",
     "/usr/bin/convert {png} pam:-", 0},
    {"jxl_rgb", "rgb.jxl", "cjxl --quiet {png} {out}",
     "djxl {out} {out}.png --bits_per_sample=8 --quiet && /usr/bin/convert {out}.png pam:-", 1},
    {"jxl_rgba", "rgba.jxl", "cjxl --quiet {apng} {out}",
     "djxl {out} {out}.png --bits_per_sample=8 --quiet && /usr/bin/convert {out}.png pam:-", 1},
    {"jxl_lossless", "lossless.jxl", "cjxl --quiet -d 0 {png} {out}", "/usr/bin/convert {png} pam:-", 0},
    {"jxl_grey", "grey.jxl",
     "/usr/bin/convert {pam} -colorspace Gray -depth 8 -define png:exclude-chunk=all {dir}/g.png && "
     "cjxl --quiet {dir}/g.png {out}",
     "djxl {out} {out}.png --bits_per_sample=8 --quiet && /usr/bin/convert {out}.png pam:-", 1},
    {"jxl_grey_alpha", "grey_alpha.jxl",
     "/usr/bin/convert {apam} -colorspace Gray -depth 8 -define png:color-type=4 -define png:exclude-chunk=all "
     "{dir}/ga.png && cjxl --quiet -d 0 {dir}/ga.png {out}",
     "/usr/bin/convert {dir}/ga.png pam:-", 0},
    {"jxl_animated", "animated.jxl",
     "gifsicle --delay 10 {gif} {gif2} > {dir}/anim.gif && cjxl --quiet -d 0 {dir}/anim.gif {out}",
     "/usr/bin/convert {gif} pam:-", 0},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.name; }

class ImageDecodeCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ImageDecodeCodec, MatchesTheReferenceDecoder) {
    const CodecCase& c = GetParam();
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    // The make command has to come first, because most reference commands read the file it writes.
    // On failure the expanded command is printed, so that it can be repeated by hand.
    ASSERT_TRUE(shop.sh(c.make, c.file)) << shop.expand(c.make, c.file);
    auto expected = shop.pixels(c.reference, c.file);
    ASSERT_TRUE(expected) << shop.expand(c.reference, c.file);
    Outcome got = decode_path(shop.path(c.file));
    ASSERT_TRUE(got.image) << got.image.error().text;
    // Exactly one report with the full size is expected. The 67 × 45 picture is far below the
    // display limit, so the decoded size equals the reported one.
    EXPECT_EQ(got.reported, (std::vector<ImageSize>{{expected->width, expected->height}}));
    // No value here is taken as a mismatch in size, which is why the message prints both sizes and
    // not a pixel.
    auto difference = max_difference(as_bitmap(*got.image), *expected);
    ASSERT_TRUE(difference) << got.image->width << " x " << got.image->height << " against " << expected->width
                            << " x " << expected->height;
    EXPECT_LE(*difference, c.tolerance);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ImageDecodeCodec, ::testing::ValuesIn(CODEC_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Orientation ----

// ImageMagick's names of the EXIF orientations, for `-orient`.
constexpr const char* ORIENT_NAMES[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                        "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

struct OrientCase {
    const char* name;
    const char* file;
    const char* make;       // the upright file
    const char* reference;  // the expected pixels of {out} after orientation N ({n}, {orient})
    int tolerance;
};

// The JPEG is encoded with 1x1 sampling, so no chroma has to be scaled up and a tolerance of 0
// holds. For the other two the reference starts from the source picture and not from {out}, so it
// does not depend on ImageMagick finding the tag.
const OrientCase ORIENT_CASES[] = {
    // ImageMagick reads the JPEG's own EXIF orientation.
    {"jpeg", "o.jpg", "cjpeg -quality 95 -sample 1x1 {ppm} > {out}", "/usr/bin/convert {out} -auto-orient pam:-", 0},
    // It does not read eXIf or WebP's EXIF chunk: it is told the orientation.
    {"png", "o.png", "cp {apng} {out}", "/usr/bin/convert {apng} -orient {orient} -auto-orient pam:-", 0},
    {"webp", "o.webp", "cwebp -quiet -lossless {png} -o {out}",
     "/usr/bin/convert {png} -orient {orient} -auto-orient pam:-", 0},
};

void PrintTo(const OrientCase& c, std::ostream* out) { *out << c.name; }

class ImageDecodeOrientation : public ::testing::TestWithParam<OrientCase> {};

TEST_P(ImageDecodeOrientation, EachOfTheEightEqualsAutoOrient) {
    const OrientCase& c = GetParam();
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    ASSERT_TRUE(shop.sh(c.make, c.file));
    const std::string upright = read_file(shop.path(c.file));
    // All eight values run, including 1, which must leave the picture alone. They cover the
    // mirrored forms as well as plain turns.
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // Each round starts again from the untagged bytes, so a tag from the round before cannot
        // influence this one.
        write_file(shop.path(c.file), upright);
        // The # makes exiftool take the orientation as a number and not as a description, and
        // -overwrite_original keeps it from leaving a backup copy beside the file.
        ASSERT_TRUE(shop.sh("exiftool -q -q -overwrite_original -Orientation#=" + std::to_string(n) + " {out}", c.file));
        // The first entry of the name table is empty, so n from 1 to 8 indexes it directly; 6, for
        // example, gives RightTop.
        std::string reference = replace_all(c.reference, "{orient}", ORIENT_NAMES[n]);
        auto expected = shop.pixels(reference, c.file);
        ASSERT_TRUE(expected);
        // From 5 on the sides are exchanged, so 67 × 45 becomes 45 × 67. This checks the reference
        // itself first: if ImageMagick had ignored the orientation, the comparison below would
        // rest on a wrong picture.
        const bool swapped = n >= 5;
        EXPECT_EQ(expected->width, swapped ? PATTERN_HEIGHT : PATTERN_WIDTH);
        Outcome got = decode_path(shop.path(c.file));
        ASSERT_TRUE(got.image) << got.image.error().text;
        EXPECT_EQ(got.reported, (std::vector<ImageSize>{{expected->width, expected->height}}));
        auto difference = max_difference(as_bitmap(*got.image), *expected);
        ASSERT_TRUE(difference);
        EXPECT_LE(*difference, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageDecodeOrientation, ::testing::ValuesIn(ORIENT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageDecodeTurned, JpegXlTurnsUprightByItsHeader) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    // cjxl carries eXIf's orientation into the codestream and keeps the Exif box.
    ASSERT_TRUE(shop.sh("cp {png} {dir}/o.png && exiftool -q -q -overwrite_original -Orientation#=6 {dir}/o.png && "
                        "cjxl --quiet -d 0 {dir}/o.png {out}",
                        "exif.jxl"));
    auto expected = shop.pixels("/usr/bin/convert {png} -orient RightTop -auto-orient pam:-");
    ASSERT_TRUE(expected);
    Outcome got = decode_path(shop.path("exif.jxl"));
    ASSERT_TRUE(got.image) << got.image.error().text;
    // The sides appear exchanged because the reported size is the displayed one. With the
    // orientation present in both the codestream and the Exif box, a decoder that applied both
    // would turn the picture twice and fail here and in the pixel comparison.
    EXPECT_EQ(got.reported, (std::vector<ImageSize>{{PATTERN_HEIGHT, PATTERN_WIDTH}}));
    EXPECT_EQ(max_difference(as_bitmap(*got.image), *expected), 0);
}

TEST(ImageDecodeTurned, TurnedPhotoReportsItsDisplayedSizeAndFitsTheView) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    ASSERT_TRUE(shop.sh("/usr/bin/convert -size 4000x3000 gradient:red-blue -depth 8 ppm:- | cjpeg -quality 70 > {out} && "
                        "exiftool -q -q -overwrite_original -Orientation#=6 {out}",
                        "photo.jpg"));
    Outcome got = decode_path(shop.path("photo.jpg"));
    ASSERT_TRUE(got.image) << got.image.error().text;
    // The report gives the size after the turn but before fitting: 4000 × 3000 with orientation 6
    // is shown as 3000 × 4000, and the view then shrinks it to 1536 × 2048.
    EXPECT_EQ(got.reported, (std::vector<ImageSize>{{3000, 4000}}));
    EXPECT_EQ(got.image->width, 1536u);
    EXPECT_EQ(got.image->height, 2048u);
    EXPECT_EQ(got.image->pixels.size(), std::size_t{1536} * 2048 * 4);
    // The export budget binds on pixels: 4,000 × 3,000 upright is 3,000 × 4,000.
    Outcome exported = decode_path(shop.path("photo.jpg"), EXPORT_PIXEL_BUDGET, 4000);
    ASSERT_TRUE(exported.image);
    // The side limit of 4000 does not bind here. The numbers are those of the export fitting case,
    // 1632 × 1224, with the sides exchanged.
    EXPECT_EQ(exported.image->width, 1224u);
    EXPECT_EQ(exported.image->height, 1632u);
}

// ---- Bad input: one error text each, never a crash ----

std::string cut(const std::string& bytes, std::size_t size) { return bytes.substr(0, std::min(size, bytes.size())); }

TEST(ImageDecodeBadInput, DamagedPng) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    const std::string png = read_file(shop.path("pattern.png"));
    auto chunks = image::testing::png_chunks(png);
    ASSERT_TRUE(chunks);

    // Half the file still holds the signature and IHDR, so the decoder gets under way and runs out
    // of data later.
    write_file(shop.path("truncated.png"), cut(png, png.size() / 2));
    Outcome truncated = decode_path(shop.path("truncated.png"));
    ASSERT_FALSE(truncated.image);
    EXPECT_EQ(truncated.image.error().text, "Unexpected end of PNG file");

    // A wrong zlib header in IDAT, with a correct chunk CRC.
    auto broken = *chunks;
    for (auto& [type, data] : broken)
        if (type == "IDAT") {
            // The first two bytes of the joined IDAT data are the zlib header, whose low four bits
            // must be 8 for deflate; zero names no known method. Just the first IDAT chunk carries
            // this header, hence the break below.
            data[0] = 0x00;
            data[1] = 0x00;
            break;
        }
    write_file(shop.path("idat.png"), image::testing::png_from_chunks(broken));
    Outcome idat = decode_path(shop.path("idat.png"));
    ASSERT_FALSE(idat.image);
    EXPECT_EQ(idat.image.error().text, "IDAT: unknown compression method");

    // A wrong CRC on IDAT.
    std::string crc = png;
    const std::size_t idat_at = crc.find("IDAT");
    std::size_t idat_length = 0;
    // A PNG chunk is a 4-byte big-endian length, the type, the data and a 4-byte CRC, so the
    // length stands just before the type. The cast to an unsigned byte keeps values from 0x80 up
    // from being sign-extended into the sum.
    for (std::size_t i = idat_at - 4; i < idat_at; ++i)
        idat_length = idat_length << 8 | static_cast<std::uint8_t>(crc[i]);
    // Skipping the type's 4 bytes and the data lands on the first CRC byte. An XOR with a non-zero
    // value is certain to change it, whatever it was.
    crc[idat_at + 4 + idat_length] = static_cast<char>(crc[idat_at + 4 + idat_length] ^ 0x55);
    write_file(shop.path("crc.png"), crc);
    Outcome bad_crc = decode_path(shop.path("crc.png"));
    ASSERT_FALSE(bad_crc.image);
    EXPECT_EQ(bad_crc.image.error().text, "IDAT: CRC error");

    // IHDR one pixel wider than any decoder accepts: libpng's own limit speaks first.
    auto wide = *chunks;
    // The first eight bytes of IHDR are width and height, big-endian: 0x4001 is 16385, and the
    // height is 1. The explicit length of 8 is needed because the literal begins with zero bytes.
    wide[0].second.replace(0, 8, std::string("\x00\x00\x40\x01\x00\x00\x00\x01", 8));
    write_file(shop.path("wide.png"), image::testing::png_from_chunks(wide));
    Outcome too_wide = decode_path(shop.path("wide.png"));
    ASSERT_FALSE(too_wide.image);
    EXPECT_EQ(too_wide.image.error().text, "Image width exceeds user limit in IHDR");
    // The refusal comes while the header is read, so there is no size to report.
    EXPECT_TRUE(too_wide.reported.empty());
}

TEST(ImageDecodeBadInput, BogusExifOffsetsMeanUpright) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    auto chunks = image::testing::png_chunks(read_file(shop.path("pattern.png")));
    ASSERT_TRUE(chunks);
    auto expected = shop.pixels(im_pam("{png}"));
    ASSERT_TRUE(expected);
    // IFD0 far past the end; an entry count that runs past the end; an orientation of 9; a
    // LONG orientation: each is read as upright.
    const std::string exifs[] = {
        std::string("MM\x00\x2a\xff\xff\xff\xf0", 8),
        std::string("MM\x00\x2a\x00\x00\x00\x08\x00\x40\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 22),
        std::string("II\x2a\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x09\x00\x00\x00", 22),
        std::string("II\x2a\x00\x08\x00\x00\x00\x01\x00\x12\x01\x04\x00\x01\x00\x00\x00\x06\x00\x00\x00", 22),
    };
    for (const std::string& exif : exifs) {
        auto with = *chunks;
        // The eXIf chunk goes straight after IHDR and so ahead of the image data. The second and
        // fourth blocks do contain the value 6, so a reader that ignored the entry count or the
        // field type would turn the picture and exchange its sides.
        with.insert(with.begin() + 1, {"eXIf", exif});
        write_file(shop.path("exif.png"), image::testing::png_from_chunks(with));
        Outcome got = decode_path(shop.path("exif.png"));
        ASSERT_TRUE(got.image) << got.image.error().text;
        EXPECT_EQ(max_difference(as_bitmap(*got.image), *expected), 0);
    }
}

TEST(ImageDecodeBadInput, ApngGivesItsDefaultImage) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    auto first = image::testing::png_chunks(read_file(shop.path("pattern.png")));
    auto second = image::testing::png_chunks(read_file(shop.path("second.png")));
    ASSERT_TRUE(first && second);
    // PNG numbers are big-endian: 67 becomes the bytes 0, 0, 0, 67.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    auto frame_control = [&](std::uint32_t sequence) {
        // The fields of fcTL in order: sequence number, width, height, x and y offset, then a
        // delay of 1/100 second and zero for both disposal and blending. Both frames cover the
        // whole canvas.
        return be32(sequence) + be32(PATTERN_WIDTH) + be32(PATTERN_HEIGHT) + be32(0) + be32(0) +
               std::string("\x00\x01\x00\x64\x00\x00", 6);
    };
    // acTL announces two frames and a play count of 0, which means without end. The first fcTL
    // stands before IDAT, which makes the default image the first frame of the animation too.
    std::vector<std::pair<std::string, std::string>> apng = {(*first)[0], {"acTL", be32(2) + be32(0)},
                                                             {"fcTL", frame_control(0)}};
    for (const auto& chunk : *first)
        if (chunk.first == "IDAT")
            apng.push_back(chunk);
    apng.push_back({"fcTL", frame_control(1)});
    // fcTL and fdAT chunks share one run of sequence numbers. 0 and 1 went to the two frame
    // controls, so the data of the second frame starts at 2.
    std::uint32_t sequence = 2;
    for (const auto& chunk : *second)
        if (chunk.first == "IDAT")
            apng.push_back({"fdAT", be32(sequence++) + chunk.second});
    apng.push_back({"IEND", ""});
    write_file(shop.path("anim.png"), image::testing::png_from_chunks(apng));
    auto expected = shop.pixels(im_pam("{png}"));
    ASSERT_TRUE(expected);
    Outcome got = decode_path(shop.path("anim.png"));
    ASSERT_TRUE(got.image) << got.image.error().text;
    // The second frame has inverted colours, so returning it, or mixing it in, would give a large
    // difference and not a subtle one.
    EXPECT_EQ(max_difference(as_bitmap(*got.image), *expected), 0);
}

TEST(ImageDecodeBadInput, DamagedJpeg) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    ASSERT_TRUE(shop.sh("cjpeg -quality 90 {ppm} > {out}", "good.jpg"));
    ASSERT_TRUE(shop.sh("cjpeg -quality 90 -progressive {ppm} > {out}", "progressive.jpg"));
    const std::string jpeg = read_file(shop.path("good.jpg"));
    // FF DA starts a scan. Inside the coded data an FF is followed by a stuffed zero or a restart
    // marker, so the last match is a real scan header and all the coded data lies behind it.
    const std::size_t scan = jpeg.rfind("\xff\xda");
    ASSERT_NE(scan, std::string::npos);

    // Cuts halfway through the scan: the headers stay whole and just pixel data is missing. That
    // is why the size is still reported below although the decode fails.
    write_file(shop.path("truncated.jpg"), cut(jpeg, scan + (jpeg.size() - scan) / 2));
    Outcome truncated = decode_path(shop.path("truncated.jpg"));
    ASSERT_FALSE(truncated.image);
    EXPECT_EQ(truncated.image.error().text, "Premature end of JPEG file");
    EXPECT_EQ(truncated.reported, (std::vector<ImageSize>{{PATTERN_WIDTH, PATTERN_HEIGHT}}));

    // A marker in the middle of the entropy-coded data.
    std::string corrupt = jpeg;
    // FF D3 is a restart marker, and this file was encoded without restart intervals, so the
    // decoder does not expect one here.
    corrupt.insert(scan + (jpeg.size() - scan) / 2, "\xff\xd3");
    write_file(shop.path("corrupt.jpg"), corrupt);
    Outcome bad = decode_path(shop.path("corrupt.jpg"));
    ASSERT_FALSE(bad.image);
    EXPECT_EQ(bad.image.error().text, "Corrupt JPEG data: premature end of data segment");

    // A PNG named .jpg meets the JPEG decoder, which refuses it.
    write_file(shop.path("png.jpg"), read_file(shop.path("pattern.png")));
    Outcome png = decode_path(shop.path("png.jpg"));
    ASSERT_FALSE(png.image);
    // The two bytes in the message are the first two of the PNG signature, which shows that the
    // name and not the content chose the decoder.
    EXPECT_EQ(png.image.error().text, "Not a JPEG file: starts with 0x89 0x50");

    // 4,000 scans: a first AC scan of a progressive file (which decodes the same every time)
    // repeated until the decoder gives up.
    const std::string progressive = read_file(shop.path("progressive.jpg"));
    std::size_t first_ac = std::string::npos, after = std::string::npos;
    for (std::size_t at = progressive.find("\xff\xda"); at != std::string::npos;
         at = progressive.find("\xff\xda", at + 2)) {
        // In a scan header the component count follows the 2-byte marker and the 2-byte length.
        // Two bytes per component come next, then the first and last coefficient and a byte of bit
        // positions. With one component, the first coefficient is at at + 7 and the bit positions
        // are at at + 9.
        const std::size_t components = static_cast<std::uint8_t>(progressive[at + 4]);
        const std::size_t spectral = at + 5 + 2 * components;
        // A scan that starts at coefficient 0 carries DC values; any other start means AC.
        const bool ac = progressive[spectral] != 0;
        // The high four bits are zero for the first pass over a coefficient band. Later passes
        // refine bits that are already there, so repeating one of them would not be harmless.
        const bool first = (static_cast<std::uint8_t>(progressive[spectral + 2]) >> 4) == 0;
        if (first_ac != std::string::npos) {
            // The scan after the chosen one marks its end, so anything that stands between the two
            // scans is copied along with it.
            after = at;
            break;
        }
        if (ac && first)
            first_ac = at;
    }
    ASSERT_TRUE(first_ac != std::string::npos && after != std::string::npos);
    // This part already contains the chosen scan once, so the finished file has it 4,001 times.
    std::string many = progressive.substr(0, after);
    for (int i = 0; i < 4000; ++i)
        many += progressive.substr(first_ac, after - first_ac);
    many += progressive.substr(after);
    write_file(shop.path("scans.jpg"), many);
    Outcome scans = decode_path(shop.path("scans.jpg"));
    ASSERT_FALSE(scans.image);
    EXPECT_EQ(scans.image.error().text, "JPEG has too many scans");
}

TEST(ImageDecodeBadInput, DamagedGif) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    const std::string gif = read_file(shop.path("pattern.gif"));
    write_file(shop.path("truncated.gif"), cut(gif, gif.size() / 2));
    Outcome truncated = decode_path(shop.path("truncated.gif"));
    ASSERT_FALSE(truncated.image);
    EXPECT_EQ(truncated.image.error().text, "Failed to read from given file");

    // A logical screen of 65,535 × 65,535 is refused before anything is allocated.
    std::string huge = gif;
    // After the 6-byte signature a GIF stores the screen's width and height as two little-endian
    // 16-bit numbers, so these four bytes set both to 65,535.
    huge[6] = huge[7] = huge[8] = huge[9] = '\xff';
    write_file(shop.path("huge.gif"), huge);
    Outcome screen = decode_path(shop.path("huge.gif"));
    ASSERT_FALSE(screen.image);
    EXPECT_EQ(screen.image.error().text, "Image dimensions exceed the decode limit");
    // The refusal comes before the callback, so a caller does not learn a size that it could not
    // show.
    EXPECT_TRUE(screen.reported.empty());

    // A frame that hangs over the screen's edge is clipped to it.
    ASSERT_TRUE(shop.sh("gifsicle --position 20,10 {gif} > {out}", "over.gif"));
    std::string over_bytes = read_file(shop.path("over.gif"));
    over_bytes.replace(6, 4, std::string("\x1e\x00\x14\x00", 4));  // a 30 × 20 screen
    write_file(shop.path("over.gif"), over_bytes);
    Outcome over = decode_path(shop.path("over.gif"));
    ASSERT_TRUE(over.image) << over.image.error().text;
    // The screen decides the size, not the 67 × 45 frame. From position 20,10 the frame covers
    // just the lower right 10 × 10 pixels of the 30 × 20 screen.
    EXPECT_EQ(over.reported, (std::vector<ImageSize>{{30, 20}}));
    auto frame = shop.pixels(im_pam("{gif}"));
    ASSERT_TRUE(frame);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 30; ++x) {
            const std::uint8_t* p = over.image->pixels.data() + (y * 30 + x) * 4;
            // Left of the frame or above it nothing is drawn, which leaves 500 of the 600 pixels
            // fully transparent. Only their alpha is checked.
            if (x < 20 || y < 10) {
                ASSERT_EQ(p[3], 0) << x << "," << y;
                continue;
            }
            // Moves from screen to frame coordinates: screen pixel 25,12 is frame pixel 5,2, which
            // starts at byte (2 × 67 + 5) × 4 = 556. The two pictures have different row lengths,
            // 30 and 67.
            const std::uint8_t* q = frame->pixels.data() + ((y - 10) * PATTERN_WIDTH + (x - 20)) * 4;
            ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{q[0], q[1], q[2], 255}))
                << x << "," << y;
        }
}

TEST(ImageDecodeBadInput, DamagedWebp) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    ASSERT_TRUE(shop.sh("cwebp -quiet -q 80 {png} -o {out}", "good.webp"));
    const std::string webp = read_file(shop.path("good.webp"));
    // Half the file keeps the WebP signature, so the error has to be about missing data and not
    // about a wrong format; compare the PNG case below.
    write_file(shop.path("truncated.webp"), cut(webp, webp.size() / 2));
    Outcome truncated = decode_path(shop.path("truncated.webp"));
    ASSERT_FALSE(truncated.image);
    EXPECT_EQ(truncated.image.error().text, "Incomplete WebP data");

    // The extension alone picks the decoder: a PNG named .webp fails in the WebP decoder.
    write_file(shop.path("png.webp"), read_file(shop.path("pattern.png")));
    Outcome png = decode_path(shop.path("png.webp"));
    ASSERT_FALSE(png.image);
    EXPECT_EQ(png.image.error().text, "Not a valid WebP file");
    // A file that fails the format check yields no size.
    EXPECT_TRUE(png.reported.empty());
}

TEST(ImageDecodeBadInput, CutJpegXl) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    ASSERT_TRUE(shop.sh("cjxl --quiet -d 0 {png} {out}", "good.jxl"));
    const std::string jxl = read_file(shop.path("good.jxl"));
    // Makes sure that half the file holds the whole header; a tiny file would turn the frame case
    // below into a second header case.
    ASSERT_GT(jxl.size(), 200u);

    // Six bytes are too few for the header to be complete, so the failure comes before a size is
    // known.
    write_file(shop.path("header.jxl"), cut(jxl, 6));
    Outcome header = decode_path(shop.path("header.jxl"));
    ASSERT_FALSE(header.image);
    EXPECT_EQ(header.image.error().text, "Incomplete JPEG XL header");
    EXPECT_TRUE(header.reported.empty());

    // This half reaches past the header into the frame, so the decoder knows the size and then
    // lacks pixel data.
    write_file(shop.path("frame.jxl"), cut(jxl, jxl.size() / 2));
    Outcome frame = decode_path(shop.path("frame.jxl"));
    ASSERT_FALSE(frame.image);
    EXPECT_EQ(frame.image.error().text, "Incomplete JPEG XL frame");
    // The size was already reported, and stays reported.
    EXPECT_EQ(frame.reported, (std::vector<ImageSize>{{PATTERN_WIDTH, PATTERN_HEIGHT}}));

    write_file(shop.path("png.jxl"), read_file(shop.path("pattern.png")));
    Outcome png = decode_path(shop.path("png.jxl"));
    ASSERT_FALSE(png.image);
    // Invalid and not incomplete: the first bytes already rule out JPEG XL, so more data would not
    // help.
    EXPECT_EQ(png.image.error().text, "Invalid JPEG XL data");
}

TEST(ImageDecodeBadInput, CmykJpegXlIsRefused) {
    fs::ScratchFolder dir;
    // The file is built in memory, so this test needs no Workshop and none of its commands.
    auto cmyk = image::testing::cmyk_jxl(16, 8);
    ASSERT_TRUE(cmyk);
    write_file(dir / "cmyk.jxl", *cmyk);
    Outcome got = decode_path(dir / "cmyk.jxl");
    ASSERT_FALSE(got.image);
    EXPECT_EQ(got.image.error().text, "Unexpected JPEG XL color channels");
    // The size is reported before the colour channels are judged, so a refusal on colour still
    // comes with one report.
    EXPECT_EQ(got.reported, (std::vector<ImageSize>{{16, 8}}));
}

TEST(ImageDecodeBadInput, OtherExtensionsAreNotDecoded) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    // The file is a good PNG each time, so the extension alone causes the refusal. The capital PNG
    // is among them because decode_image_file compares exactly; lowering the case is the work of
    // image_extension.
    for (const char* extension : {"tiff", "bmp", "PNG", ""}) {
        // Opened anew in each round, since decoding takes the file over by move.
        auto file = open_image_file(shop.path("pattern.png"));
        ASSERT_TRUE(file);
        auto r = decode_image_file(std::move(*file), extension, MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, "Unsupported image format") << extension;
    }
}

TEST(ImageDecodePng, ConvertedPictureDecodesWithoutAReport) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    auto file = open_image_file(shop.path("alpha.png"));
    ASSERT_TRUE(file);
    // This entry point takes no callback; it is the one that reads the PNG written during a HEIC
    // conversion. A side limit of 30 shows that it fits the picture too: 45 × 30 / 67 is 20.1, so
    // 67 × 45 becomes 30 × 20.
    auto got = decode_png_file(std::move(*file), MAX_DECODE_PIXELS, 30);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->width, 30u);
    EXPECT_EQ(got->height, 20u);
}

TEST(ImageDecodeFiles, EveryPathClosesTheFile) {
    Workshop shop;
    ASSERT_TRUE(shop.ready());
    ASSERT_TRUE(shop.sh("cjxl --quiet {png} {out}", "x.jxl"));
    // Just the signature, with no screen size after it, so opening works and the decoder fails.
    // That puts an error path among the cases.
    write_file(shop.path("bad.gif"), "GIF89a");
    auto open_descriptors = [] {
        std::size_t n = 0;
        // Listing the folder opens a descriptor of its own, which is counted as well. It adds the
        // same amount to each count, so comparing two counts stays exact.
        for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    // Counted after the fixtures are written, so what they opened and closed has no part in the
    // comparison.
    const std::size_t before = open_descriptors();
    for (const char* name : {"pattern.png", "pattern.gif", "x.jxl", "bad.gif", "pattern.ppm"}) {
        auto file = open_image_file(shop.path(name));
        ASSERT_TRUE(file);
        // pattern.ppm has no listed extension and falls back to png, which sends Netpbm data into
        // the PNG decoder and gives a second failing case.
        const std::string_view extension = image_extension(shop.path(name)).value_or("png");
        (void)decode_image_file(std::move(*file), extension, MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {});
        // Compared after each file and not once at the end, so a leaked descriptor is reported
        // with the name of the file that caused it.
        EXPECT_EQ(open_descriptors(), before) << name;
    }
}

}  // namespace
}  // namespace morv
