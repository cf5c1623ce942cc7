// The instance lists of a block's drawing and the rules every scene painter shares: snapping
// point rectangles to whole pixels, scaled corner radii, palette colours on instances, and the
// Focus Mode dimming of instances outside the focus block.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gpu/instance.hpp"
#include "view/theme.hpp"

namespace morv {

// One block's own drawing, in block-local physical pixels (block origin at 0, 0): backgrounds,
// fills drawn over them, strokes, and glyphs, painted in that order between the overlays.
struct BakeLayers {
    std::vector<gpu::Instance> base_layer;
    std::vector<gpu::Instance> fill_layer;
    std::vector<gpu::Instance> stroke_layer;
    std::vector<gpu::Instance> glyph_layer;

    // Empties the lists and keeps their storage.
    void clear() {
        base_layer.clear();
        fill_layer.clear();
        stroke_layer.clear();
        glyph_layer.clear();
    }
};

// The colours a scene paints with: the view's custom palette when it has one, else its theme's;
// under QuietDark the pages are #1c1c1a.
Palette scene_palette(Theme theme, const std::optional<Palette>& custom);

// Half away from zero, as every scene rounding is.
inline double round_half_away(double v) { return std::round(v); }

// A role colour with another alpha byte.
inline Color with_alpha(Color c, std::uint8_t alpha) {
    c.a = alpha;
    return c;
}

inline void set_color(gpu::Instance& instance, Color c) {
    instance.color[0] = c.r;
    instance.color[1] = c.g;
    instance.color[2] = c.b;
    instance.color[3] = c.a;
}

// round(s · r) saturated to 0 .. 65535; a radius that is not a number is 0.
std::uint16_t scaled_radius(double r, double s);

// A 16-bit parameter from a value already in its unit: rounded, saturated, NaN as 0.
std::uint16_t saturate_u16(double v);

// The rectangle (x, y, w, h) in points at scale s: position (round(s·x), round(s·y)), size
// (max(round(s·(x + w)) − round(s·x), 1), the same for the height).
gpu::Instance snapped_rect(double x, double y, double w, double h, double s);

// A snapped rectangle of `kind` with a radius in pixels and a colour.
gpu::Instance rect_instance(double x, double y, double w, double h, double s, std::uint16_t radius, Color c,
                            gpu::InstanceKind kind = gpu::InstanceKind::Rect);

// A Segment quad between two points in pixels, stroked t pixels wide (already clamped): the
// bounding box grown by t/2 + 1 on every side; `rising` when it runs from bottom-left to top-right.
gpu::Instance segment_instance(double x0, double y0, double x1, double y1, double t, bool rising, Color c);

inline bool finite_box(float x, float y, float w, float h) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}

// Focus Mode. A colour glyph outside the focus block keeps its pixels and fades to about 36 %:
// alpha × 756631 >> 21. Every other kind keeps its alpha and mixes each of red, green and blue
// toward the paper: (158 · paper + 97 · c + 127) / 255.
constexpr std::uint8_t focus_faded_alpha(std::uint8_t alpha) {
    return static_cast<std::uint8_t>((std::uint32_t{alpha} * 756631u) >> 21);
}
constexpr std::uint8_t focus_toward_paper(std::uint8_t paper, std::uint8_t c) {
    return static_cast<std::uint8_t>((std::uint32_t{paper} * 158u + std::uint32_t{c} * 97u + 127u) / 255u);
}
// Dims one instance of a block other than the focus block, as it is copied into the frame.
void dim_outside_focus(gpu::Instance& instance, Color paper);

}  // namespace morv
