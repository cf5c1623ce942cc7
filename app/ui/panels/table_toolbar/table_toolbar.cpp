/*
 * Builds, places and paints the table toolbar and its two handles. table_toolbar makes the items
 * afresh on each call, sums their widths, passes the total to the pure placement function and
 * paints whichever parts that returns. Nothing is kept between calls: hover and press come from
 * the painter, and each handle's region carries the target its highlight is compared with.
 */
#include "app/ui/panels/table_toolbar/table_toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace morv::ui {
namespace {

constexpr LabelStyle LABEL_STYLE{11, 525, 17};

PanelButton icon_button(Icon icon, CommandKind command, bool selected) {
    PanelButton b;
    b.content = icon;
    b.target = HitTarget::run(command);
    b.min_width = 26;
    b.selected = selected;
    return b;
}

PanelButton label_button(Painter& p, std::string_view text, CommandKind command, std::uint8_t style = 0) {
    PanelButton b;
    b.content = cached_label(p, text, LABEL_STYLE);
    b.target = HitTarget::run(command);
    b.style = style;
    return b;
}

// Has no target and is disabled, so it only divides the groups; it still takes a width and a gap
// in the row.
PanelButton separator() {
    PanelButton b;
    b.kind = 2;
    b.enabled = false;
    return b;
}

void draw_handle(Painter& p, const Rect& r, HitKind kind) {
    const HitTarget target = HitTarget::of(kind);
    const bool hot = same_hit_target(p.hovered, target) || same_hit_target(p.pressed, target);
    push_fill(p, r, hot ? p.colors.hover_fill : p.colors.subtle_fill, 4);
    draw_icon(p, Icon::Plus, r, hot ? p.colors.accent : p.colors.muted, 12);
    push_region(p, r, target);
}

}  // namespace

std::array<PanelButton, TOOLBAR_ITEM_COUNT> table_toolbar_items(Painter& p, ColumnAlign align) {
    return {
        icon_button(Icon::AlignLeft, CommandKind::AlignLeft, align == ColumnAlign::None || align == ColumnAlign::Left),
        icon_button(Icon::AlignCenter, CommandKind::AlignCenter, align == ColumnAlign::Center),
        icon_button(Icon::AlignRight, CommandKind::AlignRight, align == ColumnAlign::Right),
        separator(),
        label_button(p, "+ Row", CommandKind::RowBelow),
        label_button(p, "+ Col", CommandKind::ColumnRight),
        separator(),
        label_button(p, "Del Row", CommandKind::DeleteRow),
        label_button(p, "Del Col", CommandKind::DeleteColumn),
        separator(),
        label_button(p, "Del Table", CommandKind::DeleteTable, 2),
    };
}

std::array<float, TOOLBAR_ITEM_COUNT> toolbar_item_widths(const std::array<PanelButton, TOOLBAR_ITEM_COUNT>& items) {
    std::array<float, TOOLBAR_ITEM_COUNT> w{};
    for (std::size_t i = 0; i < items.size(); ++i)
        w[i] = panel_button_width(items[i]);
    return w;
}

// Each part is decided separately, so a table partly out of view can keep one and lose another.
TableToolbarPlacement table_toolbar_placement(const Rect& t, float M, float W, float H) {
    TableToolbarPlacement out;
    const float b = t.y + t.height, r = t.x + t.width;
    // The width is held at zero when the table starts right of W - 22. The handle is then present
    // but empty, and table_toolbar skips it.
    if (b + 5 >= 44 && b + 5 + 17 <= H - 4)
        out.row_handle = Rect{t.x, b + 5, std::max(std::min(r, W - 22) - t.x, 0.0f), 17};
    const float top = std::max(t.y, 46.0f);
    // Only the visible part of the table's height counts. With H 700, a table from 600 to 680
    // gives min(662, 680) - 600 = 62; below 28 there is no handle.
    const float extent = std::min(H - 38, b) - top;
    if (extent >= 28 && r + 5 + 17 <= W - 14)
        out.column_handle = Rect{r + 5, top, 17, extent};
    const float ty = std::max(t.y - 32 - 7, 45.0f);
    // The toolbar may cover the table's top rows but must end above its bottom. The outer max lets
    // the left margin of 8 win in a narrow window.
    if (ty + 32 <= H - 8 && ty + 32 <= b)
        out.toolbar = Rect{std::max(std::min(r - M, W - 22 - M), 8.0f), ty, M, 32};
    return out;
}

TableToolbarPlacement table_toolbar(Painter& p, const Rect& table, ColumnAlign align, float W, float H) {
    const auto items = table_toolbar_items(p, align);
    const auto widths = toolbar_item_widths(items);
    const float M = std::round(std::accumulate(widths.begin(), widths.end(), 0.0f) + 6 + 20);
    const TableToolbarPlacement place = table_toolbar_placement(table, M, W, H);
    if (place.row_handle && place.row_handle->width > 0)
        draw_handle(p, *place.row_handle, HitKind::TableAddRow);
    if (place.column_handle)
        draw_handle(p, *place.column_handle, HitKind::TableAddColumn);
    if (place.toolbar) {
        const Rect& bar = *place.toolbar;
        push_panel(p, bar, 8);
        float offset = 3;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The running offset stays unrounded and both edges of a button are rounded from it,
            // so rounding errors do not add up along the bar.
            const float left = std::round(offset);
            const Rect r{bar.x + left, bar.y + 3, std::round(offset + widths[i]) - left, 26};
            draw_panel_button(p, items[i], r);
            offset += widths[i] + 2;
        }
    }
    return place;
}

}  // namespace morv::ui
