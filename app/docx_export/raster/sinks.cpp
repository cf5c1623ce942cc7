// The bounds sink and the raster sink, with the glyph drawing they share with formula pictures.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <variant>

#include "app/docx_export/raster/glyph_blend.hpp"
#include "app/docx_export/raster/raster.hpp"
#include "platform/text/layout.hpp"
#include "view/atlas/run.hpp"

namespace morv {

// Turns the stream of export primitives into either a bounding box or pixels. BoundsSink joins the
// boxes of shapes and glyphs and stays empty until a finite one arrives; RasterSink paints the
// same primitives on a canvas it borrows, with clips acting on what is sent between push and pop.
// Both leave out page backgrounds by the same test, so the measured box and the drawing agree on
// what counts. Glyph runs go through a cache of opened faces to blend_glyph, which works in canvas
// pixels.
void BoundsSink::add(float x0, float y0, float x1, float y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    if (!bounds_) {
        bounds_ = Bounds{x0, y0, x1, y1};
        return;
    }
    bounds_->min_x = std::min(bounds_->min_x, x0);
    bounds_->min_y = std::min(bounds_->min_y, y0);
    bounds_->max_x = std::max(bounds_->max_x, x1);
    bounds_->max_y = std::max(bounds_->max_y, y1);
}

// Clips are ignored, so a shape that would be clipped away still enlarges the box.
void BoundsSink::paint(const ExportPrimitive& primitive) {
    if (const auto* s = std::get_if<ShapePrimitive>(&primitive)) {
        const auto& v = s->values;
        switch (s->shape) {
        case PrimitiveShape::Rect:
            // A background counted here would stretch the box to the whole page.
            if (!is_page_background(*s, page_width_, page_height_))
                add(v[0], v[1], v[0] + v[2], v[1] + v[3]);
            return;
        case PrimitiveShape::RoundedRect:
        case PrimitiveShape::EllipseOutline:
            add(v[1], v[2], v[1] + v[3], v[2] + v[4]);
            return;
        case PrimitiveShape::Line: {
            // The ends may come in either order, hence the min and max. The full width is added on
            // each side, not half, so the box is generous enough for slanted ends.
            const float w = v[0];
            add(std::min(v[1], v[3]) - w, std::min(v[2], v[4]) - w, std::max(v[1], v[3]) + w,
                std::max(v[2], v[4]) + w);
            return;
        }
        }
        return;
    }
    // Glyph boxes are estimated without opening the font: one size above the baseline, 0.35 of it
    // below, and the advance across.
    if (const auto* run = std::get_if<GlyphRun>(&primitive))
        for (const RunGlyph& g : run->glyphs)
            add(g.x, g.y - run->size, g.x + g.advance, g.y + 0.35f * run->size);
}

// The rasteriser, the font bytes it reads and the faces opened, kept for the sink's life.
struct RasterSink::Glyphs {
    std::optional<glyphs::GlyphRasterizer> rasterizer;
    // Set when the rasteriser cannot be created, so later runs return at once instead of trying
    // again.
    bool failed = false;
    AtlasFonts fonts;
    using Key = std::tuple<std::uint64_t, std::uint32_t, float, int, bool, std::vector<std::int16_t>>;
    // An empty value records a face that could not be opened, which spares later runs another
    // attempt.
    std::map<Key, std::optional<glyphs::GlyphFace>> faces;
};

RasterSink::RasterSink(RasterCanvas& canvas, float page_width, float page_height)
    : canvas_(canvas), page_width_(page_width), page_height_(page_height) {}

// Defined here because the unique_ptr to Glyphs can be destroyed only where that type is complete.
RasterSink::~RasterSink() = default;

void RasterSink::paint(const ExportPrimitive& primitive) {
    if (const auto* clip = std::get_if<PushClip>(&primitive)) {
        canvas_.push_clip({clip->x, clip->y, clip->w, clip->h});
    } else if (std::holds_alternative<PopClip>(primitive)) {
        canvas_.pop_clip();
    } else if (const auto* s = std::get_if<ShapePrimitive>(&primitive)) {
        if (!is_page_background(*s, page_width_, page_height_))
            raster_fill(canvas_, *s, s->color);
    } else if (const auto* run = std::get_if<GlyphRun>(&primitive)) {
        paint_run(*run);
    }
}

void RasterSink::paint_run(const GlyphRun& run) {
    if (run.glyphs.empty() || !run.face || run.color.a == 0)
        return;
    const float size = run.size * canvas_.scale();
    // Size becomes part of the map key below, and a NaN there would break the map's ordering.
    if (!std::isfinite(size) || !(size > 0))
        return;
    // Made at the first run that can draw, so a sink that gets just shapes creates no rasteriser.
    if (!glyphs_)
        glyphs_ = std::make_unique<Glyphs>();
    Glyphs& g = *glyphs_;
    if (!g.rasterizer && !g.failed) {
        auto r = glyphs::GlyphRasterizer::create();
        if (r)
            g.rasterizer.emplace(std::move(*r));
        else
            g.failed = true;
    }
    if (!g.rasterizer)
        return;
    std::vector<text::FontSetting> settings;
    for (const AxisValue& a : run.variations)
        settings.push_back({a.tag, a.value});
    std::vector<std::int16_t> coords = settings.empty() ? std::vector<std::int16_t>{}
                                                        : text::normalize_variations(run.face, settings);
    const int skew = run.skew.value_or(0);
    // Holds what changes a glyph's shape: font, face index, pixel size, skew, bold and axis
    // positions. Colour is left out because it is applied while blending, so runs that differ just
    // in colour share a face.
    Glyphs::Key key{run.face.data().id(), run.face.index(), size, skew, run.bold, coords};
    auto it = g.faces.find(key);
    if (it == g.faces.end()) {
        std::optional<glyphs::GlyphFace> face;
        const glyphs::FontBytes& bytes = g.fonts.bytes(run.face.data());
        if (bytes && !bytes->empty())
            if (auto opened = g.rasterizer->open_face(bytes, run.face.index(), size,
                                                      glyphs::GlyphSynthesis{float(skew), run.bold}, coords))
                face.emplace(std::move(*opened));
        it = g.faces.emplace(std::move(key), std::move(face)).first;
    }
    if (!it->second)
        return;
    for (const RunGlyph& glyph : run.glyphs) {
        // Glyph ids are 16 bits wide; a larger one is skipped and the rest of the run still draws.
        if (glyph.id >= 65536)
            continue;
        blend_glyph(canvas_, *it->second, glyph.id, (glyph.x - canvas_.origin_x()) * canvas_.scale(),
                    (glyph.y - canvas_.origin_y()) * canvas_.scale(), run.color);
    }
}

void blend_glyph(RasterCanvas& canvas, const glyphs::GlyphFace& face, std::uint32_t id, float px, float py,
                 Color color) {
    // Besides NaN and infinity this refuses huge positions, so that the casts to 64-bit integers
    // below stay in range.
    if (!std::isfinite(px) || !std::isfinite(py) || std::abs(px) > 1e9f || std::abs(py) > 1e9f)
        return;
    // Splits the position into a whole pixel and the fraction the glyph is rendered at: 10.75
    // gives 10 and 0.75. Floor, unlike truncation, keeps the fraction from going negative: -0.25
    // gives -1 and 0.75.
    const float fx = std::floor(px), fy = std::floor(py);
    auto image = face.render(id, px - fx, py - fy);
    if (!image)
        return;
    // The clip taken outward to whole pixels.
    double cx0 = 0, cy0 = 0, cx1 = canvas.width(), cy1 = canvas.height();
    if (auto clip = canvas.clip()) {
        const double s = canvas.scale();
        // With origin 0 and scale 2, a clip from 5.25 to 15.25 is 10.5 to 30.5 in pixels and
        // becomes 10 to 31.
        cx0 = std::floor((clip->x - canvas.origin_x()) * s);
        cy0 = std::floor((clip->y - canvas.origin_y()) * s);
        cx1 = std::ceil((double(clip->x) + clip->w - canvas.origin_x()) * s);
        cy1 = std::ceil((double(clip->y) + clip->h - canvas.origin_y()) * s);
    }
    // Cutting to the canvas as well keeps x and y non-negative and in range for the unsigned casts
    // in the blend calls.
    cx0 = std::max(cx0, 0.0), cy0 = std::max(cy0, 0.0);
    cx1 = std::min(cx1, double(canvas.width())), cy1 = std::min(cy1, double(canvas.height()));
    // `top` counts upward from the baseline while rows count downward, so it is subtracted:
    // baseline 24 with top 15 starts at row 9.
    const std::int64_t left = std::int64_t(fx) + image->left, top = std::int64_t(fy) - image->top;
    const bool colour = image->content == glyphs::GlyphContent::ColorPremultiplied;
    const float r = color.r / 255.f, g = color.g / 255.f, b = color.b / 255.f, alpha = color.a / 255.f;
    for (std::uint32_t row = 0; row < image->height; ++row) {
        const std::int64_t y = top + row;
        if (y < cy0 || y >= cy1)
            continue;
        for (std::uint32_t col = 0; col < image->width; ++col) {
            const std::int64_t x = left + col;
            if (x < cx0 || x >= cx1)
                continue;
            if (!colour) {
                // A mask has one byte per pixel, its coverage, which is scaled by the run's alpha:
                // 255 at alpha 128 blends at about 0.5.
                const float k = std::min(image->pixels[std::size_t(row) * image->width + col] / 255.f, 1.f) * alpha;
                if (k > 0)
                    canvas.blend(std::uint32_t(x), std::uint32_t(y), r, g, b, k);
                continue;
            }
            const std::uint8_t* p = &image->pixels[(std::size_t(row) * image->width + col) * 4];
            // Also the divisor below, so zero must be skipped. A red of 64 at alpha 128 becomes
            // 0.5, and the cap at 1 catches a value above its alpha.
            const float k = p[3] / 255.f;
            if (k > 0)  // premultiplied: the straight colour is the value over alpha
                canvas.blend(std::uint32_t(x), std::uint32_t(y), std::min(p[0] / 255.f / k, 1.f),
                             std::min(p[1] / 255.f / k, 1.f), std::min(p[2] / 255.f / k, 1.f), k);
        }
    }
}

}  // namespace morv
