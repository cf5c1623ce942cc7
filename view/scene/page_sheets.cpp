// Classic Page sheets and their page numbers.
#include "view/scene/page_sheets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morv {
namespace {

// NaN, infinities, zero and negative values all fail, so a scale that passes can be divided by.
bool usable(float v) { return std::isfinite(v) && v > 0; }

gpu::InstanceKind rect_kind(bool figures) {
    return figures ? gpu::InstanceKind::BackdropRect : gpu::InstanceKind::Rect;
}

// A shadow of the caster at pixel (x, y) of pixel size (w, h), grown by `blur` on every side.
gpu::Instance shadow(double x, double y, double w, double h, double blur, std::uint16_t radius, Color c,
                     bool figures) {
    gpu::Instance i;
    i.pos[0] = static_cast<float>(x - blur);
    i.pos[1] = static_cast<float>(y - blur);
    i.size[0] = static_cast<float>(std::max(w + 2 * blur, 1.0));
    i.size[1] = static_cast<float>(std::max(h + 2 * blur, 1.0));
    // The blur travels in uv[0] as whole pixels and is at least 1, even when it rounds to 0.
    i.uv[0] = std::max<std::uint16_t>(saturate_u16(round_half_away(blur)), 1);
    i.kind = static_cast<std::uint16_t>(figures ? gpu::InstanceKind::BackdropShadow : gpu::InstanceKind::SoftShadow);
    i.radius = radius;
    set_color(i, c);
    return i;
}

void shift(gpu::Instance& i, double dx, double dy) {
    i.pos[0] = static_cast<float>(i.pos[0] + dx);
    i.pos[1] = static_cast<float>(i.pos[1] + dy);
}

}  // namespace

PixelOrigin pixel_origin(const Rect& viewport, float dpr) {
    return {round_half_away(double(viewport.x) * dpr), round_half_away(double(viewport.y) * dpr)};
}

gpu::Instance canvas_instance(const Rect& viewport, float dpr, Color color, bool figures) {
    gpu::Instance i;
    i.size[0] = static_cast<float>(std::max(round_half_away(double(viewport.width) * dpr), 0.0));
    i.size[1] = static_cast<float>(std::max(round_half_away(double(viewport.height) * dpr), 0.0));
    i.kind = static_cast<std::uint16_t>(rect_kind(figures));
    set_color(i, color);
    return i;
}

SheetShadows sheet_shadows(Color paper) {
    // The weights add up to 100, so a grey of value v gives 100v / 512: 127 gives 24 and takes the
    // black shadows, 128 gives 25 and takes the warm ones, and white gives 49.
    const std::uint32_t luma = (21u * paper.r + 72u * paper.g + 7u * paper.b) >> 9;
    if (luma < 25)
        return {{0, 0, 0, 0x78}, {0, 0, 0, 0x5a}};
    return {{0x28, 0x24, 0x18, 0x1a}, {0x28, 0x24, 0x18, 0x14}};
}

AtlasPush paint_page_sheets(std::vector<gpu::Instance>& out, const SheetFrame& frame, std::span<const SheetPage> pages,
                            const Palette& palette, PaintContext& paint) {
    const double s = frame.dpr, p = frame.page_scale;
    // Checked before the canvas is pushed, so out stays untouched; the 1 / s insets below need a
    // nonzero scale.
    if (!usable(frame.dpr) || !usable(frame.page_scale))
        return std::nullopt;
    const PixelOrigin origin = pixel_origin(frame.viewport, frame.dpr);
    out.push_back(canvas_instance(frame.viewport, frame.dpr, palette.matte, frame.figures));

    const auto paper = pagination::paper_dimensions(frame.setup.paper);
    const double available = std::max(double(frame.viewport.width) - std::max(double(frame.side_inset), 0.0), 0.0);
    const double W = p * paper.width, H = p * paper.height;
    // A sheet that fits is centred and ignores the pan: 800 wide in 1000 starts at 100. A wider
    // one starts 16 points in, less the pan: 800 in 600 with a pan of 50 starts at -34.
    double x = W <= available ? std::max((available - W) / 2, 0.0) : 16.0 - frame.pan;
    x += frame.viewport.x;
    const SheetShadows shadows = sheet_shadows(palette.paper);
    const gpu::InstanceKind kind = rect_kind(frame.figures);
    const std::uint16_t edge_radius = scaled_radius(2.5, s), paper_radius = scaled_radius(2, s);
    const double left = round_half_away(s * x), width = round_half_away(s * W), height = round_half_away(s * H);

    struct Number {
        const text::Layout* layout;
        double x, y;
    };
    // Numbers wait until the loop has appended the sheets and their shadows, so that no later
    // sheet covers an earlier number.
    std::vector<Number> numbers;
    for (const SheetPage& page : pages) {
        // With a paper height of 1000, a gap of 20, p = 0.5, a scroll of 100 and the viewport at
        // 0, page 2 has its top at (2 * 1020 + 68) * 0.5 - 100 = 954. place() in scene.cpp repeats
        // this sum to clip page content, so the two must change together.
        const double t = (double(page.index) * (double(paper.height) + frame.setup.page_gap) + 68) * p - frame.scroll +
                         frame.viewport.y;
        const double b1 = 18 * p * s, b2 = 2.5 * s;
        out.push_back(shadow(left - origin.x, round_half_away(s * (t + 6 * p)) - origin.y, width, height, b1,
                             edge_radius, shadows.outer, frame.figures));
        out.push_back(shadow(left - origin.x, round_half_away(s * (t + 1)) - origin.y, width, height, b2, edge_radius,
                             shadows.contact, frame.figures));
        gpu::Instance edge = rect_instance(x, t, W, H, s, edge_radius, palette.border, kind);
        shift(edge, -origin.x, -origin.y);
        out.push_back(edge);
        // Inset by 1 / s points, one pixel, on each side, the paper leaves the border-coloured
        // rectangle under it showing as a thin edge.
        gpu::Instance sheet = rect_instance(x + 1 / s, t + 1 / s, W - 2 / s, H - 2 / s, s, paper_radius, palette.sheet, kind);
        shift(sheet, -origin.x, -origin.y);
        out.push_back(sheet);
        if (page.label)
            numbers.push_back({page.label, x + (W - p * page.label->width()) / 2,
                               t + p * (paper.height - frame.setup.margin_bottom / 2) - p * page.label->height() / 2});
    }
    if (numbers.empty())
        return std::nullopt;
    // Each number is painted alone at the page scale and then moved to its place.
    BakeLayers scratch;
    PaintContext label_paint{palette, float(p * s), paint.atlas, paint.upload, paint.fonts};
    constexpr float unbounded = std::numeric_limits<float>::infinity();
    for (const Number& n : numbers) {
        scratch.clear();
        if (auto full = emit_text_layout(scratch, {*n.layout}, label_paint, 0, 0, -unbounded, unbounded))
            return full;
        // The offset is a whole number of pixels, so the glyphs keep the pixel alignment they were
        // painted with at 0, 0.
        const double dx = round_half_away(n.x * s) - origin.x, dy = round_half_away(n.y * s) - origin.y;
        for (gpu::Instance g : scratch.glyph_layer) {
            shift(g, dx, dy);
            out.push_back(g);
        }
    }
    return std::nullopt;
}

}  // namespace morv
