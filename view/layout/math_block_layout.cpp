// Display math: the formula in display style, scaled down to fit the column when it is wider
// (never below 35 %), centred in a box at least 52 points tall, never closer than 8 points to the
// left edge. A formula that does not lay out is placed like any other: its failure layout.
#include <algorithm>
#include <cmath>

#include "view/layout/block_builders.hpp"

namespace morv::block_layout {

FormulaPlacement place_formula(std::shared_ptr<const MathLayout> formula, float width, float scale) {
    const float s = usable_scale(scale);
    const float fw = formula ? formula->width : 0;
    const float fh = std::max(formula ? formula->ascent + formula->descent : 0.f, 1.f);
    const float a = std::max(width - 32 * s, 24.f);
    const float k = fw > 0 && fw > a ? std::clamp(a / fw, 0.35f, 1.f) : 1.f;
    const float box = std::max(fh * k + 32 * s, 52 * s);
    FormulaPlacement out;
    out.placement.layout = std::move(formula);
    out.placement.box = Rect{0, 0, width, box};
    out.placement.origin_x = std::max((width - fw * k) / 2, 8 * s);
    out.placement.origin_y = (box - fh * k) / 2;
    out.placement.fit = k;
    out.box_height = box;
    return out;
}

float math_block(TextLayout& layout, const BlockKind::MathBlock& kind, CachedBlockLayout& out, float width) {
    const float s = layout.metrics.scale;
    FormulaPlacement placed =
        place_formula(layout.cached_formula(kind.tex, true, std::max(16 * s * 1.18f, 14.f)), width, s);
    out.math = std::move(placed.placement);
    return placed.box_height + layout.metrics.block_gap;
}

}  // namespace morv::block_layout
