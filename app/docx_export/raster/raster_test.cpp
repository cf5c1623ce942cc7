// The software renderer: coverage of shapes at edges and clips, the clip stack, the sinks'
// handling of page backgrounds and transparent runs, colour glyphs, the canvas cap and failed
// allocations, the PNG as pngcheck reads it, and the chart and formula pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/docx_export/raster/raster.hpp"
#include "app/docx_export/raster/testing/tools.hpp"
#include "platform/image/image.hpp"
#include "platform/text/layout.hpp"
#include "core/markdown/read.hpp"
#include "testing/commonmark_examples.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/walker.hpp"
#include "view/math/layout.hpp"

namespace morv {
namespace {

// Checks the software renderer from the bottom up: single shapes filled on small white canvases,
// then the two sinks fed hand-made primitives, then the size cap and failed allocations, then
// whole chart and formula pictures. The helpers below build canvases, shapes and one-glyph runs,
// and the checks read pixels back as ink or decode the finished PNG. The tests share one set of
// fonts, and the switch that makes allocations fail stays on until it is turned off, so the test
// that uses it has to reset it. Some tests also need a system emoji font, pngcheck and
// ImageMagick's compare.
constexpr float A4_W = 793.7008f, A4_H = 1122.5198f;
const Color BLACK{0, 0, 0, 255};

// Built on the first call and kept until the process ends, so the tests that need fonts read one
// set instead of loading it again.
const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

// For sizes that must succeed; tests of refused sizes call RasterCanvas::create themselves. (ox,
// oy) is the view point that lands on the corner of pixel (0, 0), and scale is canvas pixels per
// view pixel.
RasterCanvas canvas(std::uint32_t w, std::uint32_t h, float ox = 0, float oy = 0, float scale = 1) {
    auto c = RasterCanvas::create(w, h, ox, oy, scale);
    EXPECT_TRUE(c);
    return std::move(*c);
}

// The slots of `values` depend on the shape: a Rect starts with x and y, while RoundedRect and
// Line put the radius or the width in slot 0 and shift the rest by one. BoundsSink::paint reads
// the same order.
ShapePrimitive rect(float x, float y, float w, float h) {
    ShapePrimitive s;
    s.shape = PrimitiveShape::Rect;
    s.values[0] = x, s.values[1] = y, s.values[2] = w, s.values[3] = h;
    return s;
}
ShapePrimitive rounded(float r, float x, float y, float w, float h) {
    ShapePrimitive s;
    s.shape = PrimitiveShape::RoundedRect;
    s.values[0] = r, s.values[1] = x, s.values[2] = y, s.values[3] = w, s.values[4] = h;
    return s;
}
ShapePrimitive line(float width, float x0, float y0, float x1, float y1) {
    ShapePrimitive s;
    s.shape = PrimitiveShape::Line;
    s.values[0] = width, s.values[1] = x0, s.values[2] = y0, s.values[3] = x1, s.values[4] = y1;
    return s;
}

// How much black a pixel took: 0 white, 1 black.
float ink(const RasterCanvas& c, std::uint32_t x, std::uint32_t y) { return 1 - c.pixel(x, y)[0]; }

// The memory limit, 2^28 bytes, is just what 8192 × 8192 pixels take at four bytes each, so the
// two limits meet at the same largest picture. The callback accepts whatever header the decoder
// reports.
Result<image::Bitmap> decode_png(const std::vector<std::uint8_t>& png) {
    image::CodecLimits limits;
    limits.max_memory = 1 << 28;
    limits.max_width = limits.max_height = 8192;
    return image::decode_still(image::Codec::Png, image::memory_reader(png), limits,
                               [](const image::Header&) -> Result<void> { return {}; });
}

// Compares exactly, so even the faintest blend on one channel makes it false; a near comparison
// would hide stray coverage.
bool all_white(const RasterCanvas& c) {
    for (float v : c.pixels())
        if (v != 1.0f)
            return false;
    return true;
}

TEST(RasterFill, EdgesCoverHalfAndInsidesFully) {
    // A rectangle through the centres of a 2 × 2 block of pixels: (0.5, 0.5) to (2.5, 2.5).
    RasterCanvas c = canvas(4, 4);
    raster_fill(c, rect(0.5f, 0.5f, 2, 2), BLACK);
    struct Case {
        std::uint32_t x, y;
        float ink;
    };
    // Coverage follows the pixel centre: (1, 1) has its centre a full pixel inside, (2, 1) has it
    // on the right edge at 2.5, and (3, 1) has it a pixel outside. The corner pixel (0, 0) is
    // expected at a half like an edge, although the rectangle covers just a quarter of its area.
    for (const Case& k : {Case{1, 1, 1.0f}, Case{0, 1, 0.5f}, Case{1, 0, 0.5f}, Case{2, 1, 0.5f}, Case{0, 0, 0.5f},
                          Case{3, 3, 0.0f}, Case{3, 1, 0.0f}})
        EXPECT_NEAR(ink(c, k.x, k.y), k.ink, 1e-6) << k.x << "," << k.y;
    // At scale 2 the same view rectangle covers twice the pixels.
    RasterCanvas d = canvas(8, 8, 0, 0, 2);
    raster_fill(d, rect(0.75f, 0.75f, 2, 2), BLACK);  // pixels 1.5 to 5.5
    EXPECT_NEAR(ink(d, 3, 3), 1, 1e-6);
    EXPECT_NEAR(ink(d, 1, 3), 0.5, 1e-6);
    EXPECT_NEAR(ink(d, 5, 3), 0.5, 1e-6);
    EXPECT_NEAR(ink(d, 0, 3), 0, 1e-6);
}

TEST(RasterFill, AThinLineIsOnePixelWideAndRadiiStopAtHalfASide) {
    RasterCanvas c = canvas(10, 10, 0, 0, 2);
    // At scale 2 the line is 0.4 pixels wide and lies at y = 4.5, the centre of row 4. It is still
    // drawn a whole pixel wide, so thin rules do not fade.
    raster_fill(c, line(0.2f, 0, 2.25f, 5, 2.25f), BLACK);  // along the pixel row 4 centres
    // The sum down one column shows that the line's total ink is one pixel; the check of row 4
    // then shows that none of it spilled into the rows beside it.
    float across = 0;
    for (std::uint32_t y = 0; y < 10; ++y)
        across += ink(c, 5, y);
    EXPECT_NEAR(across, 1.0, 1e-5);
    EXPECT_NEAR(ink(c, 5, 4), 1.0, 1e-5);

    RasterCanvas a = canvas(20, 20), b = canvas(20, 20);
    // A radius of 100 does not fit a 16 × 8 box. It is cut to half the shorter side, 4, so both
    // canvases must match value for value.
    raster_fill(a, rounded(100, 2, 2, 16, 8), BLACK);
    raster_fill(b, rounded(4, 2, 2, 16, 8), BLACK);
    EXPECT_TRUE(std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin()));
    EXPECT_LT(ink(a, 2, 2), 0.2f);  // the corner is cut away
}

TEST(RasterFill, ClipsCutShapesWithAntialiasedEdges) {
    RasterCanvas c = canvas(20, 20);
    c.push_clip({5, 5, 10, 10});
    raster_fill(c, rect(0, 0, 3.9f, 20), BLACK);  // more than a pixel left of the clip
    EXPECT_TRUE(all_white(c));
    // The rectangle spans x 0 to 10 and the clip 5 to 15, so ink is expected between 5 and 10.
    // Pixel 12 is inside the clip but outside the shape, and pixel 5 touches the clip's edge,
    // where just some ink is required.
    raster_fill(c, rect(0, 5, 10, 10), BLACK);  // half inside
    EXPECT_NEAR(ink(c, 7, 10), 1, 1e-6);
    EXPECT_NEAR(ink(c, 4, 10), 0, 1e-6);
    EXPECT_GT(ink(c, 5, 10), 0);
    EXPECT_NEAR(ink(c, 12, 10), 0, 1e-6);

    // A clip inside a clip it misses has no area, and nothing draws through it.
    c.push_clip({16, 16, 2, 2});
    // A nested clip is cut to the one around it, and here nothing is left. It must still be
    // present with zero area: to blend_glyph, having no clip at all means the whole canvas may be
    // drawn on.
    EXPECT_EQ(c.clip()->w * c.clip()->h, 0);
    // The canvas already holds ink from the fill above, so the check compares with a copy instead
    // of asking for white.
    RasterCanvas before = c;
    raster_fill(c, rect(0, 0, 20, 20), BLACK);
    EXPECT_TRUE(std::equal(c.pixels().begin(), c.pixels().end(), before.pixels().begin()));
    c.pop_clip();
    c.pop_clip();
    c.pop_clip();  // one too many: nothing happens
    EXPECT_EQ(c.clip_depth(), 0u);
}

TEST(RasterFill, BadGeometryDrawsNothing) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Covers NaN, negative, zero and infinite measures for the three shapes. Each case gets a
    // fresh canvas, so a failure belongs to one shape.
    for (const ShapePrimitive& s : {rect(nan, 0, 4, 4), rect(0, 0, -4, 4), rect(0, 0, 0, 4), rounded(1, 0, 0, inf, 4),
                                    line(-1, 0, 0, 5, 5), line(1, nan, 0, 5, 5)}) {
        RasterCanvas c = canvas(8, 8);
        raster_fill(c, s, BLACK);
        EXPECT_TRUE(all_white(c));
    }
}

