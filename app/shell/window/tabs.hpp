// Tabs of a window: the list the interface shows, titles, switching, reordering, appending,
// removing, and tabs dragged between windows.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- tabs and titles ----

// The last component of the path when it is a file name (ill-formed UTF-8 replaced), else
// "Untitled".
std::string display_name_for_path(const std::optional<std::filesystem::path>& path);
// "Morv — {}{}": the name and, when dirty, " ●".
std::string window_title(std::string_view name, bool dirty);
// The OS title: the window title, followed by " — " and a status message that has not expired.
std::string window_title_with_status(std::string_view name, bool dirty, const std::optional<EditorTab::Status>& status,
                                     Instant now);
void sync_window_title(EditorWindow& window, Instant now);
void sync_window_title(EditorWindow& window);

// One entry of the tab list the interface shows.
struct TabItem {
    std::string name;
    bool dirty = false;
    bool active = false;
    friend bool operator==(const TabItem&, const TabItem&) = default;
};
std::vector<TabItem> tab_items(const std::vector<EditorTab>& tabs, std::size_t active);

// Tab mechanics of one window. Stale indices are ignored; a window never holds no tab.
void switch_tab(EditorWindow& window, std::size_t index, Instant now);
void reorder_tabs(EditorWindow& window, std::size_t from, std::size_t to);
void append_tab(EditorWindow& window, EditorTab tab, Instant now);
// Needs at least two tabs; none otherwise. A removed active tab takes its interface state along.
std::optional<EditorTab> remove_tab(EditorWindow& window, std::size_t index, Instant now);
// Every tab of a window that is going away, the active one with its interface state; the
// window must be dropped afterwards.
std::vector<EditorTab> release_tabs(EditorWindow& window, Instant now);
// Cancels a composition the input method left open in the active tab
// and, in an interactive window with the input method on, makes the input method drop it, so
// nothing it holds is committed later into another tab; one redraw is requested.
void end_ime_composition(EditorWindow& window, Instant now);
// What every change of the active tab ends with: the title, the caret shown, the input method's
// area renewed and a redraw.
void show_active(EditorWindow& window, Instant now);
// Moves a tab of a window with two or more tabs into a window of its own; an error when the
// new window cannot be made (the tab stays).
Result<void> detach_tab_to_new_window(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t index,
                                      std::optional<window::PhysicalPosition> position);
// Moves a tab into another window at `insert`; a window left without tabs is dissolved.
void merge_tab(EditorApp& app, window::EventLoop& loop, WindowId source, std::size_t index, WindowId target,
               std::size_t insert);

// Window order. What the window system tells of one window: its place in the stacking order
// (front 0; none without a window manager), and whether it is minimised or on another desktop.
struct WindowFacts {
    WindowId id;
    std::optional<std::size_t> stack_position;
    std::uint64_t activation_stamp = 0;
    bool iconified = false;
    bool on_active_desktop = true;
};
// Front to back: by stacking position (absent last), then the newest activation first; the
// creation order, newest first, breaks remaining ties.
std::vector<WindowId> front_to_back(std::span<const WindowFacts> windows_in_creation_order);
// The last window of the creation order, other than `closing`, that is neither minimised nor on
// another desktop.
std::optional<WindowId> next_window_on_active_space(std::span<const WindowFacts> windows_in_creation_order,
                                                    WindowId closing);
// What the window system says of every window, in creation order.
std::vector<WindowFacts> window_facts(const EditorApp& app);
std::vector<WindowId> ordered_windows(const EditorApp& app);

// ---- tabs dragged between windows ----

// The window's tab strip as its top bar draws it.
ui::HeaderGeometry window_tab_strip(const EditorWindow& window);
// The first window of `front_to_back`, other than the source, that shows its tab strip, is
// visible on this desktop and has the pointer (screen pixels) within its width and 56 points
// below its inner top; with the index where a dropped tab would go.
std::optional<TabDrop> tab_drop_target(EditorApp& app, std::span<const WindowId> front_to_back, WindowId source,
                                       window::PhysicalPosition pointer);
// tab_drop_target at the pointer, over the windows front to back.
std::optional<TabDrop> window_under_mouse(EditorApp& app, window::EventLoop& loop, WindowId source);
// Moves the drop marker: off the window that showed it, onto the new target when its strip is
// shown; each changed window is redrawn.
void set_tab_drop_indicator(EditorApp& app, std::optional<TabDropIndicator> indicator);
// Clears the marker when the window is the drag's source or target.
void clear_tab_drop_indicator_of(EditorApp& app, WindowId id);

}  // namespace morv
