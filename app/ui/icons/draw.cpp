// Drawing icons as line segments and glyphs as filled rectangles.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ui/icons/icons.hpp"
#include "base/check.hpp"

namespace morv::ui {

// Places icons and glyphs centred in a rectangle and pushes them to the painter. The enum overload
// only converts to an index. The indexed one takes the icon's flattened polylines, leaves early if
// the clip would cut the icon, then scales from the 20-unit grid and pushes one line per segment.
// Glyphs bypass the polylines: they are filled boxes on a 16-point square, painted in order, so
// later boxes cover earlier ones.
void draw_icon(Painter& p, Icon icon, const Rect& rect, Color color, float size) {
    draw_icon(p, std::size_t(icon), rect, color, size);
}

void draw_icon(Painter& p, std::size_t icon, const Rect& rect, Color color, float size) {
    const auto lines = icon_lines(icon);
    const float top = rect.y + (rect.height - size) * 0.5f;
    if (p.clip && (top < p.clip->y || top + size > p.clip->y + p.clip->height))
        return;
    // Rounded to whole points: a 16-point icon in a 27-point width would start at 5.5 and starts
    // at 6.
    const float ox = std::round(rect.x + (rect.width - size) * 0.5f), oy = std::round(top);
    const float scale = size / 20;
    if (p.clip) {
        // One margin for all lines: half a 2.5-unit stroke, plus a point. At size 16 that is 2 / 2
        // + 1 = 2.
        const float h = std::max(scale * 2.5f, 1.1f) * 0.5f + 1;
        if (ox - h < p.clip->x || ox + size + h > p.clip->x + p.clip->width)
            return;
    }
    if (!visible(color))
        return;
    for (const IconPolyline& line : lines) {
        // Small icons keep a stroke of 1.1: at size 10 a width of 1.55 would scale to 0.775. A NaN
        // passes through this max, hence the check below.
        const float width = std::max(scale * line.width, 1.1f);
        if (!std::isfinite(width))
            continue;
        auto push = [&](IconPoint a, IconPoint b) {
            const float x1 = ox + a.x * scale, y1 = oy + a.y * scale, x2 = ox + b.x * scale, y2 = oy + b.y * scale;
            if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
                p.overlay.push({Prim::Line{x1, y1, x2, y2, width, color}});
        };
        // A lone point becomes a zero-length segment, as the loop below starts at the second
        // point.
        if (line.points.size() == 1)
            push(line.points[0], line.points[0]);
        for (std::size_t i = 1; i < line.points.size(); ++i)
            push(line.points[i - 1], line.points[i]);
    }
}

namespace {

struct GlyphBox {
    float x, y, w, h, r = 0;
};

void glyph_rect(Painter& p, float ox, float oy, const GlyphBox& b, Color color) {
    push_fill(p, {ox + b.x, oy + b.y, b.w, b.h}, color, b.r);
}

// A rounded outline 1.35 thick: the filled shape, hollowed with the background.
void glyph_ring(Painter& p, float ox, float oy, float x, float w, float h, float r, Color color, Color background) {
    glyph_rect(p, ox, oy, {x, 3, w, h, r}, color);
    // Must follow the coloured shape, which it paints over. An 11 × 10 ring of radius 1.5 gets an
    // 8.3 × 7.3 hole of radius 0.15.
    glyph_rect(p, ox, oy,
               {x + 1.35f, 3 + 1.35f, std::max(w - 2.7f, 0.0f), std::max(h - 2.7f, 0.0f), std::max(r - 1.35f, 0.0f)},
               background);
}

}  // namespace

void draw_glyph(Painter& p, std::uint8_t glyph, const Rect& rect, Color color, Color background) {
    const float ox = std::round(rect.x + (rect.width - 16) * 0.5f);
    const float oy = std::round(rect.y + (rect.height - 16) * 0.5f);
    auto box = [&](GlyphBox b) { glyph_rect(p, ox, oy, b, color); };
    switch (glyph) {
    case 0:
        box({3.5f, 7.325f, 9, 1.35f});
        box({7.325f, 3.5f, 1.35f, 9});
        break;
    case 1:
    case 2:
    case 3: {
        // The 6-wide short rows sit left, centred or right under the 10-wide ones: 3 to 9, 5 to 11
        // or 7 to 13.
        const float short_x = glyph == 1 ? 3 : glyph == 2 ? 5 : 7;
        box({3, 3.5f, 10, 1.35f});
        box({short_x, 6.5f, 6, 1.35f});
        box({3, 9.5f, 10, 1.35f});
        box({short_x, 12.5f, 6, 1.35f});
        break;
    }
    case 4:
        // The ring comes first, since its hollow would erase the bars.
        glyph_ring(p, ox, oy, 2.5f, 11, 10, 1.5f, color, background);
        box({2.5f, 6.2f, 11, 1.35f});
        box({2.5f, 9.3f, 11, 1.35f});
        box({7.4f, 6.2f, 1.35f, 6.8f});
        break;
    case 5:
        box({2.6f, 2.8f, 1.35f, 10.6f});
        box({2.6f, 12, 10.8f, 1.35f});
        // Each bar's y and height add up to 12, the top of the base line.
        box({5.6f, 7, 1.6f, 5});
        box({8.6f, 4.5f, 1.6f, 7.5f});
        box({11.6f, 8.5f, 1.6f, 3.5f});
        break;
    case 6:
        box({2.5f, 7.325f, 11, 1.35f});
        break;
    case 7:
        for (auto [dot, line] : {std::pair{3.4f, 3.6f}, {7.4f, 7.6f}, {11.4f, 11.6f}}) {
            box({2.2f, dot, 1.8f, 1.8f, 0.9f});
            box({6, line, 7.5f, 1.35f});
        }
        break;
    case 8:
        glyph_ring(p, ox, oy, 2.5f, 11, 10, 2, color, background);
        box({5.8f, 7.4f, 4.4f, 1.35f});
        break;
    case 9:
        box({3, 3, 1.8f, 10});
        box({6.5f, 4.5f, 6.5f, 1.35f});
        box({6.5f, 7.5f, 6.5f, 1.35f});
        box({6.5f, 10.5f, 4, 1.35f});
        break;
    default:
        // Radius 4 on an 8 × 8 box makes a circle; three overlapping squares step diagonally away
        // as the handle.
        glyph_ring(p, ox, oy, 3, 8, 8, 4, color, background);
        for (float d : {9.5f, 10.6f, 11.7f})
            box({d, d, 1.6f, 1.6f});
        break;
    }
}

}  // namespace morv::ui
