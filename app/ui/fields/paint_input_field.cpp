/*
 * Draws the one-line field and settles its horizontal scroll. The label of the text is fetched
 * first, because the caret's place in it decides the scroll, and the scroll then positions
 * selection, text and caret alike. The new scroll is stored in the field, where the next painting
 * and pointer presses find it.
 */
#include <algorithm>
#include <cmath>

#include "app/ui/fields/input_field.hpp"

namespace morv::ui {
namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

std::shared_ptr<const UiLabel> paint_input_field(InputField& field, Painter& p, const Rect& rect,
                                                 const LabelStyle& style, bool focused, bool caret_shown) {
    // Fetched before the rectangle is tested, so the caller gets a label even when nothing is
    // painted.
    auto label = cached_label(p, field.text_, style);
    if (!finite(rect))
        return label;
    if (field.text_.empty())
        push_label_in_row(p, cached_label(p, field.placeholder_, style), rect, p.colors.faint, rect.x);

    // Scroll just enough to keep the caret inside the visible width, and never past the text.
    const float caret_x = label->caret_x(std::min(field.caret_, field.text_.size()));
    // Two points are kept free for the caret, which is 1.5 wide. The scroll follows the caret
    // whether or not the field is focused.
    const float w = std::max(rect.width - 2, 1.0f);
    float& scroll = field.scroll_;
    // A NaN would pass through the comparisons and limits below and stay in the field.
    if (!std::isfinite(scroll))
        scroll = 0;
    if (caret_x - scroll > w)
        scroll = caret_x - w;
    else if (scroll > caret_x)
        scroll = caret_x;
    // When a deletion leaves the text 110 wide with w at 100, an old scroll of 30 drops to 10, so
    // no gap opens at the right.
    scroll = std::min(std::max(scroll, 0.0f), std::max(label->width() - w, 0.0f));
    const float tx = rect.x - scroll;
    const float right = rect.x + rect.width;

    if (focused && field.has_selection()) {
        const FieldRange s = field.selection();
        // Both edges are limited to the rectangle, as the selection may run past what the scroll
        // shows.
        const float x0 = std::max(tx + label->caret_x(s.start), rect.x);
        const float x1 = std::min(tx + label->caret_x(s.end), right);
        const float h = style.line_height;
        push_fill(p, {x0, round_point(rect.y + (rect.height - h) * 0.5f), std::max(x1 - x0, 0.0f), h},
                  p.colors.accent_tint, 2);
    }
    push_label_clipped(p, label, p.colors.ink, rect, round_point(tx),
                       round_point(rect.y + (rect.height - label->height()) * 0.5f));
    if (focused && caret_shown && !field.has_selection()) {
        const float h = round_point(style.size + 4);
        // min before max: in a rectangle narrower than the caret it stands at the left edge
        const float x = std::max(std::min(round_point(tx + caret_x), right - 1.5f), rect.x);
        const float y = rect.y + round_point((rect.height - h) * 0.5f);
        push_fill(p, {x, y, 1.5f, h}, p.colors.accent, 0);
    }
    return label;
}

}  // namespace morv::ui
