/*
 * Draws the visible lines of a text area and brings its scroll state up to date. The number of
 * visible lines comes first, then the first line, then the horizontal scroll, since each row is
 * placed by all three. These values are stored in the area, where pointer presses and line
 * scrolling read them, so those work from the last painting.
 */
#include <algorithm>
#include <cmath>

#include "app/ui/fields/text_area.hpp"

namespace morv::ui {
namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

void paint_text_area(TextArea& a, Painter& p, const Rect& rect, bool caret_shown) {
    if (!finite(rect))
        return;
    const std::string_view text = a.text_;
    const std::size_t lines = line_count(text);

    // The viewport: whole lines that fit, kept within the text, then moved to the caret's line
    // when an edit or a move asked for it.
    const float fit = std::floor((rect.height - 2 * TEXT_AREA_INSET) / TEXT_AREA_LINE);
    // At least one line counts as visible, however low the rectangle. The upper bound keeps the
    // conversion from float within the integer's range.
    a.visible_lines_ = fit >= 1 ? std::size_t(std::min(fit, 1e9f)) : 1;
    // With 10 lines and 4 visible the first line is at most 6; a text that fits whole starts at 0.
    a.first_line_ = std::min(a.first_line_, lines > a.visible_lines_ ? lines - a.visible_lines_ : 0);
    const std::size_t caret_line = line_of(text, a.caret_);
    if (a.reveal_caret_) {
        a.reveal_caret_ = false;
        if (caret_line < a.first_line_)
            a.first_line_ = caret_line;
        else if (caret_line >= a.first_line_ + a.visible_lines_)
            a.first_line_ = caret_line - a.visible_lines_ + 1;
    }

    const float left = rect.x + TEXT_AREA_INSET;
    const float w = std::max(rect.width - 2 * TEXT_AREA_INSET, 1.0f);
    if (!std::isfinite(a.scroll_x_))
        a.scroll_x_ = 0;
    // The caret's place is measured only while it shows: a hidden caret scrolls nothing.
    std::shared_ptr<const UiLabel> caret_label;
    float caret_x = 0;
    if (caret_shown) {
        const std::size_t caret_start = line_start_at(text, a.caret_);
        const std::size_t caret_end = line_end_at(text, a.caret_);
        caret_label = cached_label(p, text.substr(caret_start, caret_end - caret_start), TEXT_AREA_STYLE);
        // The label holds one line only, so the offset is taken from that line's start.
        caret_x = caret_label->caret_x(a.caret_ - caret_start);
        // With w at 100, a caret at 150 scrolls to 52 and shows at 98, leaving room for its width.
        // Moving back to 30 scrolls to 6, which keeps 24 points of text in view before the caret.
        if (caret_x - a.scroll_x_ > w - 2)
            a.scroll_x_ = std::max(caret_x - w + 2, 0.0f);
        else if (a.scroll_x_ > caret_x)
            a.scroll_x_ = std::max(caret_x - 24, 0.0f);
    }

    const Color selection_color = mix(p.colors.subtle_fill, p.colors.accent, 0.24f);
    const FieldRange sel = a.selection();
    const Rect text_clip{left, rect.y, w, rect.height};
    const float shift = left - a.scroll_x_;
    std::size_t start = line_start(text, a.first_line_);
    for (std::size_t r = 0, line = a.first_line_; r < a.visible_lines_ && line < lines; ++r, ++line) {
        const std::size_t end = line_end_at(text, start);
        const float y = rect.y + TEXT_AREA_INSET + TEXT_AREA_LINE * float(r);
        auto label = line == caret_line && caret_label ? caret_label
                                                       : cached_label(p, text.substr(start, end - start), TEXT_AREA_STYLE);
        // Both comparisons include equality so that an empty line inside a selection still shows
        // its strip. In "ab\n\ncd" with 0 to 4 selected, the empty line gets 6 points, while the
        // last line, touched only at its start, comes out with no width and is skipped below.
        if (a.has_selection() && sel.end >= start && sel.start <= end) {
            // A selection that runs on past the line's end shows 6 points beyond its text.
            const float x0 = std::max(shift + label->caret_x(std::max(sel.start, start) - start), left);
            const float x1 = std::min(
                shift + label->caret_x(std::min(sel.end, end) - start) + (sel.end > end ? 6.0f : 0.0f), left + w);
            if (x1 - x0 > 0)
                push_fill(p, {x0, y, x1 - x0, TEXT_AREA_LINE}, selection_color, 0);
        }
        if (end > start)
            push_label_clipped(p, label, p.colors.ink, text_clip, round_point(shift),
                               round_point(y + (TEXT_AREA_LINE - label->height()) * 0.5f));
        if (line == caret_line && caret_shown && !a.has_selection()) {
            const float x = std::max(std::min(round_point(left + caret_x - a.scroll_x_), left + w - 1.5f), left);
            push_fill(p, {x, y + 2, 1.5f, 15}, p.colors.accent, 0);
        }
        // Steps over the line feed to the next line. After the last line this stays at the length,
        // and the line count ends the loop.
        start = end < text.size() ? end + 1 : text.size();
    }
}

}  // namespace morv::ui
