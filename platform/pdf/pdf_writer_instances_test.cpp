// Variable faces embedded at exactly the instance drawn: pages rendered by pdftoppm match
// FreeType's own rendering at the run's coordinates (and not the default instance's), both ways
// of instancing agree, and one embedded font exists per (face, coordinates).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/glyphs/glyphs.hpp"
#include "platform/pdf/detail/outlines.hpp"
#include "platform/pdf/detail/subset.hpp"
#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using testing::run_tool;
using text::FamilyName;

// 192 dpi: one drawing unit (0.75 pt) is two device pixels.
constexpr int DEVICE = 2;
constexpr PageSize STRIP{450, 90};  // 600 × 120 units
const char* const SAMPLE = "Hamburgefonstiv 0123 &@";

struct Case {
    const char* family;
    std::vector<text::Property> properties;
};

// The run drawn by FreeType at `coords`, composed like ink on white paper.
testing::GreyImage scaler_rendering(const testing::ShapedRun& run, std::span<const std::int16_t> coords, int width,
                                    int height) {
    testing::GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 255)};
    auto raster = glyphs::GlyphRasterizer::create();
    EXPECT_TRUE(raster.has_value());
    auto bytes = run.face.data().bytes();
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                   reinterpret_cast<const std::uint8_t*>(bytes.data()) +
                                                                       bytes.size());
    auto face = raster->open_face(copy, run.face.index(), run.size * DEVICE, {}, coords);
    EXPECT_TRUE(face.has_value());
    for (const TextGlyph& g : run.glyphs) {
        double px = g.x * DEVICE, py = g.y * DEVICE;
        double left = std::floor(px);
        auto glyph = face->render(g.id, float(px - left));
        if (!glyph)
            continue;
        int x0 = int(left) + glyph->left, y0 = int(std::lround(py)) - glyph->top;
        for (std::uint32_t y = 0; y < glyph->height; ++y)
            for (std::uint32_t x = 0; x < glyph->width; ++x) {
                int ix = x0 + int(x), iy = y0 + int(y);
                if (ix < 0 || iy < 0 || ix >= width || iy >= height)
                    continue;
                auto& p = image.pixels[std::size_t(iy) * width + ix];
                p = std::uint8_t(p * (255 - glyph->pixels[y * glyph->width + x]) / 255);
            }
    }
    return image;
}

// How far `a` is from `b`: the sum of absolute differences as a share of `b`'s ink. Edges
// antialiased a little differently cost a few per cent; a stroke of another weight far more.
double difference(const testing::GreyImage& a, const testing::GreyImage& b) {
    double off = 0, ink = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            off += std::abs(int(a.at(x, y)) - int(b.at(x, y)));
            ink += 255 - b.at(x, y);
        }
    return ink == 0 ? 1e9 : off / ink;
}

class PdfWriterInstances : public ::testing::Test {
protected:
    testing::ScratchFolder folder;
    text::LayoutBuilder builder{testing::test_fonts()};

    // One line of `c` on a strip, its baseline on a whole device pixel.
    testing::ShapedRun sample_run(const Case& c) {
        auto layout = testing::lay_out(builder, SAMPLE, {FamilyName::named(c.family)}, 36, c.properties);
        auto runs = testing::shaped_runs(layout, 20, 0);
        EXPECT_EQ(runs.size(), 1u);
        auto run = runs.at(0);
        float shift = 80 - run.glyphs.at(0).y;
        for (auto& g : run.glyphs)
            g.y += shift;
        return run;
    }

    testing::GreyImage pdf_rendering(const testing::ShapedRun& run, Instancing instancing, const std::string& name) {
        Document doc({.instancing = instancing});
        auto font = doc.embed_font(run.face.data(), run.face.index(), run.variations);
        EXPECT_TRUE(font.has_value());
        Page& page = doc.begin_page(STRIP);
        EXPECT_TRUE(page.draw_text({*font, run.size, Color{}, SAMPLE, run.glyphs}).has_value());
        doc.finish_page();
        auto bytes = doc.finish();
        EXPECT_TRUE(bytes.has_value());
        auto path = (folder / (name + ".pdf")).string();
        testing::write_bytes(path, bytes.value_or(""));
        EXPECT_EQ(testing::complaints(folder, path), "");
        auto prefix = (folder / name).string();
        auto r = run_tool(folder, {"/usr/bin/pdftoppm", "-r", "192", "-gray", "-singlefile", path, prefix});
        EXPECT_EQ(r.status, 0) << r.err;
        return testing::read_pgm(prefix + ".pgm").value_or(testing::GreyImage{});
    }
};

TEST_F(PdfWriterInstances, RenderingMatchesTheScalerAtTheRunsCoordinates) {
    const std::vector<Case> cases = {
        {"Inter", {text::prop::Weight{700}}},
        {"IBM Plex Sans", {text::prop::Weight{300}, text::prop::Variation{text::tag("wdth"), 85}}},
        {"IBM Plex Sans", {text::prop::Weight{650}}},
        {"EB Garamond", {}},  // static CFF outlines: the glyph ids must still be the font's
        {"Nunito Sans", {}},
    };
    for (const Case& c : cases) {
        auto run = sample_run(c);
        bool variable = !run.coords.empty();
        ASSERT_EQ(variable, run.face.axes().size() > 0) << c.family;
        int width = int(STRIP.width / VIEW_PIXEL) * DEVICE, height = int(STRIP.height / VIEW_PIXEL) * DEVICE;
        auto expected = scaler_rendering(run, run.coords, width, height);
        auto default_instance = scaler_rendering(run, {}, width, height);
        double apart = difference(expected, default_instance);
        for (Instancing way : {Instancing::Checked, Instancing::Subsetter, Instancing::Outlines}) {
            auto page = pdf_rendering(run, way, "strip");
            ASSERT_EQ(page.width, width);
            ASSERT_EQ(page.height, height);
            double off = difference(page, expected);
            SCOPED_TRACE(::testing::Message() << c.family << " way " << int(way) << ": " << off << " against "
                                              << difference(page, default_instance) << ", instances " << apart);
            EXPECT_LT(off, 0.25);
            if (variable) {
                EXPECT_LT(off * 3, apart);
                EXPECT_LT(off * 3, difference(page, default_instance));
            }
        }
    }
}

