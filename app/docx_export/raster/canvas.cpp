// The float canvas, its clip stack, the coverage filler and the PNG encoding.
#include <algorithm>
#include <cmath>
#include <new>

#include "app/docx_export/raster/raster.hpp"
#include "platform/image/image.hpp"

namespace morv {
namespace {

// Per thread, so a test that sets it cannot fail allocations on another thread. It stays set until
// it is cleared.
thread_local bool fail_allocation = false;

// A point or a vector in canvas pixels, in double so that large offsets keep their sub-pixel part.
struct Vec {
    double x, y;
};

double length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Signed distance from c to a box (centre m, half size h) with corner radius r.
double box_distance(Vec c, Vec m, Vec h, double r) {
    // q measures from the box shrunk by r, and subtracting r at the end rounds the corners.
    // Outside, the length of the positive parts counts; inside, the nearer side does. With m = (0,
    // 0), h = (10, 5) and r = 2, the point (13, 0) gives q = (5, -3) and distance 3, while the
    // centre gives -3 - 2 = -5.
    const Vec q{std::abs(c.x - m.x) - h.x + r, std::abs(c.y - m.y) - h.y + r};
    return length({std::max(q.x, 0.0), std::max(q.y, 0.0)}) + std::min(std::max(q.x, q.y), 0.0) - r;
}

// Tests every slot, including those the shape at hand does not use.
bool finite(const ShapePrimitive& s) {
    return std::ranges::all_of(s.values, [](float v) { return std::isfinite(v); });
}

}  // namespace

void fail_raster_allocation_for_testing(bool fail) { fail_allocation = fail; }

std::optional<RasterCanvas> RasterCanvas::create(std::uint32_t width, std::uint32_t height, float origin_x,
                                                 float origin_y, float scale) {
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (width == 0 || height == 0 || std::uint64_t(width) * height > MAX_RASTER_PIXELS)
        return std::nullopt;
    if (!std::isfinite(origin_x) || !std::isfinite(origin_y) || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    RasterCanvas canvas;
    try {
        // Thrown inside the try, so a test takes the same path as a real shortage of memory.
        if (fail_allocation)
            throw std::bad_alloc();
        // Three floats per pixel, all 1: the canvas starts as opaque white and stores no alpha.
        canvas.pixels_.assign(std::size_t(width) * height * 3, 1.0f);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    canvas.width_ = width, canvas.height_ = height;
    canvas.origin_x_ = origin_x, canvas.origin_y_ = origin_y, canvas.scale_ = scale;
    return canvas;
}

// Mixes the colour over what is there with weight k, from 0 to 1: black at 0.25 on white leaves
// 0.75. The position is not checked, so callers must stay within the canvas, as fill_pixels does
// by limiting its ranges.
void RasterCanvas::blend(std::uint32_t x, std::uint32_t y, float r, float g, float b, float k) {
    float* p = &pixels_[(std::size_t(y) * width_ + x) * 3];
    p[0] = r * k + p[0] * (1 - k);
    p[1] = g * k + p[1] * (1 - k);
    p[2] = b * k + p[2] * (1 - k);
}

// Stores the intersection with the current top, so the top alone describes all open clips. Inside
// a clip at x 0 with width 10, one at x 8 with width 5 becomes x 8, width 2. Clips that do not
// meet get size 0, not a negative one.
void RasterCanvas::push_clip(const RasterClip& clip) {
    RasterClip c = clip;
    if (!clips_.empty()) {
        const RasterClip& o = clips_.back();
        const float x = std::max(c.x, o.x), y = std::max(c.y, o.y);
        c.w = std::max(std::min(c.x + c.w, o.x + o.w) - x, 0.f);
        c.h = std::max(std::min(c.y + c.h, o.y + o.h) - y, 0.f);
        // Moved last, because the width and height above still need the clip's own x and y.
        c.x = x, c.y = y;
    }
    clips_.push_back(c);
}

void RasterCanvas::pop_clip() {
    if (!clips_.empty())
        clips_.pop_back();
}

// No value means nothing is clipped, which differs from a clip of size 0.
std::optional<RasterClip> RasterCanvas::clip() const {
    if (clips_.empty())
        return std::nullopt;
    return clips_.back();
}

namespace {

// Blends `color` by coverage over the pixels whose centres lie in the pixel box (x0, y0)–(x1, y1)
// grown by one pixel, the clip and the canvas.
template <class Distance>
void fill_pixels(RasterCanvas& canvas, double x0, double y0, double x1, double y1, Distance distance, Color color) {
    const double s = canvas.scale(), ox = canvas.origin_x(), oy = canvas.origin_y();
    double cx0 = 0, cy0 = 0, cx1 = canvas.width(), cy1 = canvas.height();
    // Clips are kept in view units and converted here with the same origin and scale as the
    // shapes. The sums are made in double to avoid float rounding at the far edges.
    if (auto clip = canvas.clip()) {
        cx0 = (clip->x - ox) * s, cy0 = (clip->y - oy) * s;
        cx1 = (double(clip->x) + clip->w - ox) * s, cy1 = (double(clip->y) + clip->h - oy) * s;
    }
    const Vec cm{(cx0 + cx1) / 2, (cy0 + cy1) / 2}, ch{(cx1 - cx0) / 2, (cy1 - cy0) / 2};
    // Coverage reaches half a pixel past an edge, so the box grows by one pixel to keep the soft
    // rim.
    const double lo_x = std::max({x0 - 1, cx0, 0.0}), hi_x = std::min({x1 + 1, cx1, double(canvas.width())});
    const double lo_y = std::max({y0 - 1, cy0, 0.0}), hi_y = std::min({y1 + 1, cy1, double(canvas.height())});
    // Written as negations so that a NaN bound returns too. Past this point the bounds lie within
    // the canvas, and the integer conversions below cannot overflow.
    if (!(hi_x >= lo_x) || !(hi_y >= lo_y))
        return;
    // Pixel n has its centre at n + 0.5. Bounds 2.3 and 5.2 give ceil(1.8) = 2 and floor(4.7) = 4,
    // the pixels centred at 2.5 and 4.5.
    const auto first_x = std::max<std::int64_t>(std::int64_t(std::ceil(lo_x - 0.5)), 0);
    const auto last_x = std::min<std::int64_t>(std::int64_t(std::floor(hi_x - 0.5)), std::int64_t(canvas.width()) - 1);
    const auto first_y = std::max<std::int64_t>(std::int64_t(std::ceil(lo_y - 0.5)), 0);
    const auto last_y = std::min<std::int64_t>(std::int64_t(std::floor(hi_y - 0.5)), std::int64_t(canvas.height()) - 1);
    const float r = color.r / 255.f, g = color.g / 255.f, b = color.b / 255.f, alpha = color.a / 255.f;
    for (std::int64_t row = first_y; row <= last_y; ++row)
        for (std::int64_t col = first_x; col <= last_x; ++col) {
            const Vec c{col + 0.5, row + 0.5};
            // The larger of two signed distances is their intersection, so clip edges are smoothed
            // like shape edges.
            const double d = std::max(distance(c), box_distance(c, cm, ch, 0));
            // Coverage falls from 1 to 0 over one pixel across the edge: distance -0.5 gives 1, 0
            // gives 0.5 and 0.5 gives 0.
            const float k = float(std::clamp(0.5 - d, 0.0, 1.0)) * alpha;
            if (k > 0)
                canvas.blend(std::uint32_t(col), std::uint32_t(row), r, g, b, k);
        }
}

}  // namespace

void raster_fill(RasterCanvas& canvas, const ShapePrimitive& shape, Color color) {
    if (color.a == 0 || !finite(shape))
        return;
    const double s = canvas.scale(), ox = canvas.origin_x(), oy = canvas.origin_y();
    auto px = [&](double x) { return (x - ox) * s; };
    auto py = [&](double y) { return (y - oy) * s; };
    const auto& v = shape.values;
    switch (shape.shape) {
    case PrimitiveShape::Rect:
    case PrimitiveShape::RoundedRect: {
        const bool rounded = shape.shape == PrimitiveShape::RoundedRect;
        // A rounded rectangle keeps its radius in slot 0 and its box after it; a plain one starts
        // with the box.
        const float* b = rounded ? v + 1 : v;
        if (!(b[2] > 0) || !(b[3] > 0))
            return;
        const double x0 = px(b[0]), y0 = py(b[1]), x1 = px(double(b[0]) + b[2]), y1 = py(double(b[1]) + b[3]);
        const Vec m{(x0 + x1) / 2, (y0 + y1) / 2}, h{(x1 - x0) / 2, (y1 - y0) / 2};
        // Limited to half the shorter side: a 20 by 10 pixel box with radius 8 gets 5.
        const double r = rounded ? std::clamp(double(v[0]) * s, 0.0, std::min(h.x, h.y)) : 0.0;
        fill_pixels(canvas, x0, y0, x1, y1, [&](Vec c) { return box_distance(c, m, h, r); }, color);
        return;
    }
    case PrimitiveShape::EllipseOutline: {
        if (!(v[3] > 0) || !(v[0] > 0))
            return;
        const Vec m{px(v[1] + v[3] / 2.0), py(v[2] + v[4] / 2.0)};
        // The stroke lies wholly inside the outer radius. With R = 10 and a stroke of 2, inner is
        // 8, and a point 9 from the centre gets max(-1, -1) = -1, the middle of the ring.
        const double R = v[3] * s / 2, inner = R - v[0] * s;
        fill_pixels(canvas, m.x - R, m.y - R, m.x + R, m.y + R, [&](Vec c) {
            const double e = length({c.x - m.x, c.y - m.y});
            return std::max(e - R, inner - e);
        }, color);
        return;
    }
    case PrimitiveShape::Line: {
        if (!(v[0] > 0))
            return;
        // Half the line width, but at least half a pixel, so that thin lines at small scales do
        // not fade away.
        const double t = std::max(v[0] * s / 2, 0.5);
        const Vec a{px(v[1]), py(v[2])}, b{px(v[3]), py(v[4])};
        const Vec u{b.x - a.x, b.y - a.y};
        const double uu = u.x * u.x + u.y * u.y;
        fill_pixels(canvas, std::min(a.x, b.x) - t, std::min(a.y, b.y) - t, std::max(a.x, b.x) + t,
                    std::max(a.y, b.y) + t, [&](Vec c) {
                        // Projects the point on the segment and clamps to its ends, which gives
                        // round caps. A segment of length 0 would divide by 0, so it takes k = 0
                        // and becomes a dot of radius t.
                        const double k =
                            uu > 0 ? std::clamp(((c.x - a.x) * u.x + (c.y - a.y) * u.y) / uu, 0.0, 1.0) : 0.0;
                        return length({c.x - (a.x + k * u.x), c.y - (a.y + k * u.y)}) - t;
                    }, color);
        return;
    }
    }
}

Result<std::vector<std::uint8_t>> encode_raster_png(const RasterCanvas& canvas) {
    const std::size_t n = std::size_t(canvas.width()) * canvas.height();
    std::vector<std::uint8_t> rgba;
    try {
        rgba.resize(n * 4);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error{"not enough memory for the picture"});
    }
    const auto pixels = canvas.pixels();
    for (std::size_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            const float v = std::clamp(pixels[i * 3 + ch], 0.f, 1.f);
            // Rounds to the nearest step: 0.5 becomes int(127.5 + 0.5) = 128.
            rgba[i * 4 + ch] = std::uint8_t(std::min(int(v * 255 + 0.5f), 255));
        }
        rgba[i * 4 + 3] = 255;
    }
    image::PngOptions options;
    // The buffer has four channels for the pixel view, but its alpha is constant, so the file is
    // written as RGB.
    options.channels = image::PngChannels::Rgb;
    options.pixels_per_metre = RASTER_PIXELS_PER_METRE;
    return image::encode_png(image::PixelView(canvas.width(), canvas.height(), rgba), options);
}

}  // namespace morv
