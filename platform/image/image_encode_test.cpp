// The encoders against the Debian decoders: what we write must read back through the formats'
// own tools (ImageMagick for PNG, dwebp, djpeg, gifsicle) and pngcheck must find it valid.
#include "platform/image/image.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace morv::image {
namespace {

using testing::CONVERT;
using testing::max_difference;
using testing::quoted;
using testing::read_netpbm;
using testing::run;
using testing::test_pattern;
using testing::write_file;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

Bitmap opaque(Bitmap image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

// A picture of exactly `colours` colours in bands, opaque unless `with_clear` makes the last
// column fully transparent.
Bitmap banded(std::uint32_t colours, bool with_clear = false) {
    Bitmap image{40, 30, std::vector<std::uint8_t>(40 * 30 * 4)};
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
            // Counts on in reading order, so each colour comes up once in every run of `colours`
            // pixels; the 1,200 pixels are enough for the 257 that the tests ask for.
            const std::uint32_t c = (y * image.width + x) % colours;
            // 37 is odd, so c * 37 modulo 256 differs for each c below 256. Colour 256 has the red
            // and green of colour 0 again, and only blue (256 / 7 = 36 against 0) tells them
            // apart.
            p[0] = static_cast<std::uint8_t>(c * 37);
            p[1] = static_cast<std::uint8_t>(c * 11 + 3);
            p[2] = static_cast<std::uint8_t>(c / 7);
            // The clear pixels keep their differing colours, so the encoder has to treat them as
            // one: with 255 colours the column holds 30 combinations, and 255 + 30 would overflow
            // a palette of 256.
            p[3] = with_clear && x == image.width - 1 ? 0 : 255;
        }
    return image;
}

class ImageEncode : public ::testing::Test {
protected:
    std::filesystem::path save(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        write_file(dir_ / name, as_text(bytes));
        return dir_ / name;
    }
    // The file decoded by `command` (which writes Netpbm on standard output).
    std::optional<Bitmap> decoded_by(const std::string& command) {
        // A tool that fails gives no picture, and ASSERT_TRUE(back) in the tests then stops before
        // an empty optional is read.
        auto out = run(command);
        if (!out)
            return std::nullopt;
        return read_netpbm(*out);
    }

    fs::ScratchFolder dir_;
};

// 700 rows under Up are compressed in strips on several threads, joined into one stream.
TEST_F(ImageEncode, PngReadsBackExactlyWithAndWithoutAlphaUnderEitherFilter) {
    for (PngFilter filter : {PngFilter::Adaptive, PngFilter::Up})
        for (std::uint32_t height : {45u, 700u})
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(alpha ? "RGBA" : "RGB") + (filter == PngFilter::Up ? ", Up, " : ", adaptive, ") +
                         std::to_string(height) + " rows");
            const Bitmap pattern = test_pattern(67, height, alpha);
            auto png = encode_png(pattern, {.filter = filter});
            ASSERT_TRUE(png) << png.error().text;
            const auto path = save("p.png", *png);
            EXPECT_TRUE(run("pngcheck -q " + quoted(path)));
            // PAM can carry an alpha channel, unlike PPM, and -depth 8 keeps one byte a sample, so
            // the pixels can be compared byte for byte.
            auto back = decoded_by(std::string(CONVERT) + " " + quoted(path) + " -depth 8 pam:-");
            ASSERT_TRUE(back);
            EXPECT_EQ(back->pixels, pattern.pixels);
        }
}

// Strips stream their rows through zlib: a noisy picture whose strips deflate to many times the
// encoder's output chunk, and a flat one that deflates to almost nothing, read back exactly.
TEST_F(ImageEncode, PngStripsReadBackExactlyHoweverLongTheirStreams) {
    Bitmap noisy = test_pattern(640, 700, true);
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : noisy.pixels) {
        // A linear congruential generator with a fixed seed, so each run tests the same noise. The
        // samples take the top eight bits, since the low bits of such a generator modulo 2^32
        // repeat after short periods.
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    Bitmap flat = test_pattern(640, 700, true);
    // Alpha is cleared too, so all 1,792,000 bytes are zero, and the Up filter, which subtracts
    // the row above, leaves them so.
    std::fill(flat.pixels.begin(), flat.pixels.end(), std::uint8_t{0});
    for (const Bitmap* pattern : {&noisy, &flat}) {
        SCOPED_TRACE(pattern == &noisy ? "noisy" : "flat");
        auto png = encode_png(*pattern, {.filter = PngFilter::Up});
        ASSERT_TRUE(png) << png.error().text;
        const auto path = save("s.png", *png);
        EXPECT_TRUE(run("pngcheck -q " + quoted(path)));
        auto back = decoded_by(std::string(CONVERT) + " " + quoted(path) + " -depth 8 pam:-");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, pattern->pixels);
    }
}

