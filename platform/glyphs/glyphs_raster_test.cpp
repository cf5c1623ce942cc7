// Glyph bitmaps against FreeType's own rendering, synthesis, colour glyphs and bad input.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>

#include "platform/glyphs/glyphs.hpp"
#include "platform/glyphs/testing/freetype_reference.hpp"

namespace morv::glyphs {
namespace {

// Checks the rasteriser against FreeType driven directly, and by measurable properties where there
// is no reference image: the ink's centre, widths, and colour staying within alpha. Fonts are read
// from fixed system paths and characters are mapped to glyph ids outside the code under test. The
// outline font must be installed, while the colour test skips itself when its font is missing.
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// A file that cannot be opened gives an empty vector, not null; the colour test relies on this to
// skip.
FontBytes load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
    return bytes;
}

// Uses a library and face of its own, so the lookup leaves the face under test untouched. The
// bytes must be a font FreeType can open; a character the font lacks gives id 0.
std::uint32_t glyph_of(const FontBytes& bytes, char32_t c) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Memory_Face(lib, bytes->data(), FT_Long(bytes->size()), 0, &face);
    auto id = FT_Get_Char_Index(face, c);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return id;
}

TEST(GlyphRaster, MatchesFreeTypeAtEveryQuarterPhase) {
    auto bytes = load(DEJAVU);
    auto raster = GlyphRasterizer::create();
    ASSERT_TRUE(raster);
    // 15.5 and the quarter phases are whole numbers of 1/64 (992, and 0, 16, 32, 48), so the
    // reference's truncation and the rasteriser's rounding agree and the pixels can be compared
    // exactly.
    auto face = raster->open_face(bytes, 0, 15.5f);
    ASSERT_TRUE(face) << face.error().text;
    for (char32_t c : {U'H', U'g', U'@'}) {
        auto id = glyph_of(bytes, c);
        for (int phase = 0; phase < 4; ++phase) {
            auto got = face->render(id, phase / 4.0f);
            ASSERT_TRUE(got);
            auto want = freetype_glyph(bytes, c, 15.5f, phase / 4.0f);
            ASSERT_EQ(want.id, id);
            EXPECT_EQ(got->content, GlyphContent::Coverage);
            EXPECT_EQ(got->width, want.width);
            EXPECT_EQ(got->height, want.height);
            EXPECT_EQ(got->left, want.left);
            EXPECT_EQ(got->top, want.top);
            EXPECT_EQ(got->pixels, want.pixels) << "glyph " << id << " phase " << phase;
        }
    }
}

// The ink's centre below the baseline, in pixels.
double ink_centre_below_baseline(const GlyphImage& g) {
    // A coverage-weighted mean of row centres. With top = 10, row 0 has its centre at 0.5 - 10 =
    // -9.5, above the baseline. The glyph must have some ink, or the division has no meaning.
    double ink = 0, sum = 0;
    for (std::uint32_t row = 0; row < g.height; ++row)
        for (std::uint32_t col = 0; col < g.width; ++col) {
            const double k = g.pixels[std::size_t(row) * g.width + col];
            ink += k;
            sum += k * (double(row) + 0.5 - g.top);
        }
    return sum / ink;
}

TEST(GlyphRaster, AVerticalOffsetMovesTheOutlineDown) {
    auto bytes = load(DEJAVU);
    auto raster = GlyphRasterizer::create();
    ASSERT_TRUE(raster);
    auto face = raster->open_face(bytes, 0, 31);
    ASSERT_TRUE(face);
    for (char32_t c : {U'H', U'g', U'o'}) {
        const auto id = glyph_of(bytes, c);
        const auto base = face->render(id);
        ASSERT_TRUE(base);
        for (float offset : {0.25f, 0.5f, 0.75f}) {
            const auto moved = face->render(id, 0, offset);
            ASSERT_TRUE(moved);
            // A fractional shift spreads coverage over neighbouring rows, so the centre is
            // compared rather than the pixels. The tolerance absorbs the rounding of coverage to 8
            // bits.
            EXPECT_NEAR(ink_centre_below_baseline(*moved) - ink_centre_below_baseline(*base), offset, 0.02)
                << "glyph " << id << " offset " << offset;
        }
    }
}

