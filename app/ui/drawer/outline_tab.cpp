// The Outline tab: the document's headings, the one holding the caret marked; only the rows in
// the visible band cost anything, so a long outline paints as fast as a short one.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/drawer/bodies.hpp"

namespace morv::ui {
namespace {

// Paints one row per heading, indented by level, and moves the drawer's cursor past the whole list
// whether or not the rows were drawn. paint_outline_tab takes the top of the list after its
// section heading, asks outline_visible_rows which indices meet the visible band, and hands only
// those to outline_row. A row's position follows from its index alone, so skipped rows need no
// work.
constexpr LabelStyle LEVEL_STYLE{9.5f, 450, 15.5f, INTERFACE_FACE, true};
constexpr std::string_view LEVEL_TEXTS[] = {"H1", "H2", "H3", "H4", "H5", "H6"};

// An empty text counts as blank too, since all_of holds for an empty range; such headings get the
// placeholder name.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; });
}

void outline_row(DrawerCursor& c, const DrawerView& v, const OutlineEntry& entry, std::size_t i, float y0) {
    Painter& p = c.painter;
    const Rect row{c.x + 10, y0 + OUTLINE_ROW_PITCH * float(i), c.width - 20, 28};
    // The target carries the index into the outline, so a click is resolved against that same
    // list.
    const HitTarget target = drawer_target(drawer_action::JumpToHeading{i});
    const bool hovered = p.hovered && same_hit_target(*p.hovered, target);
    const bool pressed = hovered && p.pressed && same_hit_target(*p.pressed, target);
    // An empty current_heading equals no index, so no row is marked then.
    const bool current = v.current_heading == i;
    if (pressed)
        push_fill(p, row, p.colors.border, 5);
    else if (current)
        push_fill(p, row, p.colors.accent_tint, 5);
    else if (hovered)
        push_fill(p, row, p.colors.hover_fill, 5);
    // The clamp keeps the LEVEL_TEXTS lookup in bounds. Each level indents by 10: level 3 puts its
    // tag 25 points into the row and its text at 43.
    const std::size_t level = std::clamp<std::size_t>(entry.level, 1, 6);
    const float b = row.x + 5 + 10 * float(level - 1);
    push_label_in_row(p, cached_label(p, LEVEL_TEXTS[level - 1], LEVEL_STYLE), row, p.colors.accent, b);
    const std::string_view text = blank(entry.text) ? std::string_view("Untitled heading") : entry.text;
    const float room = (row.x + row.width - 6) - (b + 18);
    push_label_in_row(p, draw_truncated_label(p, text, DRAWER_ROW_LABEL_STYLE, std::max(room, 0.0f)), row,
                      current ? p.colors.accent : p.colors.ink, b + 18);
    push_region(p, row, target);
}

}  // namespace

// Returns a half-open range, rounded outwards so that partly visible rows are included. If the
// band runs from 2.5 to 7.2 pitches below y0, the result is {2, 8}, which is rows 2 to 7.
std::pair<std::size_t, std::size_t> outline_visible_rows(std::size_t count, float y0, float visible_top,
                                                         float visible_bottom) {
    const float first = std::floor((visible_top - y0) / OUTLINE_ROW_PITCH);
    const float end = std::ceil((visible_bottom - y0) / OUTLINE_ROW_PITCH);
    // NaN bounds (a broken scroll) show nothing rather than everything.
    if (!std::isfinite(first) || !std::isfinite(end))
        return {0, 0};
    // Capped at the count before the cast, because converting a float too large for size_t is
    // undefined.
    const std::size_t a = first > 0 ? std::size_t(std::min(first, float(count))) : 0;
    const std::size_t b = end > 0 ? std::size_t(std::min(end, float(count))) : 0;
    return {a, std::max(a, b)};
}

void paint_outline_tab(DrawerCursor& c, const DrawerView& v, const OutlineList& outline) {
    drawer_section_heading(c, "HEADINGS");
    const float y0 = c.y;
    const std::size_t n = outline ? outline->size() : 0;
    if (n == 0) {
        if (y0 + 18 > c.visible_top && y0 < c.visible_bottom)
            push_label_at(c.painter, cached_label(c.painter, "No headings yet", DRAWER_ROW_LABEL_STYLE),
                          c.painter.colors.muted, c.content_left(), y0);
        // Advances even when the text is out of view, so the measured content height doesn't
        // depend on the scroll offset.
        c.y = y0 + 20;
        return;
    }
    const auto [first, end] = outline_visible_rows(n, y0, c.visible_top, c.visible_bottom);
    for (std::size_t i = first; i < end; ++i)
        outline_row(c, v, (*outline)[i], i, y0);
    c.y = y0 + float(n) * OUTLINE_ROW_PITCH - 2;
}

}  // namespace morv::ui
