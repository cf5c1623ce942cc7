// What a window remembers of the pointer between events: the press memories that click
// counting reads, the drag a press started, and the tab request it leaves for the window-action
// step. Coordinates are points of the window's content area.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "core/model/block_id.hpp"
#include "core/model/footnote_index.hpp"
#include "core/selection/selection.hpp"
#include "platform/window/window.hpp"

namespace morv {

// A press: when and where, and the click count it made.
struct PressMemory {
    window::Instant at{};
    float x = 0, y = 0;
    unsigned count = 1;
};

inline constexpr auto CLICK_INTERVAL = std::chrono::milliseconds(500);
inline constexpr float CLICK_SLOP = 5;

// Whether a press at `now` and (x, y) continues `last`: at most 500 ms later (a clock that went
// back counts as no time) and at most 5 points away on each axis.
bool continues_press(const PressMemory& last, window::Instant now, float x, float y);
// 1, 2, 3, then 1 again for presses that continue each other; 1 otherwise.
unsigned update_click_count(const std::optional<PressMemory>& last, window::Instant now, float x, float y);

struct PointerDrag {
    struct Selecting {
        Selection anchor;
        float x = 0, y = 0;
        bool moved = false;
    };
    struct Scrollbar {
        float grab = 0;  // from the thumb's top to the pointer
    };
    struct ChromeDrag {};
    struct ColumnResize {
        BlockId table;
        std::size_t column = 0;
        float x = 0, y = 0;
        bool moved = false;
    };
    struct BlockGap {
        BlockId block;
        bool after = false;  // below the last block, else above the first
        float x = 0, y = 0;
        bool moved = false;
    };
    struct TabDrag {
        std::size_t tab = 0;
        float x = 0, y = 0;
        float current_x = 0, current_y = 0;
        bool moved = false;
        bool outside = false;
    };
    std::variant<Selecting, Scrollbar, ChromeDrag, ColumnResize, BlockGap, TabDrag> value;
};

// A tab-strip request for the window-action step.
struct WindowAction {
    struct Close {
        std::size_t tab = 0;
    };
    struct Detach {
        std::size_t tab = 0;
        std::optional<window::PhysicalPosition> position;
    };
    struct DragOver {
        bool outside = false;
        float x = 0, y = 0;
    };
    struct Drop {
        std::size_t tab = 0;
        std::optional<window::PhysicalPosition> position;
        float x = 0, y = 0;
    };
    std::variant<Close, Detach, DragOver, Drop> value;
};

// A column-border press released without moving: a second press within 500 ms resets widths.
struct BorderRelease {
    window::Instant at{};
    BlockId table;
    std::size_t column = 0;
};

// Where a jump to a note came from: the note, the label and the reference's call.
struct FootnoteReturn {
    FootnoteTarget target;
    std::string label;
    std::uint64_t call = 0;
};
inline constexpr std::size_t MAX_FOOTNOTE_RETURNS = 32;

// The pointer fields of a window.
struct PointerState {
    std::optional<std::pair<double, double>> cursor_position;  // physical pixels
    std::optional<PointerDrag> drag;
    std::optional<PressMemory> last_click;
    std::optional<PressMemory> last_chrome_press;
    std::optional<PressMemory> last_title_bar_press;
    // A press in the title area still held: the window manager takes the move once the pointer
    // leaves the slop, so a click or a double click stays ours.
    std::optional<std::pair<float, float>> title_bar_held;
    std::optional<BorderRelease> last_border_release;
    bool scrollbar_hot = false;
    std::optional<window::Instant> drag_autoscroll_deadline;
};

}  // namespace morv
