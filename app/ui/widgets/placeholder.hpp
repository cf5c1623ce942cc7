// The empty paragraph's "+" button, which opens the block filter, and the "Start writing"
// placeholder beside it.
#pragma once

#include "app/ui/paint/painter.hpp"

namespace morv::ui {

inline constexpr std::string_view START_WRITING_TEXT = "Start writing, or type / for blocks…";
inline constexpr float INSERT_BUTTON_SIZE = 25;

// Where the button goes for a caret line: 37 points left of it, kept off the window's left edge
// (x 3) and below the top bar (y 43).
Rect empty_paragraph_button_rect(const Rect& caret_line);

// Paints the button with its region and, when `show_text`, the placeholder in the muted colour
// 3 points right of the line's left edge.
void empty_paragraph_button(Painter& p, const Rect& caret_line, bool show_text);

}  // namespace morv::ui