TEST_F(ImageEncode, PngWithoutAlphaIsColourTypeTwoAndDropsTheAlphaChannel) {
    const Bitmap pattern = test_pattern(31, 17, true);
    auto png = encode_png(pattern, {PngChannels::Rgb, 0});
    ASSERT_TRUE(png) << png.error().text;
    // Byte 25 follows the 8-byte signature, the chunk's length and type (4 + 4), width and height
    // (4 + 4) and the bit depth (1).
    EXPECT_EQ((*png)[25], 2);  // IHDR's colour type: truecolour
    const auto path = save("rgb.png", *png);
    auto back = decoded_by(std::string(CONVERT) + " " + quoted(path) + " -depth 8 pam:-");
    ASSERT_TRUE(back);
    // Alpha must be dropped, not blended: the colours under transparent pixels come back
    // unchanged, with 255 in every fourth byte.
    EXPECT_EQ(back->pixels, opaque(pattern).pixels);
}

TEST_F(ImageEncode, PngWritesThePhysicalSizeOnlyWhenAsked) {
    const Bitmap pattern = test_pattern(20, 10, false);
    auto with = encode_png(pattern, {PngChannels::Rgb, 7559});
    auto without = encode_png(pattern);
    ASSERT_TRUE(with && without);
    auto shown = run("pngcheck -v " + quoted(save("phys.png", *with)));
    ASSERT_TRUE(shown);
    // The offset is that of the chunk's type name: 8 bytes of signature, 25 of IHDR and 4 of
    // length make 37, or 0x25, so pHYs must come straight after IHDR.
    EXPECT_NE(shown->find("pHYs at offset 0x00025, length 9: 7559x7559 pixels/meter"), std::string::npos) << *shown;
    shown = run("pngcheck -v " + quoted(save("plain.png", *without)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->find("pHYs"), std::string::npos) << *shown;
}

TEST_F(ImageEncode, LosslessWebPKeepsEverySample) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const Bitmap pattern = test_pattern(67, 45, alpha);
        auto webp = encode_webp_lossless(pattern);
        ASSERT_TRUE(webp) << webp.error().text;
        const auto path = save("p.webp", *webp);
        auto back = decoded_by("dwebp -quiet -pam " + quoted(path) + " -o -");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, pattern.pixels);  // colour under transparent pixels included
    }
}

TEST_F(ImageEncode, JpegIsBaselineAndStaysWithinTheToleranceOfItsQuality) {
    // (quality, largest mean channel error djpeg may show)
    const std::pair<int, double> cases[] = {{94, 2.0}, {86, 3.0}, {50, 6.0}};
    const Bitmap pattern = test_pattern(96, 64, false);
    // Lets the first file pass; each later one must be smaller than the one before, so the cases
    // have to stay in falling order of quality.
    std::size_t previous_size = SIZE_MAX;
    for (auto [quality, tolerance] : cases) {
        SCOPED_TRACE(quality);
        auto jpeg = encode_jpeg(pattern, quality);
        ASSERT_TRUE(jpeg) << jpeg.error().text;
        const std::string bytes = as_text(*jpeg);
        // In JPEG scan data a 0xFF byte is followed by a stuffed zero or a restart marker, so
        // these pairs cannot turn up there by chance.
        EXPECT_NE(bytes.find("\xff\xc0"), std::string::npos);      // SOF0: baseline
        EXPECT_EQ(bytes.find("\xff\xc2"), std::string::npos);      // no progressive frame
        EXPECT_LT(bytes.size(), previous_size);
        previous_size = bytes.size();
        auto back = decoded_by("djpeg -pnm " + quoted(save("p.jpg", *jpeg)));
        ASSERT_TRUE(back);
        // The loop below indexes both pictures by the pattern's length, so the sizes must agree
        // first.
        ASSERT_EQ(back->width, pattern.width);
        ASSERT_EQ(back->height, pattern.height);
        double total = 0;
        for (std::size_t i = 0; i < pattern.pixels.size(); ++i)
            total += std::abs(int{back->pixels[i]} - int{pattern.pixels[i]});
        // The mean counts all four channels although JPEG stores no alpha: 96 × 64 × 4 = 24,576
        // samples, so a tolerance of 2.0 allows a total of 49,152.
        EXPECT_LE(total / static_cast<double>(pattern.pixels.size()), tolerance);
    }
}

