// Converting the interface's primitives into instances.
#include "view/renderer/overlay_convert.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "view/scene/instances.hpp"

namespace morv {
namespace {

// Turns the interface overlay's primitives, given in window points, into instances in device
// pixels. convert_overlay visits them in painting order with one Converter, whose overloads refuse
// input that is not finite, scale it, take off the viewport's origin and append the quad through
// push. Glyphs of labels and formulas are appended by the shared atlas instead, which may answer
// that it is full. That answer goes straight back to the caller and ends the conversion, so the
// output then holds only the part converted before it.
double snap(double v) { return std::round(v); }

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Keeps only quads that can be drawn: finite, with area.
void push(std::vector<gpu::Instance>& out, const gpu::Instance& i) {
    // Tested on the finished quad, so a size or position that was finite in points but became
    // infinite in pixels is dropped here too.
    if (!finite({i.pos[0], i.pos[1], i.size[0], i.size[1]}) || !(i.size[0] > 0) || !(i.size[1] > 0))
        return;
    out.push_back(i);
}

// Holds only references, so the placement, atlas and output must outlive the visit. Each overload
// returns the push that found an atlas full, or none; rectangles, shadows and lines always return
// none.
struct Converter {
    const OverlayPlacement& at;
    GlyphAtlas& atlas;
    AtlasUpload& upload;
    AtlasFonts& fonts;
    std::vector<gpu::Instance>& out;

    // A double, so the products below are rounded to float once, at the end.
    double s() const { return at.scale; }

    AtlasPush operator()(const Prim::Rect& r) {
        if (!finite({r.x, r.y, r.width, r.height}))
            return std::nullopt;
        gpu::Instance i = rect_instance(r.x, r.y, r.width, r.height, s(), scaled_radius(r.radius, s()), r.color);
        i.pos[0] -= at.origin_x;
        i.pos[1] -= at.origin_y;
        push(out, i);
        return std::nullopt;
    }

    AtlasPush operator()(const Prim::Shadow& p) {
        if (!finite({p.x, p.y, p.width, p.height, p.blur}))
            return std::nullopt;
        // A negative blur would shrink the caster; it blurs by nothing instead.
        const double b = std::max(s() * p.blur, 0.0);
        // The quad is the snapped caster grown by the blur on every side. At scale 2 and origin 0,
        // x 10, width 100 and blur 8 give b = 16, a left edge at 20 - 16 = 4 and a width of 200 +
        // 32 = 232.
        gpu::Instance i;
        i.pos[0] = static_cast<float>(snap(s() * p.x) - b - at.origin_x);
        i.pos[1] = static_cast<float>(snap(s() * p.y) - b - at.origin_y);
        i.size[0] = static_cast<float>(snap(s() * p.width) + 2 * b);
        i.size[1] = static_cast<float>(snap(s() * p.height) + 2 * b);
        // The blur travels in uv[0] as a whole number of at least 1: 0.3 pixels rounds to 0 and is
        // stored as 1, while the quad's margin keeps the unrounded value.
        i.uv[0] = std::max<std::uint16_t>(saturate_u16(snap(b)), 1);
        i.kind = static_cast<std::uint16_t>(gpu::InstanceKind::SoftShadow);
        i.radius = scaled_radius(p.radius, s());
        set_color(i, p.color);
        push(out, i);
        return std::nullopt;
    }

    AtlasPush operator()(const Prim::Text& t) {
        if (!t.label || !finite({t.x, t.y}))
            return std::nullopt;
        std::optional<AtlasClip> clip;
        if (t.clip) {
            if (!finite({t.clip->x, t.clip->width}))
                return std::nullopt;
            // Horizontal only, in window pixels and half a pixel wider on each side: at scale 2, x
            // 10 and width 50 give 19.5 to 120.5.
            clip = AtlasClip{static_cast<float>(s() * t.clip->x - 0.5),
                             static_cast<float>(s() * (double(t.clip->x) + t.clip->width) + 0.5)};
        }
        const std::uint8_t color[4] = {t.color.r, t.color.g, t.color.b, t.color.a};
        // The label's origin is snapped once, so all its runs shift together by whole pixels.
        const float x = static_cast<float>(snap(s() * t.x)), y = static_cast<float>(snap(s() * t.y));
        const text::Layout& layout = t.label->layout;
        const auto runs = layout.runs();
        for (const text::Line& line : layout.lines())
            for (const text::LineItem& item : line.items) {
                if (item.kind != text::LineItem::Kind::Run || item.index >= runs.size() || runs[item.index].glyphs.empty())
                    continue;
                const AtlasRun run = fonts.run_of(runs[item.index]);
                if (auto full = atlas.push_run_clipped(run, upload, out, color, clip, at.origin_x, at.origin_y,
                                                       at.scale, x, y))
                    return full;
            }
        return std::nullopt;
    }

