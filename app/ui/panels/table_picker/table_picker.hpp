// The Insert Table picker: a popover with a grid of 8 columns by 6 rows in which the user
// chooses the size of a new table by pointer or keys.
#pragma once

#include <cstdint>
#include <optional>

#include "app/ui/chrome_key.hpp"
#include "app/ui/panels/list_window.hpp"
#include "app/ui/panels/redraw.hpp"
#include "app/ui/panels/table_picker/table_popover.hpp"
#include "view/rect.hpp"

namespace morv::ui {

struct Painter;

inline constexpr std::uint8_t PICKER_COLUMNS = 8, PICKER_ROWS = 6;
inline constexpr float PICKER_WIDTH = 272, PICKER_HEIGHT = 267;

// A picker at 3 × 3 below (or above) `anchor`.
TablePopover new_table_picker(const Rect& anchor);
// Left and Right change the columns, Up and Down the rows (saturating at 1-8 and 1-6); Return
// inserts the table; Escape closes.
UiResponse table_picker_handle_key(std::optional<TablePopover>& slot, Redraw& redraw, const ChromeKey& key);
// A press on a cell: closes the picker and inserts a table of that size.
UiResponse table_picker_choose(std::optional<TablePopover>& slot, Redraw& redraw, std::uint8_t columns,
                                  std::uint8_t rows);
// The pointer over a cell: the highlighted size follows it; redraw when it changed.
void table_picker_hover(std::optional<TablePopover>& slot, Redraw& redraw, std::uint8_t columns, std::uint8_t rows);

// The popover's rectangle in a window.
Rect table_picker_rect(const TablePopover& picker, float width, float height);
// Paints the popover, pushes a region per cell, answers its rectangle.
Rect draw_table_picker(Painter& p, const TablePopover& picker, float width, float height);

}  // namespace morv::ui