TEST_F(ImageEncode, GifPaletteHoldsExactlyTheImageColours) {
    // (colours, with a transparent column, palette size gifsicle reports)
    const std::tuple<std::uint32_t, bool, int> cases[] = {
        {1, false, 2}, {3, false, 4}, {3, true, 4}, {5, false, 8}, {200, false, 256}, {255, true, 256}};
    // A GIF colour table has a power of two entries, at least 2: 5 colours need 8, 3 and the
    // transparent entry fill 4, and 255 and the transparent one fill 256.
    for (auto [colours, clear, table] : cases) {
        SCOPED_TRACE(::testing::Message() << colours << (clear ? " + transparent" : ""));
        const Bitmap image = banded(colours, clear);
        auto gif = encode_gif(image);
        ASSERT_TRUE(gif) << gif.error().text;
        const auto path = save("p.gif", *gif);
        auto info = run("gifsicle --info " + quoted(path));
        ASSERT_TRUE(info);
        EXPECT_NE(info->find("global color table [" + std::to_string(table) + "]"), std::string::npos) << *info;
        EXPECT_EQ(info->find("transparent") != std::string::npos, clear) << *info;
        auto back = decoded_by(std::string(CONVERT) + " " + quoted(path) + " -depth 8 pam:-");
        ASSERT_TRUE(back);
        // The differing colours under the clear column cannot all come back from one transparent
        // entry, so this goes through max_difference and not through equal bytes.
        EXPECT_EQ(max_difference(*back, image), 0);
    }
}

TEST_F(ImageEncode, GifRefusesWhatItCannotKeep) {
    auto many = encode_gif(banded(257));
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().text, "GIF holds at most 256 colours");
    Bitmap half = banded(2);
    // Alpha of the first pixel alone: one partly transparent pixel must be enough for a refusal.
    half.pixels[3] = 128;
    auto partial = encode_gif(half);
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().text, "GIF cannot keep partial transparency");
}

TEST_F(ImageEncode, EveryEncoderRefusesEmptyOversizedAndShortInput) {
    using Encoder = std::function<Result<std::vector<std::uint8_t>>(PixelView)>;
    const std::pair<const char*, Encoder> encoders[] = {
        {"PNG", [](PixelView v) { return encode_png(v); }},
        {"JPEG", [](PixelView v) { return encode_jpeg(v, 90); }},
        {"WebP", [](PixelView v) { return encode_webp_lossless(v); }},
        {"GIF", [](PixelView v) { return encode_gif(v); }},
    };
    const std::vector<std::uint8_t> few(16 * 4 - 1, 0);
    for (const auto& [name, encode] : encoders) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(encode(PixelView(0, 4, {})));
        EXPECT_FALSE(encode(PixelView(4, 0, {})));
        EXPECT_FALSE(encode(PixelView(4, 4, few)));  // one byte short
        // A side beyond the format's reach fails before the (missing) pixels are read.
        const std::uint32_t beyond = std::string_view(name) == "WebP" ? 16'384 : 65'536;
        // With 63 bytes the view is also too short, so finding "cannot hold" proves that the side
        // is checked before the length.
        auto wide = encode(PixelView(beyond, 1, few));
        ASSERT_FALSE(wide);
        EXPECT_NE(wide.error().text.find("cannot hold"), std::string::npos) << wide.error().text;
    }
    const Bitmap one = test_pattern(4, 4, false);
    EXPECT_FALSE(encode_jpeg(one, 0));
    EXPECT_FALSE(encode_jpeg(one, 101));
    EXPECT_TRUE(encode_jpeg(one, 1));
    // 16,383 is the longest WebP side, which is stored in 14 bits. The temporary vector lives to
    // the end of the full expression, so the view stays valid during the call.
    EXPECT_TRUE(encode_webp_lossless(PixelView(16'383, 1, std::vector<std::uint8_t>(16'383 * 4, 9))));
}

}  // namespace
}  // namespace morv::image
