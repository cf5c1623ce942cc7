// The Word export's software renderer: an opaque RGB canvas of floats, the two export sinks that
// do not write PDF (the bounds sink measures what a walk would draw, the raster sink draws it),
// the anti-aliased shape filler, the PNG encoder, and the two pictures made with them: a chart
// block and a formula. Everything is drawn at 2 canvas pixels per view pixel.
//
// Every failure gives no picture and no error text: a canvas with a zero side or more than
// 16,000,000 pixels, a canvas that cannot be allocated, a chart that does not parse or draws
// nothing, a formula of no width, a cancelled walk and an encoder failure. Items that cannot be
// drawn (geometry that is not finite, no width, glyph ids of 65,536 and above, faces that cannot
// be opened) are skipped silently.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "view/export/cancel.hpp"
#include "view/export/export_layout.hpp"
#include "view/layout/fonts.hpp"
#include "view/layout/settings.hpp"
#include "view/scene/sinks.hpp"
#include "view/theme.hpp"

namespace morv {

// The largest canvas drawn, in pixels (three floats each).
inline constexpr std::uint64_t MAX_RASTER_PIXELS = 16'000'000;
// Canvas pixels per view pixel in every picture here.
inline constexpr float RASTER_SCALE = 2;
// The density the PNGs record: 192 per inch.
inline constexpr std::uint32_t RASTER_PIXELS_PER_METRE = 7559;

// A clip rectangle in view pixels.
struct RasterClip {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const RasterClip&, const RasterClip&) = default;
};

// An opaque RGB image of floats in 0..1, row by row from the top, white when made. A view point p
// lands on pixel (p − origin) × scale. The clip stack holds view-pixel rectangles, innermost
// last; each push is intersected with the one before.
class RasterCanvas {
public:
    // Nothing for a zero side, more than MAX_RASTER_PIXELS pixels, or memory that cannot be had.
    static std::optional<RasterCanvas> create(std::uint32_t width, std::uint32_t height, float origin_x,
                                              float origin_y, float scale);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    float origin_x() const { return origin_x_; }
    float origin_y() const { return origin_y_; }
    float scale() const { return scale_; }
    std::span<const float> pixels() const { return pixels_; }

    // The three channels of pixel (x, y).
    const float* pixel(std::uint32_t x, std::uint32_t y) const { return &pixels_[(std::size_t(y) * width_ + x) * 3]; }
    // Blends `color` over pixel (x, y) with weight k in (0, 1]; the caller keeps (x, y) inside.
    void blend(std::uint32_t x, std::uint32_t y, float r, float g, float b, float k);

    void push_clip(const RasterClip& clip);
    void pop_clip();
    std::optional<RasterClip> clip() const;
    std::size_t clip_depth() const { return clips_.size(); }

private:
    RasterCanvas() = default;
    std::vector<float> pixels_;
    std::uint32_t width_ = 0, height_ = 0;
    float origin_x_ = 0, origin_y_ = 0, scale_ = 1;
    std::vector<RasterClip> clips_;
};

// Test seam: while set, canvas allocation fails as if memory had run out (this thread only).
void fail_raster_allocation_for_testing(bool fail);

// Blends one shape into the canvas by signed-distance coverage, over the shape's pixel box grown
// by one pixel and cut to the innermost clip and the canvas; the clip's edge is anti-aliased like
// the shape's. Alpha scales the coverage.
void raster_fill(RasterCanvas& canvas, const ShapePrimitive& shape, Color color);

// 8-bit RGB PNG of the canvas with a density of 7,559 pixels per metre.
Result<std::vector<std::uint8_t>> encode_raster_png(const RasterCanvas& canvas);

// Whether a rectangle is the page's background: at least as wide and as tall as the page.
inline bool is_page_background(const ShapePrimitive& s, float page_width, float page_height) {
    return s.shape == PrimitiveShape::Rect && s.values[2] >= page_width && s.values[3] >= page_height;
}

// The union of the extents of shapes and glyph runs, the page background left out.
class BoundsSink {
public:
    struct Bounds {
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };

    BoundsSink(float page_width, float page_height) : page_width_(page_width), page_height_(page_height) {}

    void paint(const ExportPrimitive& primitive);
    void operator()(const ExportPrimitive& primitive) { paint(primitive); }

    // None while nothing has been drawn.
    const std::optional<Bounds>& bounds() const { return bounds_; }

private:
    void add(float x0, float y0, float x1, float y1);

    float page_width_, page_height_;
    std::optional<Bounds> bounds_;
};

// Draws clips, shapes and glyph runs into a canvas; images and links are not drawn.
class RasterSink {
public:
    RasterSink(RasterCanvas& canvas, float page_width, float page_height);
    ~RasterSink();
    RasterSink(const RasterSink&) = delete;
    RasterSink& operator=(const RasterSink&) = delete;

    void paint(const ExportPrimitive& primitive);
    void operator()(const ExportPrimitive& primitive) { paint(primitive); }

    struct Glyphs;

private:
    void paint_run(const GlyphRun& run);

    RasterCanvas& canvas_;
    float page_width_, page_height_;
    std::unique_ptr<Glyphs> glyphs_;  // made on the first glyph run
};

// A PNG with the picture's size in view pixels.
struct RasterPicture {
    std::vector<std::uint8_t> png;
    float width = 0, height = 0;
};

// The canvas of a picture over measured bounds: w = ⌈max x − min x⌉ and h likewise; the canvas is
// ⌈(w + 2) × 2⌉ × ⌈(h + 2) × 2⌉ pixels from (⌊min x⌋ − 1, ⌊min y⌋ − 1), the picture (w + 2) ×
// (h + 2) view pixels. Nothing for a zero side or more than MAX_RASTER_PIXELS pixels.
struct RasterGeometry {
    std::uint32_t pixels_wide = 0, pixels_high = 0;
    float origin_x = 0, origin_y = 0;
    float width = 0, height = 0;
};
std::optional<RasterGeometry> raster_geometry(const BoundsSink::Bounds& bounds);

// What a chart picture is laid out with: US Letter or A4, the document font and text scale.
struct ChartRasterOptions {
    bool letter = false;
    FontChoice font = FontChoice::Inter;
    float text_scale = 1;
};

// The export page a chart picture is drawn from: the chart block alone (72 px margins,
// PaperLight) on a page of the paper's size in view pixels. Nothing when the chart does not
// parse, the layout is cancelled or it gives no page.
struct ChartPage {
    ExportLayout layout;
    float width = 0, height = 0;
};
std::optional<ChartPage> chart_picture_page(std::string_view kind, std::string_view source, const SharedFonts& fonts,
                                           const ChartRasterOptions& options, const ExportCancel& cancel = {});

// That page measured with the bounds sink, drawn with the raster sink and encoded. `cancel` is
// asked while laying out and before every fragment of both walks.
std::optional<RasterPicture> render_chart_png(std::string_view kind, std::string_view source, const SharedFonts& fonts,
                                              const ChartRasterOptions& options, const ExportCancel& cancel = {});
// The Word export's name for the same picture.
inline std::optional<RasterPicture> render_chart_raster(std::string_view kind, std::string_view source,
                                                        const SharedFonts& fonts, const ChartRasterOptions& options,
                                                        const ExportCancel& cancel = {}) {
    return render_chart_png(kind, source, fonts, options, cancel);
}

// A formula drawn with its rules and the built-in math font's glyphs in PaperLight's colours,
// with 6 view pixels of white around a display formula and 2 around an inline one, at least
// 4 × 4 view pixels.
std::optional<RasterPicture> docx_raster_image(std::string_view tex, bool display, float font_size);

}  // namespace morv
