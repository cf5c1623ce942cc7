// The two pictures of the Word export: a chart block on its own export page, and a formula.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "app/docx_export/raster/glyph_blend.hpp"
#include "app/docx_export/raster/raster.hpp"
#include "core/model/document.hpp"
#include "view/atlas/run.hpp"
#include "view/chart.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/walker.hpp"
#include "view/math/font.hpp"
#include "view/math/layout.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv {
namespace {

// `width` and `height` are the size in view pixels at which the picture is shown, not the canvas's
// own size, which is RASTER_SCALE times larger. The encoder's error is dropped here, so callers
// only see an empty result.
std::optional<RasterPicture> encode(const RasterCanvas& canvas, float width, float height) {
    auto png = encode_raster_png(canvas);
    if (!png)
        return std::nullopt;
    return RasterPicture{std::move(*png), width, height};
}

// Any tone without a case of its own takes the spelling-error colour, so a new tone needs a case
// here to look different.
Color tone_color(const Palette& palette, std::uint8_t tone) {
    switch (tone) {
    case TONE_INK: return palette.ink;
    case TONE_PLACEHOLDER: return palette.muted;
    case TONE_FOURTH: return palette.accent;
    default: return palette.spell_error;
    }
}

// A font file starts with one of the sfnt versions.
bool is_font_file(std::span<const std::byte> bytes) {
    // The comparisons below read four bytes, so shorter data has to be turned away first.
    if (bytes.size() < 4)
        return false;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // The length is given explicitly because the first signature contains zero bytes, at which a
    // string comparison would stop.
    return std::memcmp(p, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(p, "OTTO", 4) == 0 ||
           std::memcmp(p, "true", 4) == 0;
}

}  // namespace

std::optional<RasterGeometry> raster_geometry(const BoundsSink::Bounds& b) {
    // Subtracting in double keeps the difference of two huge floats finite; NaN or infinite bounds
    // are caught by the next check.
    const double w = std::ceil(double(b.max_x) - b.min_x), h = std::ceil(double(b.max_y) - b.min_y);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0)
        return std::nullopt;
    // The two extra view pixels cover what flooring the origin loses on the far side. For x from
    // 10.9 to 20.9, w is 10, the origin is 9 and the width is 12, so the picture ends at 21, just
    // past the ink; pw is 24.
    const double pw = std::ceil((w + 2) * RASTER_SCALE), ph = std::ceil((h + 2) * RASTER_SCALE);
    // Checked while still in double: once the product is within the limit, both sides fit the
    // uint32 casts below.
    if (!(pw > 0) || !(ph > 0) || pw * ph > double(MAX_RASTER_PIXELS))
        return std::nullopt;
    RasterGeometry g;
    g.pixels_wide = std::uint32_t(pw), g.pixels_high = std::uint32_t(ph);
    g.origin_x = float(std::floor(b.min_x) - 1), g.origin_y = float(std::floor(b.min_y) - 1);
    g.width = float(w + 2), g.height = float(h + 2);
    return g;
}

std::optional<ChartPage> chart_picture_page(std::string_view kind, std::string_view source, const SharedFonts& fonts,
                                           const ChartRasterOptions& options, const ExportCancel& cancel) {
    // The parse only decides whether to go on; its result is dropped, and the block carries the
    // original kind and source into the layout.
    if (!chart::parse(kind, source))
        return std::nullopt;
    std::vector<BlockKind> kinds;
    kinds.push_back(BlockKind{BlockKind::FencedEmbed{std::string(kind), std::string(source)}});
    auto document = std::make_shared<const Document>(Document::from_kinds(false, std::move(kinds)));
    pagination::PageSetup page;
    page.paper = options.letter ? pagination::PaperSize::Letter : pagination::PaperSize::A4;
    if (export_cancelled(cancel))
        return std::nullopt;
    ExportStyle style;
    style.palette = base_palette(Theme::PaperLight);
    style.font = options.font;
    style.text_scale = export_text_scale(options.text_scale);
    ExportHooks hooks;
    // The picture is pixels: any face may draw it.
    hooks.embeddable = [](const text::FontFace&, std::string_view) { return true; };
    hooks.cancel = cancel;
    auto layout = build_export_layout(document, fonts, page, style, {}, hooks);
    if (!layout || layout->pages().empty())
        return std::nullopt;
    const auto paper = pagination::paper_dimensions(page.paper);
    return ChartPage{std::move(*layout), paper.width, paper.height};
}