    // A stroke between two points in window pixels, `t` pixels wide, as a Segment quad.
    static gpu::Instance segment(double x1, double y1, double x2, double y2, double t, Color c) {
        // The flag tells which diagonal the stroke follows: (0, 10) to (10, 0) gives 10 * -10 < 0,
        // so true. Swapping the ends flips both signs and changes nothing; level and upright
        // strokes give 0, so false.
        return segment_instance(x1, y1, x2, y2, t, (x2 - x1) * (y2 - y1) < 0, c);
    }

    AtlasPush operator()(const Prim::Line& l) {
        if (!finite({l.x1, l.y1, l.x2, l.y2, l.width}))
            return std::nullopt;
        // The lower bound keeps a line of zero width from losing its thickness altogether.
        const double t = std::clamp(s() * l.width, 0.0625, 255.0);
        gpu::Instance i = segment(s() * l.x1, s() * l.y1, s() * l.x2, s() * l.y2, t, l.color);
        i.pos[0] -= at.origin_x;
        i.pos[1] -= at.origin_y;
        push(out, i);
        return std::nullopt;
    }

    AtlasPush operator()(const Prim::Formula& f) {
        if (!f.math || !finite({f.x, f.y, f.em}) || !(f.em > 0))
            return std::nullopt;
        std::optional<AtlasRect> clip;
        if (f.clip) {
            const Rect& c = *f.clip;
            if (!finite({c.x, c.y, c.width, c.height}))
                return std::nullopt;
            clip = AtlasRect{static_cast<float>(s() * c.x - 0.5), static_cast<float>(s() * c.y - 0.5),
                             static_cast<float>(s() * (double(c.x) + c.width) + 0.5),
                             static_cast<float>(s() * (double(c.y) + c.height) + 0.5)};
        }
        // Quads in window pixels; edges touching the test rectangle count as inside.
        auto meets = [&](const gpu::Instance& i) {
            return !clip || (i.pos[0] <= clip->x1 && i.pos[0] + i.size[0] >= clip->x0 && i.pos[1] <= clip->y1 &&
                             i.pos[1] + i.size[1] >= clip->y0);
        };
        // Tones past the last colour share it: a tone of 7 takes entry 3.
        auto colour = [&](std::uint8_t index) { return f.colors[std::min<std::size_t>(index, 3)]; };
        // Formula coordinates are in ems: with em 20 and f.x 100, a rule at 0.5 lies at 110
        // points, or pixel 220 at scale 2.
        const double e = f.em, ox = f.x, oy = f.y;
        for (const BoxRule& rule : f.math->rules) {
            gpu::Instance i;
            if (rule.kind == BoxRule::Kind::Bar) {
                if (!finite({rule.x, rule.y, rule.width, rule.thickness}))
                    continue;
                i = rect_instance(ox + e * rule.x, oy + e * rule.y, e * rule.width, e * rule.thickness, s(), 0,
                                  colour(rule.tone));
            } else {
                if (!finite({rule.x, rule.y, rule.x1, rule.y1, rule.thickness}))
                    continue;
                const double t = std::clamp(s() * e * rule.thickness, 1.0, 255.0);
                // std::clamp hands a NaN back unchanged, hence the separate test.
                i = segment(s() * (ox + e * rule.x), s() * (oy + e * rule.y), s() * (ox + e * rule.x1),
                            s() * (oy + e * rule.y1), std::isnan(t) ? 1.0 : t, colour(rule.tone));
            }
            // Must come before the origin is taken off, because the clip is in window pixels.
            if (!meets(i))
                continue;
            i.pos[0] -= at.origin_x;
            i.pos[1] -= at.origin_y;
            push(out, i);
        }
        for (const BoxGlyph& g : f.math->glyphs) {
            const Color c = colour(g.tone);
            const std::uint8_t color[4] = {c.r, c.g, c.b, c.a};
            if (auto full = atlas.push_math_glyph_clipped(
                    fonts.math(), g.glyph_id, upload, out, color, clip, at.origin_x, at.origin_y,
                    static_cast<float>(s() * e * g.size), static_cast<float>(s() * (ox + e * g.x)),
                    static_cast<float>(s() * (oy + e * g.y))))
                return full;
        }
        return std::nullopt;
    }
};

}  // namespace

AtlasPush convert_overlay(std::span<const Prim> prims, const OverlayPlacement& placement, GlyphAtlas& atlas,
                          AtlasUpload& upload, AtlasFonts& fonts, std::vector<gpu::Instance>& out) {
    // Written as a negation so that zero and negative scales both draw nothing; the caller sees
    // this as success, not as a full atlas.
    if (!std::isfinite(placement.scale) || !(placement.scale > 0))
        return std::nullopt;
    Converter convert{placement, atlas, upload, fonts, out};
    for (const Prim& prim : prims)
        if (auto full = std::visit(convert, prim.value))
            return full;
    return std::nullopt;
}

}  // namespace morv
