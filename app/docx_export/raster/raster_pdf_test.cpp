// The raster pictures against the PDF path: a chart and a display formula drawn by the raster
// sink agree with pdftoppm's rendering at 192 per inch of the same primitives written by the PDF
// painter, within a small mean difference (ImageMagick's MAE); the same picture misplaced by one
// view pixel does not.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/docx_export/raster/raster.hpp"
#include "app/docx_export/raster/testing/pdf_peer.hpp"
#include "app/docx_export/raster/testing/tools.hpp"
#include "core/markdown/read.hpp"
#include "view/export/walker.hpp"
#include "view/math/layout.hpp"

namespace morv {
namespace {

using namespace raster_testing;

// How far pictures may be from pdftoppm's rendering. The two renderers anti-alias alike, but
// pdftoppm puts glyphs of this size on whole pixels where the raster sink keeps their fractions:
// up to one canvas pixel apart on each axis, which on a formula, nearly all ink, comes to about
// 0.02. Each bound is below what the same picture one view pixel to the side gives.
constexpr double CHART_BOUND = 0.002;
constexpr double FORMULA_BOUND = 0.03;

const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

// The chart picture and pdftoppm's rendering of the chart's page primitives, cut to the
// picture's pixel box moved right by `shift` pixels.
struct ChartPair {
    std::string ours, peer;
};
std::optional<ChartPair> chart_pair(const ScratchFolder& folder, const char* source, const ChartRasterOptions& options,
                                    std::int64_t shift = 0) {
    const auto picture = render_chart_png("chart", source, fonts(), options);
    const auto page = chart_picture_page("chart", source, fonts(), options);
    EXPECT_TRUE(picture && page) << source;
    if (!picture || !page)
        return std::nullopt;
    BoundsSink bounds(page->width, page->height);
    paint_export_page(page->layout, 0, false, bounds);
    const auto geometry = raster_geometry(*bounds.bounds());
    const auto file = pdf_of_walk(page->width, page->height,
                                  [&](auto& sink) { paint_export_page(page->layout, 0, false, sink); });
    EXPECT_TRUE(file) << (file ? "" : file.error().text);
    if (!geometry || !file)
        return std::nullopt;
    const PixelBox box{std::int64_t(geometry->origin_x * RASTER_SCALE) + shift,
                       std::int64_t(geometry->origin_y * RASTER_SCALE), geometry->pixels_wide, geometry->pixels_high};
    auto peer = pdftoppm_png(folder, *file, box);
    EXPECT_TRUE(peer) << "poppler-utils' pdftoppm is a test dependency";
    if (!peer)
        return std::nullopt;
    return ChartPair{std::string(as_chars(picture->png)), std::move(*peer)};
}

TEST(RasterAgainstPdf, ChartPicturesMatchPdftoppmOfTheirPrimitives) {
    ScratchFolder folder;
    struct Case {
        const char* source;
        ChartRasterOptions options;
    };
    ChartRasterOptions letter_plex;
    letter_plex.letter = true;
    letter_plex.font = FontChoice::IbmPlexSans;
    letter_plex.text_scale = 1.3f;
    for (const Case& c :
         {Case{"type: bar\ntitle: \"Quarterly sales\"\nNorth: 10\nSouth: 12\nEast: 7\nWest: 15\n", {}},
          Case{"type: line\ntitle: \"Visitors\"\nMon: 3\nTue: 9\nWed: 4\nThu: 12\nFri: 8\n", letter_plex}}) {
        const auto pair = chart_pair(folder, c.source, c.options);
        ASSERT_TRUE(pair);
        const auto mae = mean_absolute_error(folder, pair->ours, pair->peer);
        ASSERT_TRUE(mae) << "ImageMagick's compare is a test dependency";
        EXPECT_LT(*mae, CHART_BOUND) << c.source;
    }
    // The bound tells a misplaced picture: the same chart one view pixel to the side is past it.
    const auto shifted = chart_pair(folder, "type: bar\nA: 10\nB: 2\nC: 7\n", {}, 2);
    ASSERT_TRUE(shifted);
    const auto apart = mean_absolute_error(folder, shifted->ours, shifted->peer);
    ASSERT_TRUE(apart);
    EXPECT_GT(*apart, CHART_BOUND);
}

TEST(RasterAgainstPdf, DisplayFormulaPicturesMatchPdftoppmOfTheirPrimitives) {
    ScratchFolder folder;
    auto host = build_plain_export_layout(std::make_shared<const Document>(parse_markdown("x\n")), fonts(), {},
                                          FontChoice::Inter, 1.f);
    ASSERT_TRUE(host);
    // pdftoppm's rendering of the formula placed as in its picture, cut to the picture's pixels
    // moved right by `shift`.
    auto peer_of = [&](const char* tex, float width, float height,
                       std::int64_t shift = 0) -> std::optional<std::string> {
        const auto math = layout_formula(tex, 16, true);
        // One view pixel wider than the picture, for the shifted cut.
        const auto file = pdf_of_walk(width + 1, height, [&](auto& sink) {
            WalkContext walk(sink, *host);
            emit_math(walk, *math, 6, 6, 1);  // the display picture's white margin
        });
        EXPECT_TRUE(file) << (file ? "" : file.error().text);
        if (!file)
            return std::nullopt;
        return pdftoppm_png(folder, *file,
                            {shift, 0, std::int64_t(width * RASTER_SCALE), std::int64_t(height * RASTER_SCALE)});
    };
    const char* formulas[] = {"\\sum_{i=0}^{n} \\frac{x_i^2}{\\sqrt{1 + y_i}} = \\int_0^1 f(t)\\,dt",
                              "\\overline{xy} \\cdot \\left( \\frac{a}{b} \\right)^{2}",
                              "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} \\sqrt[3]{x}"};
    for (const char* tex : formulas) {
        const auto picture = docx_raster_image(tex, true, 16);
        ASSERT_TRUE(picture) << tex;
        const auto peer = peer_of(tex, picture->width, picture->height);
        ASSERT_TRUE(peer) << "poppler-utils' pdftoppm is a test dependency";
        const auto mae = mean_absolute_error(folder, as_chars(picture->png), *peer);
        ASSERT_TRUE(mae) << "ImageMagick's compare is a test dependency";
        EXPECT_LT(*mae, FORMULA_BOUND) << tex;
    }
    // The same formula one view pixel to the side is past the bound.
    const auto first = docx_raster_image(formulas[0], true, 16);
    ASSERT_TRUE(first);
    const auto shifted = peer_of(formulas[0], first->width, first->height, 2);
    ASSERT_TRUE(shifted);
    const auto apart = mean_absolute_error(folder, as_chars(first->png), *shifted);
    ASSERT_TRUE(apart);
    EXPECT_GT(*apart, FORMULA_BOUND);
}

}  // namespace
}  // namespace morv