// Walks the same page twice, first to measure the ink and then to draw it, so the canvas is only
// as large as the chart needs. Only page 0 is walked.
std::optional<RasterPicture> render_chart_png(std::string_view kind, std::string_view source, const SharedFonts& fonts,
                                              const ChartRasterOptions& options, const ExportCancel& cancel) {
    const auto page = chart_picture_page(kind, source, fonts, options, cancel);
    if (!page)
        return std::nullopt;
    BoundsSink bounds(page->width, page->height);
    if (!paint_export_page(page->layout, 0, false, bounds, cancel) || !bounds.bounds())
        return std::nullopt;
    const auto geometry = raster_geometry(*bounds.bounds());
    if (!geometry)
        return std::nullopt;
    auto canvas = RasterCanvas::create(geometry->pixels_wide, geometry->pixels_high, geometry->origin_x,
                                       geometry->origin_y, RASTER_SCALE);
    if (!canvas)
        return std::nullopt;
    {
        // The page size lets a sink recognise the background rectangle. The sink holds a reference
        // to the canvas, and this scope ends it before encoding.
        RasterSink sink(*canvas, page->width, page->height);
        if (!paint_export_page(page->layout, 0, false, sink, cancel))
            return std::nullopt;
    }
    return encode(*canvas, geometry->width, geometry->height);
}

std::optional<RasterPicture> docx_raster_image(std::string_view tex, bool display, float font_size) {
    const auto math = layout_formula(tex, font_size, display);
    // Written as a negated comparison so that a NaN width is refused too.
    if (!math || !(math->width > 0) || !std::isfinite(math->width))
        return std::nullopt;
    const float p = display ? 6 : 2;
    const double W = std::max(std::ceil(2.0 * p + math->width), 4.0);
    // A display formula with ascent 12.4 and descent 5.1 gives 12 + 17.5 = 29.5, so H is 30 and
    // the canvas 60 pixels high. A NaN height passes through both maxima and is refused by the
    // finite check below.
    const double H = std::max(std::ceil(2.0 * p + std::max(double(math->ascent) + math->descent, 1.0)), 4.0);
    const double pw = std::ceil(W * RASTER_SCALE), ph = std::ceil(H * RASTER_SCALE);
    if (!std::isfinite(pw) || !std::isfinite(ph) || pw * ph > double(MAX_RASTER_PIXELS))
        return std::nullopt;
    // The negative origin makes the margin: formula point 0 lands on pixel 12 for display and 4
    // for inline, so rules can keep their own coordinates.
    auto canvas = RasterCanvas::create(std::uint32_t(pw), std::uint32_t(ph), -p, -p, RASTER_SCALE);
    if (!canvas)
        return std::nullopt;
    const Palette palette = base_palette(Theme::PaperLight);
    for (const BoxRule& rule : math->rules) {
        ShapePrimitive shape;
        if (rule.kind == BoxRule::Kind::Bar) {
            shape.shape = PrimitiveShape::Rect;
            shape.values[0] = rule.x, shape.values[1] = rule.y, shape.values[2] = rule.width,
            shape.values[3] = rule.thickness;
        } else {
            shape.shape = PrimitiveShape::Line;
            // A line stores its thickness first and then its two end points, unlike the
            // rectangle's x, y, width, height.
            shape.values[0] = rule.thickness, shape.values[1] = rule.x, shape.values[2] = rule.y,
            shape.values[3] = rule.x1, shape.values[4] = rule.y1;
        }
        raster_fill(*canvas, shape, tone_color(palette, rule.tone));
    }
    const MathFont& font = MathFont::shared();
    // Without a usable font or rasterizer the picture is still returned, with the rules alone.
    if (is_font_file(font.bytes()) && !math->glyphs.empty()) {
        auto rasterizer = glyphs::GlyphRasterizer::create();
        if (rasterizer) {
            AtlasFonts fonts;
            const glyphs::FontBytes& bytes = fonts.math();
            // One face per pixel size. A size that failed to open is stored as empty, so later
            // glyphs of that size don't try again.
            std::map<float, std::optional<glyphs::GlyphFace>> faces;
            for (const BoxGlyph& g : math->glyphs) {
                if (g.glyph_id == 0)
                    continue;
                const float size = std::max(g.size * RASTER_SCALE, 1.f);
                // Also keeps NaN out of the map, whose key ordering it would break.
                if (!std::isfinite(size))
                    continue;
                auto it = faces.find(size);
                if (it == faces.end()) {
                    auto face = rasterizer->open_face(bytes, 0, size);
                    it = faces.emplace(size, face ? std::optional(std::move(*face)) : std::nullopt).first;
                }
                // Glyph positions are given in canvas pixels and bypass the canvas origin, so the
                // margin and scale are applied by hand: with p = 6, x = 10 becomes 32.
                if (it->second)
                    blend_glyph(*canvas, *it->second, g.glyph_id, (g.x + p) * RASTER_SCALE, (g.y + p) * RASTER_SCALE,
                                tone_color(palette, g.tone));
            }
        }
    }
    return encode(*canvas, float(W), float(H));
}

}  // namespace morv
