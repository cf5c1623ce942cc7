/*
 * Moves the selection and the scroll position of a row list. `ListWindow` is passed by value but
 * holds references, so changes to `selected` and `first` land in the caller's own fields. Stepping
 * finishes by bringing the selection into view, while scrolling leaves it alone, even when it ends
 * up out of sight.
 */
#include "app/ui/panels/list_window.hpp"

#include <algorithm>

namespace morv::ui {

bool list_step(ListWindow list, bool down) {
    if (list.count == 0)
        return false;
    const std::size_t at = std::min(list.selected, list.count - 1);
    list.selected = down ? (at + 1) % list.count : (at + list.count - 1) % list.count;
    list_keep_visible(list);
    return true;
}

void list_keep_visible(ListWindow list) {
    const std::size_t visible = std::max<std::size_t>(list.visible, 1);
    list.first = std::min(list.first, list.count > visible ? list.count - visible : 0);
    if (list.selected < list.first)
        list.first = list.selected;
    else if (list.selected >= list.first + visible)
        list.first = list.selected - visible + 1;
}

void list_scroll_by(ListWindow list, std::int64_t rows) {
    const std::size_t max_first = list.count > list.visible ? list.count - list.visible : 0;
    if (rows < 0) {
        // Adding one before the negation and again afterwards avoids overflow for the smallest
        // signed value: -3 becomes 2 + 1 = 3.
        const std::uint64_t up = std::uint64_t(-(rows + 1)) + 1;
        list.first = up >= list.first ? 0 : list.first - up;
    } else {
        // Compares with the room left before adding, so a huge `rows` can't overflow the sum.
        list.first = std::uint64_t(rows) >= max_first - std::min(max_first, list.first) ? max_first
                                                                                         : list.first + std::uint64_t(rows);
    }
    list.first = std::min(list.first, max_first);
}

}  // namespace morv::ui
