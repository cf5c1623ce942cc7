// The pill's style menus: all thirteen styles, the heading levels and the lists, placed on the
// side of the pill with room and shrunk row by row when neither side has enough.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/commands/labels.hpp"
#include "app/ui/pill/block_styles.hpp"
#include "app/ui/pill/pill.hpp"

namespace morv::ui {
namespace {

// A menu shows one unbroken run of rows from the block style table: count rows starting at index
// first. An empty header means the menu has no title line and reserves no height for one.
struct MenuRows {
    std::optional<std::string_view> header;
    std::uint8_t first = 0, count = 0;
};

// Heading levels are table rows 1 to 6, so a row's index is also its level. The lists are three
// neighbouring rows from STYLE_BULLET on, so reordering the table would change what these menus
// show. The default covers the whole table.
MenuRows rows_of(PillMenu menu) {
    switch (menu) {
    case PillMenu::HeadingLevels: return {"HEADING LEVEL", 1, 6};
    case PillMenu::Lists: return {"LISTS", STYLE_BULLET, 3};
    default: return {std::nullopt, 0, std::uint8_t(BLOCK_STYLE_COUNT)};
    }
}

Icon list_icon(std::uint8_t row) {
    return row == STYLE_ORDERED ? Icon::OrderedList : row == STYLE_TASK ? Icon::TaskList : Icon::BulletList;
}

// In the lists and heading menus the badge is 18 high and centred in its row; a shorter row
// shrinks it to the row's height instead of letting it spill out. The full menu right-aligns its
// short labels, so their ends line up beside the long labels.
void draw_badge(Painter& p, PillMenu menu, std::uint8_t row, const Rect& column, Color color) {
    const Rect badge{column.x, column.y + std::max((column.height - 18) * 0.5f, 0.0f), column.width,
                     std::min(18.0f, column.height)};
    const std::string_view short_label = block_style_row(row).short_label;
    switch (menu) {
    case PillMenu::Lists: draw_icon(p, list_icon(row), badge, color, 17); break;
    case PillMenu::HeadingLevels:
        push_bordered_rect(p, badge, p.colors.raised, p.colors.hairline, 4);
        push_label_centered(p, cached_label(p, short_label, PILL_MENU_SHORT_STYLE), badge, color);
        break;
    default: {
        auto label = cached_label(p, short_label, PILL_MENU_SHORT_STYLE);
        push_label_in_row(p, label, column, color, column.x + column.width - label->width());
        break;
    }
    }
}

}  // namespace

Rect draw_style_menu(Painter& p, PillMenu open, const Rect& button, const Rect& pill,
                     std::optional<std::uint8_t> current, float usable_width, float window_height) {
    const MenuRows rows = rows_of(open);
    const float h = rows.header ? 21 : 0;
    const float n = rows.count;
    // With full rows of 28 the whole table needs 13 * 28 + 10 = 374, the headings 21 + 6 * 28 + 10
    // = 199.
    const float natural = h + n * 28 + 10;
    const float below_room = (window_height - 8) - (pill.y + pill.height + 6);
    const float above_room = (pill.y - 6) - 45;
    // Below the pill wins whenever the full height fits there, then above. If neither fits, the
    // roomier side is taken, and a tie goes below.
    const bool below = natural <= below_room   ? true
                       : natural <= above_room ? false
                                               : below_room >= above_room;
    // The full menu may use the whole window less 45 at the top and 8 at the bottom, even if it
    // then covers the pill. A submenu keeps to its side but never plans for rows under 18. In a
    // window 300 high the full menu gets 247, so its rows are (247 - 10) / 13, about 18.2 each.
    const float available = open == PillMenu::AllStyles ? window_height - 53
                                                        : std::max(below ? below_room : above_room, h + 10 + n * 18);
    // A window too small for even the header leaves rows of no height, never negative ones.
    const float row_h = std::clamp((available - h - 10) / n, 0.0f, 28.0f);
    const float column = open == PillMenu::AllStyles ? 49 : 28;
    // Linux shortcut labels ("Ctrl+Shift+7") are longer than the 232 points were made for: the
    // menu grows, within the window, until no long label runs into its shortcut.
    float needed = 232;
    // This sum must mirror the offsets used when the rows are drawn below: the long label starts
    // at 13 + column + 13 and the shortcut ends 13 before the menu's right edge. The 12 is the
    // least gap between the two.
    for (std::uint8_t i = 0; i < rows.count; ++i) {
        const BlockStyleRow& style = block_style_row(rows.first + i);
        const CommandSpec& spec = command_spec(style.command);
        const float shortcut =
            spec.has_key() ? cached_label(p, shortcut_label(spec), PILL_MENU_SHORTCUT_STYLE)->width() + 12 : 0;
        needed = std::max(needed, 5 + 8 + column + 13 + cached_label(p, style.long_label, PILL_MENU_LONG_STYLE)->width() +
                                      shortcut + 8 + 5);
    }
    const float width = std::max(std::min(usable_width - 30, std::ceil(needed)), 0.0f);
    const float height = h + n * row_h + 10;
    // The inner max keeps the upper bound from falling under 8, since std::clamp needs ordered
    // bounds. The 30 taken off the width above is this 8 on the left plus 22 on the right.
    const float x = std::clamp(button.x, 8.0f, std::max(usable_width - 22 - width, 8.0f));
    const float y0 = below ? pill.y + pill.height + 6 : pill.y - 6 - height;
    // A full menu shrunk to the window has its upper bound at exactly 45, so it starts there
    // wherever the pill is.
    const float y = std::clamp(y0, 45.0f, std::max(window_height - 8 - height, 45.0f));
    const Rect menu{x, y, width, height};
    push_panel(p, menu, 9);

    if (rows.header)
        push_label_in_row(p, cached_label(p, *rows.header, PILL_MENU_HEADER_STYLE), {x, y + 5, width, 21},
                          p.colors.muted, x + 12);
    for (std::uint8_t i = 0; i < rows.count; ++i) {
        // This is the index in the shared table, not the position in the menu. It goes into the
        // hit target, so a press names the same style whichever menu it came from.
        const std::uint8_t row = std::uint8_t(rows.first + i);
        const BlockStyleRow& style = block_style_row(row);
        const Rect r{x + 5, y + 5 + h + float(i) * row_h, std::max(width - 10, 0.0f), row_h};
        const HitTarget target = HitTarget::indexed(HitKind::BlockStyleRow, row);
        // An empty current equals no row, so nothing is marked then. The current row's tint also
        // takes precedence over the hover fill.
        const bool is_current = current == row;
        if (is_current)
            push_fill(p, r, p.colors.accent_tint, 5);
        else if (same_hit_target(p.hovered, target))
            push_fill(p, r, p.colors.hover_fill, 5);
        const Color badge = is_current ? p.colors.accent : p.colors.muted;
        draw_badge(p, open, row, {x + 13, r.y, column, r.height}, badge);
        push_label_in_row(p, cached_label(p, style.long_label, PILL_MENU_LONG_STYLE), r,
                          is_current ? p.colors.accent : p.colors.ink, x + 13 + column + 13);
        const CommandSpec& spec = command_spec(style.command);
        if (spec.has_key()) {
            auto shortcut = cached_label(p, shortcut_label(spec), PILL_MENU_SHORTCUT_STYLE);
            push_label_in_row(p, shortcut, r, p.colors.faint, r.x + r.width - 8 - shortcut->width());
        }
        push_region(p, r, target);
    }
    return menu;
}

}  // namespace morv::ui
