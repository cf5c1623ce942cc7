// Windows of the application: assembling one, its place on the monitors, refreshing,
// redraws and resizing, closing, and the window order.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- windows ----

inline constexpr double MIN_WINDOW_WIDTH = 480, MIN_WINDOW_HEIGHT = 360;

// A new window id from the application's counter, or a given one ("Invalid Hot Exit window id"
// for the largest value; the counter is raised past a given one).
Result<std::uint64_t> take_window_session_id(std::uint64_t& counter, std::optional<std::uint64_t> given);

struct LogicalSize {
    double width = 0, height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
// The default inner size on a monitor of W × H points.
LogicalSize default_window_size(double monitor_width, double monitor_height);
// The screen (bounds in points) a saved frame belongs to: nearest to its origin, then the larger
// overlap, then the first.
std::optional<std::size_t> screen_for_frame(const WindowFrame& frame, std::span<const window::LogicalRect> screens);
// The frame a window gets on a screen's visible area V: a saved frame, or the default width by
// V's height, cascaded to `cascade_x` (points) or centred; clamped into V.
window::LogicalRect place_on_visible_area(const window::LogicalRect& visible, LogicalSize default_size,
                                          std::optional<WindowFrame> saved, std::optional<double> cascade_x);
// When no screen matched: pixels of a monitor (scale, origin, size) with the usable margins.
window::LogicalRect fallback_placement(double scale, window::PhysicalPosition origin, window::PhysicalSize size,
                                       LogicalSize default_size, std::optional<WindowFrame> saved,
                                       std::optional<window::PhysicalPosition> cascade);

// Step 2 of assembling a window: MORV_TRACE_KEYS (on unless unset, empty or "0") and, only with
// it, MORV_TRACE_IME_OFF; each announced on standard error.
struct TraceSwitches {
    bool key_trace = false;
    bool ime_disabled = false;
};
TraceSwitches read_trace_switches(std::FILE* err);

Result<NativeWindow> create_native_window(EditorApp& app, window::EventLoop& loop, std::optional<WindowFrame> frame,
                                          std::optional<window::PhysicalPosition> position,
                                          std::optional<std::uint64_t> session);
WindowId create_editor_window(EditorApp& app, window::EventLoop& loop, NativeWindow native,
                              std::vector<EditorTab> tabs, std::size_t active, std::optional<WindowFrame> frame);
Result<WindowId> open_new_window(EditorApp& app, window::EventLoop& loop, Document document,
                                 std::optional<WindowFrame> frame);
// The latency benchmark's one window, "Morv — GPU latency benchmark", over an empty document.
Result<WindowId> open_bench_window(EditorApp& app, window::EventLoop& loop);
void refresh_window(EditorApp& app, window::EventLoop& loop, WindowId id);
// Removes the window without questions: its tabs' spelling and staging let go, the surface and
// the X window closed; the loop goes on even without windows.
void remove_window(EditorApp& app, WindowId id);
void close_window(EditorApp& app, window::EventLoop& loop, WindowId id);
void bump_window_mru(EditorApp& app, WindowId id);
// At most one redraw request outstanding per window.
void request_window_redraw(EditorWindow& window);
// Follows the window's new inner size; `resize_window_surface` of the shell.
void resize_window_surface(EditorApp& app, window::EventLoop& loop, EditorWindow& window, std::uint32_t width,
                           std::uint32_t height);

}  // namespace morv
