// The decoration index, decorations as GPU instances, and decorations as export primitives.
#include "view/scene/decorations.hpp"

#include <algorithm>
#include <compare>

namespace morv {
namespace {

// The IEEE total order: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.
int total_order(float a, float b) {
    // A plain < on floats has no consistent place for NaN, and a sort or binary search over such a
    // comparison would be undefined. strong_order ranks NaN too, so the constructor and
    // short_slice can share this order.
    auto o = std::strong_order(a, b);
    return o < 0 ? -1 : o > 0 ? 1 : 0;
}

}  // namespace

DecorationIndex::DecorationIndex(std::span<const Decoration> decorations) {
    for (std::uint32_t i = 0; i < decorations.size(); ++i)
        (decorations[i].h <= SHORT_DECORATION ? short_ : tall_).push_back(i);
    // std::ranges::sort is not stable, so equal tops are settled by list position. That makes the
    // order strict, and overlapping decorations with the same top always come out in list order.
    std::ranges::sort(short_, [&](std::uint32_t a, std::uint32_t b) {
        int o = total_order(decorations[a].y, decorations[b].y);
        return o != 0 ? o < 0 : a < b;
    });
}

std::pair<std::size_t, std::size_t> DecorationIndex::short_slice(std::span<const Decoration> decorations, float top,
                                                                 float bottom) const {
    // A short decoration is at most 120 high, so one whose top is at or above this line cannot
    // pass `top`. With top = 500 the line is 380, and a box at 380 of height 120 ends exactly at
    // 500, which does not count as overlap.
    const float from = top - SHORT_DECORATION;
    // Both searches need their condition to hold for a prefix of short_, which is true because
    // they compare with the same total_order the list was sorted by.
    auto first = std::ranges::partition_point(
        short_, [&](std::uint32_t i) { return total_order(decorations[i].y, from) <= 0; });
    auto last = std::ranges::partition_point(
        short_, [&](std::uint32_t i) { return total_order(decorations[i].y, bottom) < 0; });
    const auto a = static_cast<std::size_t>(first - short_.begin());
    const auto b = static_cast<std::size_t>(last - short_.begin());
    // An inverted range can put the second position before the first: top = 500 and bottom = 100
    // search from 380 down to 100. Raising the end to `a` turns that into an empty slice.
    return {a, std::max(a, b)};
}

void emit_scene_decoration(BakeLayers& bake, const Decoration& d, const Palette& palette, float k) {
    if (!finite_box(d.x, d.y, d.w, d.h))
        return;
    auto& layer = d.above_text ? bake.fill_layer : bake.base_layer;
    const Color color = palette.role(d.color);
    switch (d.shape) {
    case DecorationShape::RoundedRect:
        layer.push_back(rect_instance(d.x, d.y, d.w, d.h, k, scaled_radius(d.radius, k), color));
        return;
    case DecorationShape::Ring: {
        // Rings are not snapped to whole pixels. The quad grows by one pixel on each side: k = 2,
        // x = 10 and w = 20 give position 19 and size 42.
        gpu::Instance i;
        i.pos[0] = k * d.x - 1;
        i.pos[1] = k * d.y - 1;
        i.size[0] = k * d.w + 2;
        i.size[1] = k * d.h + 2;
        // The stroke is stored in sixteenths of a pixel: a stroke of 1.5 at k = 2 becomes 48. The
        // floor of 1 also catches zero, negative and NaN strokes, which saturate_u16 turns into 0.
        i.uv[0] = std::max<std::uint16_t>(saturate_u16(round_half_away(double(d.stroke) * k * 16)), 1);
        i.kind = static_cast<std::uint16_t>(gpu::InstanceKind::CircleOutline);
        set_color(i, color);
        layer.push_back(i);
        return;
    }
    default: {  // a segment
        double t = double(d.stroke) * k;
        // std::clamp would pass NaN through, so it is replaced first. The lower bound is one
        // sixteenth of a pixel, which segment_instance stores as 1 and not 0.
        t = std::isnan(t) ? 0.0625 : std::clamp(t, 0.0625, 255.0);
        const double x0 = double(k) * d.x, y0 = double(k) * d.y;
        layer.push_back(segment_instance(x0, y0, x0 + double(k) * d.w, y0 + double(k) * d.h, t, d.rising, color));
        return;
    }
    }
}

void emit_scene_decorations(BakeLayers& bake, std::span<const Decoration> decorations,
                            std::optional<DecorationIndex>& index, bool whole_block, float top, float bottom,
                            const Palette& palette, float k) {
    if (whole_block || decorations.size() <= INDEXED_DECORATIONS) {
        for (const Decoration& d : decorations)
            emit_scene_decoration(bake, d, palette, k);
        return;
    }
    // The index outlives this call in the caller's optional and holds positions, not decorations.
    // It must be reset whenever the list changes, or the walk would read the wrong entries.
    if (!index)
        index.emplace(decorations);
    index->for_each_overlapping(decorations, top, bottom,
                                [&](std::size_t i) { emit_scene_decoration(bake, decorations[i], palette, k); });
}

std::optional<ShapePrimitive> decoration_primitive(float ox, float oy, float k, float x, float y, float w, float h,
                                                   DecorationShape shape, bool rising, float stroke, Color color,
                                                   float radius) {
    if (!finite_box(x, y, w, h))
        return std::nullopt;
    const float X = ox + k * x, Y = oy + k * y, W = k * w, H = k * h;
    ShapePrimitive p;
    p.color = color;
    switch (shape) {
    case DecorationShape::RoundedRect:
        // Checked for this shape alone, because a horizontal or vertical segment legitimately has
        // a zero height or width.
        if (!(w > 0) || !(h > 0))
            return std::nullopt;
        if (radius > 0) {
            p.shape = PrimitiveShape::RoundedRect;
            // The radius is held to half the shorter side: k = 2, radius 10 and a 30 by 12 box
            // give min(20, 24 / 2) = 12. It takes the first slot, so the box starts one slot later
            // than in a plain Rect.
            p.values[0] = std::min(k * radius, std::min(W, H) / 2);
            p.values[1] = X, p.values[2] = Y, p.values[3] = W, p.values[4] = H;
        } else {
            p.shape = PrimitiveShape::Rect;
            p.values[0] = X, p.values[1] = Y, p.values[2] = W, p.values[3] = H;
        }
        return p;
    case DecorationShape::Ring:
        p.shape = PrimitiveShape::EllipseOutline;
        p.values[0] = k * stroke;
        p.values[1] = X, p.values[2] = Y, p.values[3] = W, p.values[4] = H;
        return p;
    case DecorationShape::Segment:
        break;
    }
    p.shape = PrimitiveShape::Line;
    p.values[0] = k * stroke;
    p.values[1] = X;
    // A rising line starts at the bottom left: Y = 10 and H = 20 run from 30 up to 10.
    p.values[2] = rising ? Y + H : Y;
    p.values[3] = X + W;
    p.values[4] = rising ? Y : Y + H;
    return p;
}

}  // namespace morv
