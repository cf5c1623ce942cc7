/*
 * Lets the user pick a table size on a small grid, by arrow keys or by pointer, and turns the
 * choice into an insert action. The state is one optional popover owned by the caller, holding the
 * anchor and the current columns and rows, and closing means emptying it. Keys and hover change
 * the size within 1 and the grid limits and raise the redraw flag when it really changed. Drawing
 * works out the box from the anchor, then paints the grid and registers a region per cell that
 * carries its size.
 */
#include "app/ui/panels/table_picker/table_picker.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/ui/icons/icons.hpp"
#include "app/ui/panels/table_picker/table_popover.hpp"

namespace morv::ui {
namespace {

UiResponse close_picker(std::optional<TablePopover>& slot, Redraw& redraw) {
    slot.reset();
    redraw.raise();
    return UiResponse::taken_with();
}

// Steps stop at the ends instead of wrapping. The sum is made and clamped as int before narrowing,
// so 1 with a delta of -1 becomes 0 and then 1 again.
std::uint8_t stepped(std::uint8_t value, int delta, std::uint8_t limit) {
    return std::uint8_t(std::clamp(int(value) + delta, 1, int(limit)));
}

}  // namespace

TablePopover new_table_picker(const Rect& anchor) { return TablePopover{anchor, 3, 3}; }

UiResponse table_picker_handle_key(std::optional<TablePopover>& slot, Redraw& redraw, const ChromeKey& key) {
    // The slot must hold a popover; it is read without a check.
    TablePopover& t = *slot;
    // Kept for the comparison after the switch, so an arrow pressed at the edge of the grid asks
    // for no redraw.
    const TablePopover before = t;
    switch (key.name) {
    case KeyName::Left: t.columns = stepped(t.columns, -1, PICKER_COLUMNS); break;
    case KeyName::Right: t.columns = stepped(t.columns, 1, PICKER_COLUMNS); break;
    case KeyName::Up: t.rows = stepped(t.rows, -1, PICKER_ROWS); break;
    case KeyName::Down: t.rows = stepped(t.rows, 1, PICKER_ROWS); break;
    // The size is passed by value, so it outlives the reset of the slot that t refers to.
    case KeyName::Enter: return table_picker_choose(slot, redraw, t.columns, t.rows);
    case KeyName::Escape: return close_picker(slot, redraw);
    // Other keys are swallowed while the popover is open, while command shortcuts are passed on
    // and leave it open.
    default: return key.command ? UiResponse::none() : UiResponse::taken_with();
    }
    if (t.columns != before.columns || t.rows != before.rows)
        redraw.raise();
    return UiResponse::taken_with();
}

UiResponse table_picker_choose(std::optional<TablePopover>& slot, Redraw& redraw, std::uint8_t columns,
                                  std::uint8_t rows) {
    // Works on an empty slot too, since the size comes from the arguments and not from the
    // popover.
    close_picker(slot, redraw);
    const std::size_t c = std::clamp<std::uint8_t>(columns, 1, PICKER_COLUMNS);
    const std::size_t r = std::clamp<std::uint8_t>(rows, 1, PICKER_ROWS);
    // The command takes rows first, although this function receives columns first.
    return UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{EditCommand::InsertTable{r, c}}}});
}

void table_picker_hover(std::optional<TablePopover>& slot, Redraw& redraw, std::uint8_t columns, std::uint8_t rows) {
    if (!slot)
        return;
    TablePopover& t = *slot;
    columns = std::clamp<std::uint8_t>(columns, 1, PICKER_COLUMNS);
    rows = std::clamp<std::uint8_t>(rows, 1, PICKER_ROWS);
    // Compared after clamping, so pointer moves inside one cell, or beyond the grid's limits,
    // cause no repaint.
    if (t.columns == columns && t.rows == rows)
        return;
    t.columns = columns;
    t.rows = rows;
    redraw.raise();
}