TEST(RasterSinks, PageBackgroundsAddNothingAndLeaveTheCanvasWhite) {
    // Exactly the page size given to both sinks, which is how a background is told from other
    // rectangles. It is red, so drawing it by mistake would lower green and blue and show up in
    // all_white.
    ShapePrimitive page = rect(0, 0, A4_W, A4_H);
    page.color = Color{255, 0, 0, 255};
    BoundsSink bounds(A4_W, A4_H);
    bounds(page);
    EXPECT_FALSE(bounds.bounds());
    RasterCanvas c = canvas(30, 30);
    RasterSink sink(c, A4_W, A4_H);
    sink(page);
    EXPECT_TRUE(all_white(c));
    // Other shapes and glyphs do count: a line grows by its width on each side.
    ShapePrimitive l = line(2, 10, 20, 30, 5);
    bounds(l);
    ASSERT_TRUE(bounds.bounds());
    // The ends span x 10 to 30 and y 5 to 20; the width of 2 added on each side gives 8, 3, 32,
    // 22.
    EXPECT_EQ(*bounds.bounds(), (BoundsSink::Bounds{8, 3, 32, 22}));
    GlyphRun run;
    run.size = 10;
    run.glyphs.push_back({0, 0, 5, 40, 50, 6, 0, 0});
    bounds(run);
    // The glyph starts at x 40 on baseline 50 with advance 6 and size 10, so its box is 40, 40,
    // 46, 53.5. Joined to the line's box it moves just the right and bottom edges.
    EXPECT_EQ(*bounds.bounds(), (BoundsSink::Bounds{8, 3, 46, 53.5f}));
}

