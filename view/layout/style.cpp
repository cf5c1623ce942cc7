/*
 * Derives the block spacing for a view scale from the struct's own default values.
 */
#include "view/layout/style.hpp"

namespace morv {

LayoutMetrics LayoutMetrics::for_scale(float scale) {
    // Zero, negative, infinite or NaN input becomes 1, so no metric turns out non-finite from a
    // bad scale.
    const float s = usable_scale(scale);
    // Holds the unscaled defaults. A metric added to the struct needs a line below, or it stays
    // unscaled.
    const LayoutMetrics base;
    LayoutMetrics m;
    m.scale = s;
    m.block_gap = base.block_gap * s;
    m.item_gap = base.item_gap * s;
    m.list_indent = base.list_indent * s;
    m.list_step = base.list_step * s;
    m.quote_indent = base.quote_indent * s;
    m.quote_pad = base.quote_pad * s;
    m.callout_pad_x = base.callout_pad_x * s;
    m.callout_pad_y = base.callout_pad_y * s;
    m.callout_title_gap = base.callout_title_gap * s;
    m.code_pad_x = base.code_pad_x * s;
    m.code_pad_y = base.code_pad_y * s;
    m.label_pad_x = base.label_pad_x * s;
    m.label_pad_y = base.label_pad_y * s;
    m.label_gap = base.label_gap * s;
    m.cell_pad_x = base.cell_pad_x * s;
    m.cell_pad_y = base.cell_pad_y * s;
    // At scale 1.25 the rule height is 51.25, rounded to 51.
    m.rule_height = std::round(base.rule_height * s);
    m.chart_height = std::round(base.chart_height * s);
    m.chart_pad = base.chart_pad * s;
    return m;
}

}  // namespace morv
