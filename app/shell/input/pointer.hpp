// Pointer input: presses, motion, the wheel and the drags they start.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- pointer ----

// A left press, a right press, a middle press; motion in physical pixels; a wheel step in lines
// (or pixels when `precise`), positive y downwards as the device reports it.
void handle_mouse_input(EditorApp& app, EditorWindow& window, Instant now);
void handle_secondary_press(EditorWindow& window);
void close_tab_under_pointer(EditorWindow& window);
void handle_cursor_moved(EditorApp& app, EditorWindow& window, Instant now, double x, double y);
void handle_mouse_wheel(EditorWindow& window, double dx, double dy, bool precise, Instant now);
// A left release: the drag's own ending, then the common one.
void finish_pointer_drag(EditorWindow& window, Instant now);
void end_pointer_drags(EditorWindow& window);
void drag_scrollbar(EditorWindow& window, float y, float grab);
void update_scrollbar_hover(EditorWindow& window);
void drag_select(EditorWindow& window, const PointerDrag::Selecting& drag, float x, float y, Instant now);
void arm_drag_autoscroll(EditorWindow& window, float y, Instant now);
// The idle step's part of it: once the deadline has passed, the view scrolls toward the pointer
// by min(|d| × 0.28 + 3, 60) points (d its distance past the edge band), the selection follows
// the pointer, and the autoscroll is armed again or ends.
void drag_autoscroll_step(EditorWindow& window, Instant now);
// The pointer position in points, when known.
std::optional<std::pair<float, float>> pointer_point(const EditorWindow& window);

}  // namespace morv