// A face of the built-in collection and the glyph of a character in it, shaped.
std::pair<text::FontFace, std::uint32_t> shaped_glyph(const text::FontCollection& collection, const char* family,
                                                      const char* text) {
    text::LayoutBuilder builder(collection);
    builder.begin(text);
    builder.push_default(text::prop::Families{{text::FamilyName::named(family)}});
    builder.push_default(text::prop::Size{20});
    const text::Layout layout = builder.build(std::nullopt, text::Alignment::Start);
    EXPECT_FALSE(layout.runs().empty());
    // Takes the first glyph of the first run, so callers pass a single character. The face is
    // returned by value and outlives the layout built here.
    const auto& run = layout.runs()[0];
    return {run.face, run.glyphs[0].id};
}

// The baseline sits at size + 4, which leaves about 4 view pixels of room above and to the left of
// the glyph. The canvas has to be large enough for the size asked for.
GlyphRun one_glyph(const text::FontFace& face, std::uint32_t id, float size, Color color) {
    GlyphRun run;
    run.face = face;
    run.size = size;
    run.color = color;
    run.origin_x = 4, run.origin_y = size + 4;
    run.glyphs.push_back({0, 0, id, 4, size + 4, size, 0, 0});
    return run;
}

TEST(RasterSinks, TransparentRunsBadIdsAndColourGlyphs) {
    const auto [face, glyph] = shaped_glyph(fonts().fonts(), "Inter", "W");
    RasterCanvas c = canvas(40, 40);
    RasterSink sink(c, A4_W, A4_H);
    sink(one_glyph(face, glyph, 20, Color{0, 0, 0, 0}));
    // 65536 is the first id that does not fit the 16 bits of a glyph id.
    sink(one_glyph(face, 65536, 20, BLACK));
    sink(one_glyph(text::FontFace{}, glyph, 20, BLACK));
    EXPECT_TRUE(all_white(c));
    // The same face and id do draw in black, so the white canvas above came from the skipped runs
    // and not from a glyph without ink.
    sink(one_glyph(face, glyph, 20, BLACK));
    EXPECT_FALSE(all_white(c));

    // A colour emoji keeps its own colours whatever the run's colour.
    text::FontCollection emoji(false);
    auto data = text::FontData::from_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    ASSERT_TRUE(data) << "fonts-noto-color-emoji is a test dependency";
    ASSERT_TRUE(emoji.register_font(*data));
    const auto [emoji_face, smile] = shaped_glyph(emoji, "Noto Color Emoji", "\U0001F600");
    RasterCanvas e = canvas(60, 60);
    RasterSink emoji_sink(e, A4_W, A4_H);
    emoji_sink(one_glyph(emoji_face, smile, 40, BLACK));
    std::size_t yellow = 0;
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < 60; ++x) {
            const float* p = e.pixel(x, y);
            // Counts pixels strong in red and green and weak in blue. A glyph painted in the run's
            // black would give greys, which cannot pass all three tests.
            yellow += p[0] > 0.8f && p[1] > 0.6f && p[2] < 0.4f;
        }
    EXPECT_GT(yellow, 100u);
}