Rect table_picker_rect(const TablePopover& picker, float width, float height) {
    const Rect& a = picker.anchor;
    // Placed 8 points below the anchor, or 8 above it when the bottom edge would come within 8
    // points of the window's end.
    float y = a.y + a.height + 8;
    if (y + PICKER_HEIGHT > height - 8)
        y = a.y - 8 - PICKER_HEIGHT;
    float x = a.x - 12;
    // The inner max keeps the upper bound from dropping under 8 in narrow windows, as std::clamp
    // requires its bounds in order.
    x = std::clamp(x, 8.0f, std::max(width - 280, 8.0f));
    // In windows 275 to 327 points high the bounds cross; the upper one wins so that the
    // popover stays on screen.
    const float lower = std::min(height - PICKER_HEIGHT, 52.0f), upper = std::max(height - 275, 8.0f);
    // Written as min over max because std::clamp is undefined when the bounds cross. At a height
    // of 300 the upper bound is 25, so y ends at 25 or less.
    y = std::min(std::max(y, lower), upper);
    // Comparisons with NaN are false, so a NaN coordinate passes through the limits above
    // unchanged and has to be replaced here.
    if (std::isnan(x))
        x = 8;
    if (std::isnan(y))
        y = 8;
    return {round_point(x), round_point(y), PICKER_WIDTH, PICKER_HEIGHT};
}

Rect draw_table_picker(Painter& p, const TablePopover& picker, float width, float height) {
    const Rect box = table_picker_rect(picker, width, height);
    const float x = box.x, y = box.y;
    push_panel(p, box, 10);

    const Rect tile{x + 12, y + 12, 33, 33};
    push_fill(p, tile, p.colors.accent_tint, 7);
    draw_icon(p, Icon::Table, tile, p.colors.accent, 18);
    push_label_at(p, cached_label(p, "Insert Table", {14, 650, 20}), p.colors.ink, x + 54, y + 11);
    push_label_at(p, cached_label(p, "Choose a size", {11, 450, 17}), p.colors.muted, x + 54, y + 29);

    const Color mixed = mix(p.colors.hairline, p.colors.accent, 0.52f);
    for (std::uint8_t i = 0; i < PICKER_ROWS; ++i) {
        for (std::uint8_t k = 0; k < PICKER_COLUMNS; ++k) {
            // Steps of 31.5 across and 29 down leave 4 points between cells; the third column
            // starts at x + 75.
            const Rect cell{x + 12 + float(k) * 31.5f, y + 57 + float(i) * 29, 27.5f, 25};
            // The loop indexes start at 0 and the picker's counts at 1, so a 3 by 3 choice marks
            // indexes 0 to 2.
            const bool selected = i < picker.rows && k < picker.columns;
            if (selected) {
                const bool corner = i == picker.rows - 1 && k == picker.columns - 1;
                push_bordered_rect(p, cell, p.colors.accent_tint, corner ? p.colors.accent : mixed, 3);
            } else {
                push_bordered_rect(p, cell, p.colors.well, p.colors.hairline, 3);
            }
            // Carries the size as column then row, counted from 1, the same order and range that
            // table_picker_choose and table_picker_hover take.
            HitTarget target = HitTarget::of(HitKind::InsertTable);
            target.a = std::uint8_t(k + 1);
            target.b = std::uint8_t(i + 1);
            push_region(p, cell, target);
        }
    }

    const Rect footer{x + 12, y + 237, 248, 30};
    push_label_in_row(p, cached_label(p, fmt::format("{} × {} Table", picker.columns, picker.rows), {12.5f, 690, 18.5f}),
                      footer, p.colors.accent, x + 12);
    auto hint = cached_label(p, "Return inserts · Esc", {11, 525, 17});
    // x + 260 is the footer's right edge, 12 + 248, so subtracting the width aligns the hint to
    // the right.
    push_label_in_row(p, hint, footer, p.colors.muted, x + 260 - hint->width());
    return box;
}

}  // namespace morv::ui
