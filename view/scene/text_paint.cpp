// Shaped text, inline chips, formulas and whole blocks painted into a bake.
#include "view/scene/text_paint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "view/layout/style.hpp"

namespace morv {
namespace {

// A chip's label is drawn whenever its chip is: the line holding the chip was chosen already.
constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();

// Writes the channels in the byte order r, g, b, a that the atlas calls take.
void push_color(const Color& c, std::uint8_t out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Tones 0 to 2 have their own colours; any higher number falls through to the spelling colour.
Color tone_color(const Palette& palette, std::uint8_t tone) {
    switch (tone) {
    case 0: return palette.ink;
    case 1: return palette.muted;
    case 2: return palette.accent;
    default: return palette.spell_error;
    }
}

// The constants of one emit_text_layout call.
struct TextConstants {
    // The corner radii at the current scale, worked out once instead of for each run or chip.
    std::uint16_t r3, r2, r1;
    Color code_background;
    double icon_stroke;

    // std::clamp would let a NaN scale through, so that case is given the lower bound, 0.0625,
    // explicitly.
    TextConstants(const PaintContext& paint)
        : r3(scaled_radius(3, paint.k)),
          r2(scaled_radius(2, paint.k)),
          r1(scaled_radius(1, paint.k)),
          code_background(with_alpha(paint.palette.shade, CODE_BACKGROUND_ALPHA)),
          icon_stroke(std::isnan(paint.k) ? 0.0625 : std::clamp(double(paint.k), 0.0625, 255.0)) {}
};

// Underline or strikethrough of a run: offset (upwards from the baseline) and thickness from the
// style when it gives them, else from the font.
void paint_line_decoration(BakeLayers& bake, const text::LineDecoration& line, float font_offset,
                           float font_thickness, float x, float baseline, float advance, const PaintContext& paint) {
    if (!line.enabled)
        return;
    // y grows downwards, so the offset is subtracted: with the baseline at 20, an offset of -2
    // puts the top of the line at 22.
    const float offset = line.offset.value_or(font_offset);
    const float thickness = line.thickness.value_or(font_thickness);
    if (!finite_box(x, baseline - offset, advance, thickness))
        return;
    const Color c = paint.palette.role(Ink::from_brush(line.brush).color);
    bake.stroke_layer.push_back(rect_instance(x, baseline - offset, advance, thickness, paint.k, 0, c));
}

// The code background and the decoration lines need a positive advance, but the glyphs don't: a
// run of zero advance still draws them. Rectangles are given in points together with the scale,
// while the glyph origin is already multiplied into pixels.
AtlasPush paint_run(BakeLayers& bake, const text::GlyphRun& run, PaintContext& paint, const TextConstants& c,
                    float ox, float oy) {
    const Ink ink = Ink::from_brush(run.brush);
    if (run.advance > 0) {
        const float x = ox + run.x, baseline = oy + run.baseline;
        const auto& m = run.metrics;
        // The background reaches 2 points past the run on both sides, hence the advance plus 4.
        if (ink.code && finite_box(x, baseline - m.ascent, run.advance, m.ascent + m.descent))
            bake.fill_layer.push_back(rect_instance(x - 2, baseline - m.ascent, run.advance + 4, m.ascent + m.descent,
                                                    paint.k, c.r3, c.code_background));
        paint_line_decoration(bake, run.underline, m.underline_offset, m.underline_thickness, x, baseline, run.advance,
                              paint);
        paint_line_decoration(bake, run.strikethrough, m.strikeout_offset, m.strikeout_thickness, x, baseline,
                              run.advance, paint);
    }
    if (run.glyphs.empty())
        return std::nullopt;
    std::uint8_t color[4];
    push_color(paint.palette.role(ink.color), color);
    const AtlasRun atlas_run = paint.fonts.run_of(run);
    return paint.atlas.push_run(atlas_run, paint.upload, bake.glyph_layer, color, paint.k, paint.k * ox, paint.k * oy);
}

// The frame, icon and caption of an image chip drawn `width` wide from x.
AtlasPush paint_image_chip(BakeLayers& bake, const ImageChip& chip, PaintContext& paint, const TextConstants& c,
                           float x, float y, float width, float height) {
    // Later instances of the fill layer are meant to cover earlier ones: the frame, the muted icon
    // square, a shade square inset by 1 point that leaves a border, then the two strokes of the
    // peak.
    const float k = paint.k;
    const Palette& palette = paint.palette;
    bake.fill_layer.push_back(rect_instance(x, y, width, height, k, scaled_radius(0.3 * height, k), c.code_background));
    const float q = chip.icon;
    const float ix = x + chip.pad, iy = y + (height - q) / 2;
    bake.fill_layer.push_back(rect_instance(ix, iy, q, q, k, c.r2, palette.muted));
    // An icon smaller than 2 points would give a negative inner size, so it stops at zero.
    const float inner = std::max(q - 2, 0.f);
    bake.fill_layer.push_back(rect_instance(ix + 1, iy + 1, inner, inner, k, c.r1, palette.shade));
    // A mountain peak: up from the lower left to the middle, down to the lower right.
    auto at = [&](float fx, float fy) { return std::pair<double, double>{double(k) * (ix + fx * q), double(k) * (iy + fy * q)}; };
    auto [x0, y0] = at(0.23f, 0.73f);
    auto [x1, y1] = at(0.51f, 0.38f);
    auto [x2, y2] = at(0.79f, 0.73f);
    // The flag says whether the stroke climbs from left to right on screen: true for the left
    // slope, false for the right one.
    bake.fill_layer.push_back(segment_instance(x0, y0, x1, y1, c.icon_stroke, true, palette.muted));
    bake.fill_layer.push_back(segment_instance(x1, y1, x2, y2, c.icon_stroke, false, palette.muted));
    const Label& caption = chip.caption;
    return emit_text_layout(bake, {caption.layout}, paint, ix + q + chip.pad, y + (height - caption.height()) / 2,
                            -UNBOUNDED, UNBOUNDED);
}

// Paints the chip that stands in an inline box. A formula draws straight into the box, while
// images and footnotes get a rounded background first. Labels go back through emit_text_layout,
// but as pieces without chips, so the recursion ends there.
AtlasPush paint_chip(BakeLayers& bake, const InlineChip& chip, const text::PlacedBox& box, PaintContext& paint,
                     const TextConstants& c, float ox, float oy) {
    const float bx = ox + box.x, by = oy + box.y;
    if (auto* math = std::get_if<MathChip>(&chip.content)) {
        // The negated comparison also turns away a NaN width, which `box.width <= 0` would let
        // through.
        if (!(box.width > 0) || !math->layout)
            return std::nullopt;
        return paint_math_layout(bake, *math->layout, paint, bx + math->pad, by, math->fit);
    }
    // The chip is inset by 0.6 points on either side, so a box 20 points wide shows a chip of
    // 18.8.
    const float width = box.width - 1.2f;
    const float height = box.height;
    if (!(width > 0) || !finite_box(bx, by, width, height))
        return std::nullopt;  // too narrow to draw
    const float x = bx + 0.6f;
    if (auto* image = std::get_if<ImageChip>(&chip.content))
        return paint_image_chip(bake, *image, paint, c, x, by, width, height);
    // The other two kinds have returned by now; std::get would throw if the variant held anything
    // else.
    const auto& note = std::get<FootnoteChip>(chip.content);
    const Color fill = with_alpha(note.resolved ? paint.palette.accent_wash : paint.palette.shade, FOOTNOTE_CHIP_ALPHA);
    bake.fill_layer.push_back(rect_instance(x, by, width, height, paint.k, scaled_radius(0.3 * height, paint.k), fill));
    const Label& label = note.label;
    return emit_text_layout(bake, {label.layout}, paint, x + (width - label.width()) / 2,
                            by + (height - label.height()) / 2, -UNBOUNDED, UNBOUNDED);
}

// The first position in [0, n) at which `below(i)` turns false, for a list ordered by top.
template <class Below>
std::size_t first_not(std::size_t n, Below below) {
    // Binary search: `below` must be true for a leading stretch and false after it. The result is
    // n when it never turns false, and 0 for an empty list.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The positions of the items (ordered by top) whose span [top, top + height] meets [from, to]:
// two binary searches, widened to the whole row of items that share the top of the item before
// the first hit, since the cells of a table row share a top but not a height. `visit(i)` is
// called for each position that meets the range, in order.
template <class Top, class Height, class Visit>
AtlasPush for_each_meeting(std::size_t n, Top top_of, Height height_of, float from, float to, Visit visit) {
    const std::size_t last = first_not(n, [&](std::size_t i) { return top_of(i) <= to; });
    // Bottoms needn't be ordered within a row, so this search can overshoot. Take two cells with
    // top 40 and heights 60 and 20, and `from` 70: the probe at the second cell sees 60 < 70 and
    // the search ends at 2, past the first cell, which reaches down to 100. Stepping back over the
    // shared top finds it again.
    std::size_t first = first_not(n, [&](std::size_t i) { return top_of(i) + height_of(i) < from; });
    if (first > 0) {
        const float row = top_of(first - 1);
        while (first > 0 && top_of(first - 1) == row)
            --first;
    }
    // Widening can bring in items that end above the range, so each one is tested again. A full
    // atlas stops the walk at once.
    for (std::size_t i = first; i < last; ++i)
        if (top_of(i) + height_of(i) >= from && top_of(i) <= to)
            if (auto full = visit(i))
                return full;
    return std::nullopt;
}

}  // namespace

// Paints the lines of a layout placed at (x, y) that meet the band from `top` to `bottom`. When
// the atlas is full it returns at once and leaves in the bake what was already pushed, so the
// caller has to clear the bake before painting again, as Painter::frame does.
AtlasPush emit_text_layout(BakeLayers& bake, const TextPiece& piece, PaintContext& paint, float x, float y,
                           float top, float bottom) {
    const text::Layout& layout = piece.layout;
    const auto lines = layout.lines();
    // Infinite bounds are allowed and mean no cut, as chip labels use them; NaN bounds and an
    // origin that isn't finite draw nothing.
    if (lines.empty() || std::isnan(top) || std::isnan(bottom) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    if (y + layout.height() < top || y > bottom)
        return std::nullopt;
    auto first_below = [&](float v) { return first_not(lines.size(), [&](std::size_t i) { return !(lines[i].bottom > v); }); };
    const std::size_t a = first_below(top - y), b = first_below(bottom - y);
    const std::size_t from = a > 0 ? a - 1 : 0, to = std::min(lines.size(), b + 2);
    const TextConstants c(paint);
    const auto runs = layout.runs();
    const auto boxes = layout.boxes();
    for (std::size_t l = from; l < to; ++l)
        for (const text::LineItem& item : lines[l].items) {
            AtlasPush full;
            if (item.kind == text::LineItem::Kind::Run) {
                // An item whose index lies outside the runs or boxes is skipped instead of read.
                if (item.index < runs.size())
                    full = paint_run(bake, runs[item.index], paint, c, x, y);
            } else if (item.index < boxes.size()) {
                const text::PlacedBox& box = boxes[item.index];
                // The box id is the position in the piece's chips, so a piece passed without chips
                // paints none.
                if (box.id < piece.chips.size())
                    full = paint_chip(bake, piece.chips[box.id], box, paint, c, x, y);
            }
            if (full)
                return full;
        }
    return std::nullopt;
}

// Paints a formula with its origin at (x, y) in points. `fit` scales positions and sizes alike
// around that origin, and the display scale k is applied on top.
AtlasPush paint_math_layout(BakeLayers& bake, const MathLayout& math, PaintContext& paint, float x, float y,
                            float fit) {
    const double k = paint.k, e = fit;
    if (!std::isfinite(k) || !std::isfinite(e) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    for (const BoxRule& rule : math.rules) {
        const Color c = tone_color(paint.palette, rule.tone);
        if (rule.kind == BoxRule::Kind::Bar) {
            if (!finite_box(rule.x, rule.y, rule.width, rule.thickness))
                continue;
            // A bar is handed over in points and scaled by rect_instance through k; the slanted
            // segments below are multiplied into pixels here.
            bake.stroke_layer.push_back(
                rect_instance(x + e * rule.x, y + e * rule.y, e * rule.width, e * rule.thickness, k, 0, c));
            continue;
        }
        if (!finite_box(rule.x, rule.y, rule.x1, rule.y1))
            continue;
        // The stroke stays between 1 and 255 pixels, so a thin rule doesn't vanish at small
        // scales; NaN counts as 1.
        const double t = std::isnan(e * k * rule.thickness) ? 1.0 : std::clamp(e * k * rule.thickness, 1.0, 255.0);
        // With y growing downwards, a line climbs when its x and y steps differ in sign: from (0,
        // 10) to (8, 2) the product is 8 * -8 = -64, so it is rising.
        const bool rising = (double(rule.x1) - rule.x) * (double(rule.y1) - rule.y) < 0;
        bake.stroke_layer.push_back(segment_instance(k * (x + e * rule.x), k * (y + e * rule.y), k * (x + e * rule.x1),
                                                     k * (y + e * rule.y1), t, rising, c));
    }
    for (const BoxGlyph& g : math.glyphs) {
        std::uint8_t color[4];
        push_color(tone_color(paint.palette, g.tone), color);
        // The glyph size is in pixels: a size of 20 with a fit of 0.5 at scale 2 is drawn at 20.
        if (auto full = paint.atlas.push_math_glyph(paint.fonts.math(), g.glyph_id, paint.upload, bake.glyph_layer,
                                                    color, float(e * k * g.size), float(k * (x + e * g.x)),
                                                    float(k * (y + e * g.y))))
            return full;
    }
    return std::nullopt;
}

// Paints a block in a fixed order: decorations, fields, labels, formulas. A full atlas ends it at
// the step reached, and the repaint has to start again from the decorations. `index` belongs to
// the caller and is handed on to the decoration pass.
AtlasPush paint_block_layout(BakeLayers& bake, std::optional<DecorationIndex>& index, const CachedBlockLayout& block,
                             float top, float bottom, bool whole_block, PaintContext& paint) {
    emit_scene_decorations(bake, block.decorations, index, whole_block, top, bottom, paint.palette, paint.k);
    const auto& fields = block.fields;
    // A field is chosen by its box but its text is drawn from its origin, which is a separate
    // position. The band is passed on, so a tall field still paints only the lines near it.
    if (auto full = for_each_meeting(
            fields.size(), [&](std::size_t i) { return fields[i].box.y; }, [&](std::size_t i) { return fields[i].box.h; },
            top, bottom, [&](std::size_t i) {
                const Field& f = fields[i];
                return emit_text_layout(bake, {f.layout, f.chips}, paint, f.origin_x, f.origin_y, top, bottom);
            }))
        return full;
    const auto& labels = block.labels;
    if (auto full = for_each_meeting(
            labels.size(), [&](std::size_t i) { return labels[i].y; }, [&](std::size_t i) { return labels[i].height(); },
            top, bottom, [&](std::size_t i) {
                const Label& l = labels[i];
                return emit_text_layout(bake, {l.layout}, paint, l.x, l.y, top, bottom);
            }))
        return full;
    // A block with its own formula paints it whole, without testing the band, and returns here, so
    // the note formulas below are reached only by blocks without one. Those are tested strictly: a
    // formula that merely touches the edge of the band is left out, unlike a field or label.
    if (block.math && block.math->layout)
        return paint_math_layout(bake, *block.math->layout, paint, block.math->origin_x, block.math->origin_y,
                                 block.math->fit);
    // The display formulas of a note's children, in the band.
    for (const MathPlacement& m : block.note_math)
        if (m.layout && m.box.y < bottom && m.box.y + m.box.height > top)
            if (auto full = paint_math_layout(bake, *m.layout, paint, m.origin_x, m.origin_y, m.fit))
                return full;
    return std::nullopt;
}

}  // namespace morv