// The centre of a canvas's ink in canvas pixels.
std::pair<double, double> ink_centre(const RasterCanvas& c) {
    double ink = 0, x = 0, y = 0;
    for (std::uint32_t row = 0; row < c.height(); ++row)
        for (std::uint32_t col = 0; col < c.width(); ++col) {
            const double k = 1 - c.pixel(col, row)[0];
            ink += k, x += k * col, y += k * row;
        }
    // On a blank canvas this is 0 / 0, and the NaN makes the EXPECT_NEAR checks that use it fail.
    return {x / ink, y / ink};
}

TEST(RasterSinks, GlyphsKeepTheirFractionOfAPixelOnBothAxes) {
    const auto [face, glyph] = shaped_glyph(fonts().fonts(), "Inter", "o");
    auto centre_at = [&](float dx, float dy) {
        RasterCanvas c = canvas(60, 60, 0, 0, 2);
        RasterSink sink(c, A4_W, A4_H);
        GlyphRun run = one_glyph(face, glyph, 16, BLACK);
        // Moves the glyph itself and not the run's origin, because the raster sink places glyphs
        // by their own x and y.
        run.glyphs[0].x += dx, run.glyphs[0].y += dy;
        sink(run);
        return ink_centre(c);
    };
    const auto [x0, y0] = centre_at(0, 0);
    for (float step : {0.125f, 0.25f, 0.375f}) {
        // A quarter of a view pixel is half a canvas pixel.
        const auto [x, y] = centre_at(step, step);
        // The canvas has two pixels per view pixel, so a step of 0.125 must move the ink by 0.25
        // pixels. Snapping to whole pixels would move it by 0 or 1 and miss the tolerance.
        EXPECT_NEAR(x - x0, 2 * step, 0.05) << step;
        EXPECT_NEAR(y - y0, 2 * step, 0.05) << step;
    }
}

TEST(RasterCanvasLimits, TheCapAndFailedAllocationsGiveNoCanvas) {
    // 4000 × 4000 is 16,000,000 pixels and is accepted; 4001 × 4001 is 16,008,001 and is refused.
    EXPECT_TRUE(RasterCanvas::create(4000, 4000, 0, 0, 2));
    EXPECT_FALSE(RasterCanvas::create(4001, 4001, 0, 0, 2));
    EXPECT_FALSE(RasterCanvas::create(0, 10, 0, 0, 2));
    EXPECT_FALSE(RasterCanvas::create(10, 10, std::nanf(""), 0, 2));
    // The picture geometry applies the same cap to measured bounds.
    EXPECT_TRUE(raster_geometry({0, 0, 1998, 1998}));   // 4000 × 4000 pixels
    EXPECT_FALSE(raster_geometry({0, 0, 1998.5f, 1998.5f}));  // 4002 × 4002
    fail_raster_allocation_for_testing(true);
    EXPECT_FALSE(RasterCanvas::create(10, 10, 0, 0, 2));
    EXPECT_FALSE(docx_raster_image("x", false, 16));
    EXPECT_FALSE(render_chart_png("chart", "a: 1\nb: 2\n", fonts(), {}));
    // Must be turned off again, or later tests in this process would get no canvas. The formula
    // that follows is the one refused above, so its success shows that the switch caused the
    // refusal.
    fail_raster_allocation_for_testing(false);
    EXPECT_TRUE(docx_raster_image("x", false, 16));
}

