/*
 * Paints the optional prompt, then the button, whose one rectangle serves for the hover fill, the
 * icon and the hit region; the prompt gets no region here.
 */
#include "app/ui/widgets/placeholder.hpp"

#include <algorithm>

#include "app/ui/icons/icons.hpp"

namespace morv::ui {
namespace {

inline constexpr LabelStyle PLACEHOLDER_STYLE{13, 450, 19};

}  // namespace

Rect empty_paragraph_button_rect(const Rect& caret_line) {
    // A line at x 30, y 100 and 19 high gives y 97, since the taller button starts 3 points above
    // it; x would be -7, so it becomes 3.
    return Rect{std::max(caret_line.x - 37, 3.0f),
                std::max(caret_line.y + (caret_line.height - INSERT_BUTTON_SIZE) * 0.5f, 43.0f), INSERT_BUTTON_SIZE,
                INSERT_BUTTON_SIZE};
}

void empty_paragraph_button(Painter& p, const Rect& caret_line, bool show_text) {
    if (show_text)
        push_label_at(p, cached_label(p, START_WRITING_TEXT, PLACEHOLDER_STYLE), p.colors.muted, caret_line.x + 3,
                      caret_line.y + (caret_line.height - PLACEHOLDER_STYLE.line_height) * 0.5f);
    const Rect r = empty_paragraph_button_rect(caret_line);
    const HitTarget target = HitTarget::of(HitKind::OpenBlockFilter);
    const bool hot = same_hit_target(p.hovered, target) || same_hit_target(p.pressed, target);
    if (hot)
        push_fill(p, r, p.colors.hover_fill, 6);
    draw_icon(p, Icon::Plus, r, hot ? p.colors.ink : p.colors.muted, 14);
    push_region(p, r, target);
}

}  // namespace morv::ui
