// Snapping, radii, segments and Focus Mode dimming of scene instances.
#include "view/scene/instances.hpp"

#include <algorithm>

namespace morv {

Palette scene_palette(Theme theme, const std::optional<Palette>& custom) {
    Palette p = custom ? *custom : base_palette(theme);
    // This runs after the choice above, so it replaces the sheet colour of a custom palette as
    // well.
    if (theme == Theme::QuietDark)
        p.sheet = Color::rgb(0x1c1c1a);
    return p;
}

std::uint16_t saturate_u16(double v) {
    if (!(v > 0))
        return 0;  // negative, zero or not a number
    // The cap comes before the cast because converting a double outside the 16-bit range is
    // undefined. Positive infinity ends up as 65535.
    return static_cast<std::uint16_t>(std::min(round_half_away(v), 65535.0));
}

std::uint16_t scaled_radius(double r, double s) { return saturate_u16(round_half_away(s * r)); }

gpu::Instance snapped_rect(double x, double y, double w, double h, double s) {
    gpu::Instance i;
    const double left = round_half_away(s * x), top = round_half_away(s * y);
    i.pos[0] = static_cast<float>(left);
    i.pos[1] = static_cast<float>(top);
    // The width is the distance between two rounded edges, so neighbours meet without gap or
    // overlap. At s = 1.5, x = 1 and w = 1 cover pixels 2 to 3, and a rectangle at x = 2 starts at
    // 3.
    i.size[0] = static_cast<float>(std::max(round_half_away(s * (x + w)) - left, 1.0));
    i.size[1] = static_cast<float>(std::max(round_half_away(s * (y + h)) - top, 1.0));
    return i;
}

gpu::Instance rect_instance(double x, double y, double w, double h, double s, std::uint16_t radius, Color c,
                            gpu::InstanceKind kind) {
    gpu::Instance i = snapped_rect(x, y, w, h, s);
    i.kind = static_cast<std::uint16_t>(kind);
    i.radius = radius;
    set_color(i, c);
    return i;
}

gpu::Instance segment_instance(double x0, double y0, double x1, double y1, double t, bool rising, Color c) {
    // Half the stroke plus one spare pixel, which also gives a level line some area: t = 4 from
    // (10, 20) to (30, 20) yields position (7, 17) and size 26 by 6.
    const double pad = t / 2 + 1;
    gpu::Instance i;
    i.pos[0] = static_cast<float>(std::min(x0, x1) - pad);
    i.pos[1] = static_cast<float>(std::min(y0, y1) - pad);
    i.size[0] = static_cast<float>(std::abs(x1 - x0) + 2 * pad);
    i.size[1] = static_cast<float>(std::abs(y1 - y0) + 2 * pad);
    i.uv[0] = saturate_u16(round_half_away(16 * t));
    i.uv[1] = rising ? 1 : 0;
    i.kind = static_cast<std::uint16_t>(gpu::InstanceKind::Segment);
    set_color(i, c);
    return i;
}

void dim_outside_focus(gpu::Instance& instance, Color paper) {
    const auto kind = static_cast<gpu::InstanceKind>(instance.kind);
    if (kind == gpu::InstanceKind::ColorGlyph || kind == gpu::InstanceKind::StraightColor) {
        // An opaque 255 becomes 92.
        instance.color[3] = focus_faded_alpha(instance.color[3]);
        return;
    }
    // The weights 158 and 97 add up to 255, so a colour equal to the paper stays as it is, while
    // black on white paper becomes 158.
    instance.color[0] = focus_toward_paper(paper.r, instance.color[0]);
    instance.color[1] = focus_toward_paper(paper.g, instance.color[1]);
    instance.color[2] = focus_toward_paper(paper.b, instance.color[2]);
}

}  // namespace morv