TEST(RasterPictures, AChartOf300By200UnitsIs604By404Pixels) {
    // The 300 × 200 box gains one unit on each side, giving 302 × 202 and twice that in pixels.
    // The origin, 10.25 - 1 and 20.5 - 1, is rounded down to 9 and 19.
    const auto g = raster_geometry({10.25f, 20.5f, 310.25f, 220.5f});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pixels_wide, 604u);
    EXPECT_EQ(g->pixels_high, 404u);
    EXPECT_EQ(g->width, 302);
    EXPECT_EQ(g->height, 202);
    EXPECT_EQ(g->origin_x, 9);
    EXPECT_EQ(g->origin_y, 19);
}

std::string pngcheck(const std::vector<std::uint8_t>& png) {
    const auto path = std::filesystem::temp_directory_path() / ("raster_test_" + std::to_string(::getpid()) + ".png");
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before pngcheck opens the file. The process id in the name keeps test processes running side
    // by side apart.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::string out;
    if (FILE* p = ::popen(("pngcheck -v '" + path.string() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    std::filesystem::remove(path);
    return out;
}

TEST(RasterPictures, AChartBecomesAnRgbPngAtTwicePixelsPerUnit) {
    const auto picture = render_chart_png("chart", "type: bar\ntitle: \"Sales\"\nNorth: 10\nSouth: 12\nEast: 7\n",
                                          fonts(), {});
    ASSERT_TRUE(picture);
    auto decoded = decode_png(picture->png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, std::uint32_t(std::ceil(picture->width * 2)));
    EXPECT_EQ(decoded->height, std::uint32_t(std::ceil(picture->height * 2)));
    EXPECT_GT(picture->width, 100);
    const std::string report = pngcheck(picture->png);
    // Three 8-bit channels, no alpha.
    EXPECT_NE(report.find("24-bit RGB"), std::string::npos) << report;
    // Two pixels per view pixel at 96 view pixels per inch is 192 per inch, and 192 / 0.0254
    // rounds to 7559 per metre.
    EXPECT_NE(report.find("7559x7559 pixels/meter"), std::string::npos) << report;
    EXPECT_NE(report.find(std::to_string(decoded->width) + " x " + std::to_string(decoded->height)), std::string::npos)
        << report;
    EXPECT_NE(report.find("No errors"), std::string::npos) << report;
    // Not blank: the bars and the title are drawn.
    std::size_t dark = 0;
    // The decoder returns four bytes per pixel even for an RGB file, so the step of 4 reads the
    // red byte of each.
    for (std::size_t i = 0; i + 3 < decoded->pixels.size(); i += 4)
        dark += decoded->pixels[i] < 128;
    EXPECT_GT(dark, 100u);
}

TEST(RasterPictures, ChartsThatDoNotParseOrAreCancelledGiveNothing) {
    EXPECT_FALSE(render_chart_png("chart", "{\"json\": true}", fonts(), {}));
    EXPECT_FALSE(render_chart_png("chart", "", fonts(), {}));
    EXPECT_FALSE(render_chart_png("chart", "a: 1\n", fonts(), {}, [] { return true; }));
    int calls = 0;
    // The cancel callback first answers true on its fourth call, so this covers a stop in the
    // middle of the work. It also fails if the callback is asked fewer than four times.
    EXPECT_FALSE(render_chart_png("chart", "a: 1\nb: 2\n", fonts(), {}, [&] { return ++calls > 3; }));
}

TEST(RasterPictures, TheTextScaleIsClampedAndRounded) {
    const char* body = "title: \"Scaled\"\nNorth: 10\nSouth: 12\n";
    auto at = [&](float scale) {
        ChartRasterOptions options;
        options.text_scale = scale;
        auto p = render_chart_png("chart", body, fonts(), options);
        EXPECT_TRUE(p);
        return p ? p->png : std::vector<std::uint8_t>{};
    };
    // The scale is held between 0.8 and 1.5 and rounded to hundredths. Comparing PNG bytes works
    // because equal options give an identical file; the last check shows that the scale does
    // change the picture.
    EXPECT_EQ(at(0.5f), at(0.8f));
    EXPECT_EQ(at(3.0f), at(1.5f));
    EXPECT_EQ(at(1.234f), at(1.23f));
    EXPECT_NE(at(0.8f), at(1.5f));
}

TEST(RasterPictures, AnInlineFormulaHasTwoPixelsOfWhiteAndAtLeastFourByFour) {
    const auto picture = docx_raster_image("x", false, 16);
    ASSERT_TRUE(picture);
    auto decoded = decode_png(picture->png);
    ASSERT_TRUE(decoded);
    EXPECT_GE(picture->width, 4);
    EXPECT_GE(picture->height, 4);
    EXPECT_EQ(decoded->width, std::uint32_t(picture->width * 2));
    // The glyph's ink stays 2 view pixels (4 canvas pixels) from every edge.
    std::uint32_t x0 = decoded->width, y0 = decoded->height, x1 = 0, y1 = 0;
    // The box starts inside out, so the first dark pixel sets all four sides. With no ink x0 stays
    // at the width and x1 at 0, which the assertion below catches.
    for (std::uint32_t y = 0; y < decoded->height; ++y)
        for (std::uint32_t x = 0; x < decoded->width; ++x)
            if (decoded->pixels[(std::size_t(y) * decoded->width + x) * 4] < 250) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    ASSERT_LT(x0, x1) << "the letter was not drawn";
    // Slightly looser than 4 pixels, to leave room for soft glyph edges: three clear columns are
    // required on the left and two on the right.
    EXPECT_GE(x0, 3u);
    EXPECT_GE(y0, 3u);
    EXPECT_LE(x1, decoded->width - 3);
    EXPECT_LE(y1, decoded->height - 3);
    // A display formula gets 6 view pixels; an empty source still lays out as its placeholder.
    const auto display = docx_raster_image("\\frac{a}{b}", true, 16);
    ASSERT_TRUE(display);
    EXPECT_GT(display->width, picture->width);
}

// The formula picture and the walker's primitives of the same formula through the raster sink
// agree: the Word picture draws exactly what the PDF path is sent.
TEST(RasterPictures, AFormulaPictureMatchesTheWalkersPrimitivesOfIt) {
    // The walker needs a layout to work in, but its text plays no part, since emit_math sends just
    // the formula.
    auto host = build_plain_export_layout(std::make_shared<const Document>(parse_markdown("x\n")), fonts(), {},
                                          FontChoice::Inter, 1.f);
    ASSERT_TRUE(host);
    raster_testing::ScratchFolder folder;
    for (const char* tex : {"\\frac{a^2}{\\sqrt{b}} + \\sum_{i=0}^n x_i", "\\overline{xy} \\cdot \\int_0^1 f"}) {
        const auto picture = docx_raster_image(tex, true, 16);
        ASSERT_TRUE(picture);
        const auto math = layout_formula(tex, 16, true);
        // The origin of -6 puts the formula's (0, 0) at pixel (12, 12), inside the 6 view pixels
        // of white around a display formula. Taking the size from the picture gives compare two
        // images of equal size.
        auto c = RasterCanvas::create(std::uint32_t(picture->width * 2), std::uint32_t(picture->height * 2), -6, -6, 2);
        ASSERT_TRUE(c);
        RasterSink sink(*c, A4_W, A4_H);
        WalkContext walk(sink, *host);
        emit_math(walk, *math, 0, 0, 1);
        auto walked = encode_raster_png(*c);
        ASSERT_TRUE(walked);
        const auto mae = raster_testing::mean_absolute_error(folder, raster_testing::as_chars(picture->png),
                                                             raster_testing::as_chars(*walked));
        ASSERT_TRUE(mae) << "ImageMagick's compare is a test dependency";
        EXPECT_LT(*mae, 0.01) << tex;
    }
}

}  // namespace
}  // namespace morv
