// The scrolled row lists the palette and the slash menu share. (A panel answers a key or a
// choice with a UiResponse: whether it took it and the actions the shell runs afterwards; the
// panels never edit the document themselves.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ui/ui_action.hpp"

namespace morv::ui {

// A scrolled list of rows (the palette's and the slash menu's): keeps `selected` inside the
// `visible` rows that start at `first`.
struct ListWindow {
    std::size_t& selected;
    std::size_t& first;
    std::size_t count;
    std::size_t visible;
};

// Moves the selection by one with wrap-around and scrolls it into view; false with no rows.
bool list_step(ListWindow list, bool down);
// After the number of visible rows changed: the first row limited to the rows, then moved so
// that the selection stays visible.
void list_keep_visible(ListWindow list);
// Scrolls the first visible row by `rows` (negative: up) within the rows; the selection stays.
void list_scroll_by(ListWindow list, std::int64_t rows);

}  // namespace morv::ui