TEST(GlyphRaster, SynthesisWidensAndSlants) {
    auto bytes = load(DEJAVU);
    auto raster = GlyphRasterizer::create();
    auto id = glyph_of(bytes, U'l');
    auto plain = raster->open_face(bytes, 0, 40)->render(id);
    // The braces are skew, then embolden; at size 40 the outline grows by 0.8 pixel.
    auto bold = raster->open_face(bytes, 0, 40, {0, true})->render(id);
    auto slanted = raster->open_face(bytes, 0, 40, {12, false})->render(id);
    ASSERT_TRUE(plain && bold && slanted);
    EXPECT_GT(bold->width, plain->width);
    // tan(12°) is about 0.21, so a lean of 4 pixels takes a stem roughly 19 pixels tall, which
    // size 40 leaves room for.
    EXPECT_GT(slanted->width, plain->width + 4);  // a vertical stem leans by tan(12°) × its height
    // Coordinates on a font without variations change nothing.
    std::int16_t coords[] = {8192};
    // The face must still open: open_face passes coordinates on only when the font has variation
    // axes.
    auto varied = raster->open_face(bytes, 0, 40, {}, coords)->render(id);
    ASSERT_TRUE(varied);
    EXPECT_EQ(varied->pixels, plain->pixels);
}

TEST(GlyphRaster, NothingToDraw) {
    auto bytes = load(DEJAVU);
    auto raster = GlyphRasterizer::create();
    auto face = raster->open_face(bytes, 0, 16);
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->render(glyph_of(bytes, U' ')));  // empty
    // Stopped by the fixed id limit, whereas the next id is below it and is stopped by the font's
    // own glyph count.
    EXPECT_FALSE(face->render(65536));
    EXPECT_FALSE(face->render(60000));  // beyond the font's glyphs
    auto zero = raster->open_face(bytes, 0, 0);
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->render(glyph_of(bytes, U'H')));
    // NaN is turned into 0 on opening, so it behaves like the zero size above: the face opens but
    // draws nothing.
    auto nan = raster->open_face(bytes, 0, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(nan);
    EXPECT_FALSE(nan->render(glyph_of(bytes, U'H')));
}

TEST(GlyphRaster, UnreadableFontsAreErrors) {
    auto raster = GlyphRasterizer::create();
    auto junk = std::make_shared<std::vector<std::uint8_t>>(1000, 0x5a);
    auto face = raster->open_face(junk, 0, 16);
    ASSERT_FALSE(face);
    // Looks only for the prefix open_face adds itself, because the rest of the text is FreeType's
    // and may differ between builds.
    EXPECT_NE(face.error().text.find("could not read the font"), std::string::npos);
    EXPECT_FALSE(raster->open_face(nullptr, 0, 16));
    // 7 is within the 16-bit index limit, so here it is FreeType that refuses the face.
    EXPECT_FALSE(raster->open_face(load(DEJAVU), 7, 16));  // no such face
}

TEST(GlyphRaster, ColorBitmapStrikesAreScaledAndPremultiplied) {
    auto bytes = load(EMOJI);
    if (bytes->empty())
        GTEST_SKIP() << "no colour emoji font";
    auto raster = GlyphRasterizer::create();
    auto face = raster->open_face(bytes, 0, 32);
    ASSERT_TRUE(face) << face.error().text;
    EXPECT_TRUE(face->has_color());
    auto image = face->render(glyph_of(bytes, U'\U0001F600'));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->content, GlyphContent::ColorPremultiplied);
    EXPECT_TRUE(image->from_bitmap);
    // A range, since a strike's bitmap need not be exactly as wide as its nominal size; it still
    // shows that the image was scaled to about 32 pixels.
    EXPECT_GE(image->width, 30u);
    EXPECT_LE(image->width, 42u);
    // Scaling averages the four channels with the same weights, so colour that was at most alpha
    // in the strike must remain so.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(image->pixels[i + c], image->pixels[i + 3]);  // premultiplied
}

}  // namespace
}  // namespace morv::glyphs
