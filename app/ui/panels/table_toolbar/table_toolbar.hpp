// The table toolbar: while the caret is in a table, alignment, row, column and table buttons
// float above it, with "+" handles under it (add a row) and right of it (add a column). Every
// button runs a command of the command table; the toolbar changes nothing itself.
#pragma once

#include <array>
#include <optional>

#include "app/ui/panels/panel_button.hpp"
#include "core/model/block_kind.hpp"
#include "view/rect.hpp"

namespace morv::ui {

inline constexpr std::size_t TOOLBAR_ITEM_COUNT = 11;

// The eleven items for the caret column's alignment, labels shaped through the painter.
std::array<PanelButton, TOOLBAR_ITEM_COUNT> table_toolbar_items(Painter& p, ColumnAlign align);
// Each item's width (the panel buttons' rule).
std::array<float, TOOLBAR_ITEM_COUNT> toolbar_item_widths(const std::array<PanelButton, TOOLBAR_ITEM_COUNT>& items);

struct TableToolbarPlacement {
    std::optional<Rect> row_handle, column_handle, toolbar;
};
// Where the handles and the toolbar go for the table's viewport rectangle; `toolbar_width` is
// the rounded sum of the item widths plus the padding.
TableToolbarPlacement table_toolbar_placement(const Rect& table, float toolbar_width, float width, float height);

// Paints the handles and the toolbar and pushes their regions; answers the placement.
TableToolbarPlacement table_toolbar(Painter& p, const Rect& table, ColumnAlign align, float width, float height);

}  // namespace morv::ui