TEST_F(PdfWriterInstances, OneEmbeddedFontPerFaceAndCoordinates) {
    auto inter = testing::builtin("inter");
    const auto wght = text::tag("wght"), opsz = text::tag("opsz");
    Document doc;
    std::vector<text::FontSetting> regular{{wght, 400}}, bold{{wght, 700}}, bold_at_default_size{{opsz, 14}, {wght, 700}},
        heavier_than_the_axis{{wght, 5000}}, heaviest{{wght, 900}};
    auto a = doc.embed_font(inter, 0, regular), b = doc.embed_font(inter, 0, bold),
         c = doc.embed_font(inter, 0, bold_at_default_size), d = doc.embed_font(inter, 0, heavier_than_the_axis),
         e = doc.embed_font(inter, 0, heaviest), f = doc.embed_font(inter, 0, {});
    ASSERT_TRUE(a && b && c && d && e && f);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*b, *c);  // an axis at its default is the same instance
    EXPECT_EQ(*d, *e);  // clamped to the axis
    EXPECT_EQ(*a, *f);  // 400 is the default weight
    EXPECT_EQ(doc.font_count(), 3u);

    // Two weights drawn give two embedded fonts; the same weight twice gives one.
    Page& page = doc.begin_page(A4);
    auto layout_of = [&](float weight) {
        return testing::lay_out(builder, "Weight", {FamilyName::named("Inter")}, 20, {text::prop::Weight{weight}});
    };
    ASSERT_TRUE(testing::draw_layout(doc, page, layout_of(400), 72, 100).has_value());
    ASSERT_TRUE(testing::draw_layout(doc, page, layout_of(700), 72, 140).has_value());
    ASSERT_TRUE(testing::draw_layout(doc, page, layout_of(700), 72, 180).has_value());
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    auto path = (folder / "weights.pdf").string();
    testing::write_bytes(path, *bytes);
    EXPECT_EQ(testing::complaints(folder, path), "");
    auto fonts = run_tool(folder, {"/usr/bin/pdffonts", path});
    EXPECT_EQ(testing::count_of(fonts.out, "+InterVariable "), 2u) << fonts.out;
    EXPECT_EQ(testing::count_of(fonts.out, "CID TrueType"), 2u) << fonts.out;
}

TEST_F(PdfWriterInstances, CheckedInstancingKeepsTheSubsetterWhereItIsRight) {
    // For the built-in variable faces the subsetter's instances pass the outline check, so the
    // checked way writes exactly the subsetter's bytes; the second way writes other bytes.
    auto run = sample_run({"Inter", {text::prop::Weight{700}}});
    auto file = [&](Instancing way) {
        Document doc({.instancing = way});
        auto font = doc.embed_font(run.face.data(), run.face.index(), run.variations);
        Page& page = doc.begin_page(STRIP);
        EXPECT_TRUE(page.draw_text({*font, run.size, Color{}, SAMPLE, run.glyphs}).has_value());
        doc.finish_page();
        return doc.finish().value_or("");
    };
    auto checked = file(Instancing::Checked);
    EXPECT_TRUE(checked == file(Instancing::Subsetter));
    EXPECT_TRUE(checked != file(Instancing::Outlines));
}

TEST_F(PdfWriterInstances, TheOutlineCheckTellsInstancesApart) {
    auto inter = testing::builtin("inter");
    auto bytes = inter.bytes();
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    std::vector<std::uint32_t> glyphs;
    for (std::uint32_t g = 1; g < 400; g += 7)
        glyphs.push_back(g);
    const detail::AxisPin bold[] = {{HB_TAG('o', 'p', 's', 'z'), 14}, {HB_TAG('w', 'g', 'h', 't'), 700}};
    auto instance = detail::subset_font(face, bold, glyphs);
    hb_face_destroy(face);
    ASSERT_TRUE(instance.has_value());
    const float at_bold[] = {14, 700}, at_regular[] = {14, 400}, nearly[] = {14, 730};
    EXPECT_TRUE(detail::outlines_match(bytes, 0, at_bold, *instance, glyphs));
    EXPECT_FALSE(detail::outlines_match(bytes, 0, at_regular, *instance, glyphs));
    EXPECT_FALSE(detail::outlines_match(bytes, 0, nearly, *instance, glyphs));
    EXPECT_FALSE(detail::outlines_match(bytes, 0, at_bold, "not a font", glyphs));

    // The second way's font draws the same outlines.
    auto rebuilt = detail::static_truetype_instance(bytes, 0, at_bold, glyphs);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_TRUE(detail::outlines_match(bytes, 0, at_bold, *rebuilt, glyphs));
    // CFF outlines have no TrueType form.
    EXPECT_FALSE(detail::static_truetype_instance(testing::builtin("eb_garamond").bytes(), 0, {}, glyphs));
}

}  // namespace
}  // namespace morv::pdf
