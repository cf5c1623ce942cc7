// The application state, one per process, its windows and their tabs, and the operations of the
// shell over them. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/tab_id.hpp"
#include "app/shell/tab/editor_tab.hpp"
#include "app/shell/window/tab_strip.hpp"
#include "app/shell/actions/shell_action.hpp"
#include "app/shell/input/typed_text.hpp"
#include "app/commands/command.hpp"
#include "app/commands/enabled.hpp"
#include "app/shell/keys/key_map.hpp"
#include "app/preferences/preferences.hpp"
#include "app/shell/keys/key_trace.hpp"
#include "app/shell/pointer/pointer_state.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "app/ui/ui_action.hpp"
#include "app/recent.hpp"
#include "app/spell/service.hpp"
#include "app/shell/disk_stamp.hpp"
#include "app/shell/menu_bar.hpp"
#include "app/shell/native_dialogs.hpp"
#include "app/shell/app_event.hpp"
#include "app/shell/workers/input_clock.hpp"
#include "app/shell/command_line.hpp"
#include "app/surface.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "view/editor/editor_view.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/instance/instance.hpp"
#include "platform/menu/menu.hpp"
#include "platform/window/window.hpp"

namespace morv {

using window::Instant;
using window::WindowId;

struct EditorApp;

// What run_app runs on and reports to; tests replace the parts they watch.
struct AppEnvironment {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // The headless window layer with its fake monitors, and off-screen surfaces.
    bool headless = false;
    window::HeadlessOptions headless_options;
    gpu::OffscreenSurfaceOptions offscreen;
    // Validation and its messages; the window to present to is filled in by the first window.
    gpu::GpuOptions gpu_options;
    // The answers of the native dialogs on the headless back end.
    std::shared_ptr<dialogs::Script> dialog_script = std::make_shared<dialogs::Script>();
    // Test hooks: after the launch work, after every presented frame (its after-frame step
    // done), and at the end of every about-to-wait step.
    std::function<void(EditorApp&, window::EventLoop&)> on_launched;
    std::function<void(EditorApp&, window::EventLoop&, WindowId)> on_presented;
    std::function<void(EditorApp&, window::EventLoop&)> on_about_to_wait;
    // The system spell checker the spelling service talks to; unset, Enchant (none headless).
    std::function<std::unique_ptr<spell::Checker>()> spell_checker;
};

// A window frame in points, as a Hot Exit session stores it.
struct WindowFrame {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

struct EditorWindow {
    EditorWindow(window::Window os_window, WindowSurface gpu_surface, std::vector<EditorTab> tabs, std::size_t active)
        : window(std::move(os_window)), surface(std::move(gpu_surface)), tabs(std::move(tabs), active) {}

    window::Window window;
    WindowSurface surface;
    std::unique_ptr<NativeDialogs> dialogs;
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    TabStrip tabs;  // never empty; its `activate` is the only way to another active tab
    std::uint64_t session_id = 0;
    std::optional<WindowFrame> restored_frame;
    std::uint64_t activation_stamp = 0;
    bool focused = true;
    bool occluded = false;
    bool caret_visible = true;
    bool redraw_requested = false;
    bool ime_area_dirty = true;
    bool ime_disabled = false;
    // The key-latency trace, on while MORV_TRACE_KEYS says so.
    bool key_trace = false;
    bool bench_window = false;
    bool interactive = true;
    bool always_show_tabs = false;
    // Whether the interface shows the active tab's conflict banner.
    bool conflict_shown = false;
    // Saved paths waiting to enter the recent list after the event.
    std::vector<std::filesystem::path> pending_recent;
    Instant caret_blink_at{};
    PointerState pointer;
    // The reference chip the footnote preview card is shown for.
    std::optional<Rect> footnote_card_anchor;
    // When the interface's notice toast goes.
    std::optional<Instant> notice_expires_at;
    // The message of the last remote-cache clearing ("Could not clear the remote image cache").
    std::optional<std::string> cache_message;

    // Input: the held modifiers (modifier:: bits), the input method's last commit, whether it is
    // enabled and the caret area it was last sent.
    std::uint32_t modifiers = 0;
    CommitEcho commit_echo;
    bool ime_enabled = false;
    std::optional<window::LogicalRect> ime_area;
    // The drawn interface.
    std::unique_ptr<ui::Chrome> chrome;
    // Work an event leaves for the window-action step.
    ActionQueue actions;
    // A frame is owed (drawn at once after a key, else on the next redraw).
    bool needs_frame = false;
    std::unique_ptr<KeyTrace> trace;

    EditorTab& active() { return tabs.active(); }
    const EditorTab& active() const { return tabs.active(); }
};

// Where a dragged tab would land: a window and the insertion index in its tab list.
struct TabDrop {
    WindowId window;
    std::size_t index = 0;
    friend bool operator==(const TabDrop&, const TabDrop&) = default;
};
// A tab of `source` dragged over `target`'s strip, to be inserted at `index`.
struct TabDropIndicator {
    WindowId source, target;
    std::size_t index = 0;
    friend bool operator==(const TabDropIndicator&, const TabDropIndicator&) = default;
};

// What create_native_window makes.
struct NativeWindow {
    WindowSurface surface;
    window::Window window;
    std::uint64_t session_id = 0;
};

struct EditorApp {
    const AppEnvironment* env = nullptr;
    std::optional<LaunchMode> launch;  // taken by the first resumed event
    std::vector<std::string> pending_paths;
    std::optional<Preferences> preferences;
    std::optional<RecentDocuments> recent;  // none without an application-support folder
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    std::map<WindowId, EditorWindow> windows;
    std::vector<WindowId> window_order;
    std::shared_ptr<GpuContext> gpu;
    std::optional<dialogs::Dialogs> dialogs;  // the system's dialogs, opened with the first window
    AppProxy proxy;
    // The full application's menu bar and single-instance registration.
    std::optional<menu::MenuBar> menus;
    MenuState menu_state;
    std::optional<instance::Instance> instance;

    Instant start{};
    std::optional<Instant> report_start;  // the start-up report is on until it has printed
    std::optional<Error> run_error;
    std::uint64_t next_session_id = 1;
    bool passed = true;
    std::optional<WindowId> active_window;
    std::uint64_t activation_counter = 0;
    std::optional<TabDropIndicator> tab_drop_indicator;
    // The last-input cell the export threads yield through.
    std::shared_ptr<InputClock> input_clock;
    // The remote image cache as last reported (files, bytes), and its clearing in progress.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> remote_cache_status;
    bool remote_cache_clearing = false;
    std::unique_ptr<SpellService> spell;

    bool full_application() const { return preferences.has_value(); }
    EditorWindow* find(WindowId id) {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }
};

// ---- the loop's callbacks ----

void app_resumed(EditorApp& app, window::EventLoop& loop);
void app_user_event(EditorApp& app, window::EventLoop& loop, AppEvent event);
void app_window_event(EditorApp& app, window::EventLoop& loop, WindowId id, const window::WindowEvent& event);
void app_about_to_wait(EditorApp& app, window::EventLoop& loop);
void app_loop_exiting(EditorApp& app, window::EventLoop& loop);
// Stores the error as the run's error and leaves the loop.
void exit_event_loop(EditorApp& app, window::EventLoop& loop, Error error);

// ---- windows ----

inline constexpr double MIN_WINDOW_WIDTH = 480, MIN_WINDOW_HEIGHT = 360;
inline constexpr auto CARET_BLINK = std::chrono::milliseconds(530);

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
void refresh_window(EditorApp& app, window::EventLoop& loop, WindowId id);
void close_window(EditorApp& app, window::EventLoop& loop, WindowId id);
void bump_window_mru(EditorApp& app, WindowId id);
// At most one redraw request outstanding per window.
void request_window_redraw(EditorWindow& window);
// Follows the window's new inner size; `resize_window_surface` of the shell.
void resize_window_surface(EditorApp& app, window::EventLoop& loop, EditorWindow& window, std::uint32_t width,
                           std::uint32_t height);

// ---- closing and saving ----

// Whether a tab may close: clean, or its changes saved or given up. Asks with the window's
// dialogs after making the tab active and drawing it.
bool confirm_close_tab(EditorApp& app, window::EventLoop& loop, EditorWindow& window, std::size_t index);
// Saves the active tab to its path, or through Save As when untitled; false when it failed
// (the error shown) or the panel was cancelled.
bool save_active_tab(EditorWindow& window);
// Closes one tab; the only tab closes its window.
void close_tab(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t index);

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

// ---- documents ----

// Opens a document into a tab; a missing file becomes an empty document bound to the path when
// `allow_missing` is set. Errors read "Could not open {}: {}".
Result<void> open_path(EditorApp& app, window::EventLoop& loop, const std::string& path, bool allow_missing,
                       std::optional<WindowId> requested);
// Made absolute: the canonical path when the file exists, else against the working folder.
std::filesystem::path absolute_path(const std::filesystem::path& path);

// ---- keys and commands ----

// Who takes a key press: the drawn interface, the footnote return on Escape, then the key map's
// action. True when the window must be drawn now.
bool handle_key(EditorApp& app, EditorWindow& window, const window::KeyboardInput& key, Instant now);
// Ends pointer drags, dims the interface for typed text, and hands the action on.
void execute_key_command(EditorApp& app, EditorWindow& window, KeyAction action, Instant now);
// Bracket pairing, the way out past an atomic first or last block, and the dispatch mode of
// every edit of a key.
void handle_auto_pair(EditorApp& app, EditorWindow& window, KeyAction action, Instant now);
// The end of a field, white space and ! " ' ) , . : ; ? ] }.
bool is_pair_boundary(std::optional<char32_t> c);

enum class DispatchMode : std::uint8_t { Plain, Interactive };
// The one place an edit reaches a tab's engine; the view, the follow-up deadlines, the undo
// steps, the title and the frame follow it.
void apply_edit_command(EditorWindow& window, EditCommand edit, bool keep_visible, bool clear_goal, Instant now,
                        DispatchMode mode);
// Runs a command for the window, from a shortcut, the menu, the palette or a button.
void execute_command(EditorApp& app, EditorWindow& window, Command command, Instant now);
enum class ViewCommandResult : std::uint8_t { Interface = 0, View = 1, NotView = 2 };
ViewCommandResult execute_view_command(const Command& command, EditorView& view, ui::Chrome& chrome,
                                       const EditorEngine& engine, Instant now);
// The set-block-kind edit, toggling back to a paragraph when the caret's block already has
// the kind (a heading of that level, the list kind, a quote, a code block).
EditCommand block_kind_command(const Document& document, const Selection& selection, BlockType kind,
                               std::uint8_t extra);
// What decides enablement for the window's active tab.
CommandContext window_command_context(const EditorApp& app, const EditorWindow& window);

// The window-action step after a window event: the tab action, the preference changes and the
// application command the event left in the window.
void process_window_actions(EditorApp& app, window::EventLoop& loop, WindowId id);

// ---- interface actions ----

// Runs the interface's actions in order, then settles the active view and asks for one redraw.
void execute_ui_action(EditorApp& app, EditorWindow& window, ui::UiResponse response, Instant now);

// The settings window's cache status text: "{} file · {} B", kB below a million bytes, MB above.
struct CacheStatusText {
    std::optional<std::uint64_t> files, bytes;
    std::string text;
};
// True when the text changed.
bool format_cache_status(CacheStatusText& status, std::uint64_t files, std::uint64_t bytes);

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
// The pointer position in points, when known.
std::optional<std::pair<float, float>> pointer_point(const EditorWindow& window);

// ---- footnote navigation ----

// From a reference (its label and call point) to its note; false when the label has no note.
bool navigate_footnote(EditorWindow& window, std::string_view label, const TextPoint& call, Instant now);
// From a note back to the reference it was reached from, else the label's first reference.
bool footnote_target(EditorWindow& window, const FootnoteTarget& target, Instant now);
// Go to Footnote: the reference at the caret to its note, or the caret's note back.
void footnote_click(EditorWindow& window, Instant now);
void scroll_to_footnote(EditorWindow& window, const TextPoint& point, Instant now);
void push_footnote_return(std::vector<FootnoteReturn>& stack, const Document& document, const FootnoteTarget& target,
                          std::string label, const TextPoint& call);
// The note that holds a point, when it is in one.
std::optional<FootnoteTarget> note_of(const TextPoint& point);
// Shows, keeps or removes the preview card of the reference under the pointer.
void update_footnote_preview(EditorWindow& window, const std::optional<HitTarget>& hit);
// The card's text: the note's words joined by single spaces, at most 140 characters then "…",
// or "Empty footnote".
std::string footnote_preview_text(const FootnoteDef& note);

// ---- frames ----

struct FrameRecord {
    std::chrono::nanoseconds acquire{0};
    std::chrono::nanoseconds present{0};  // from the acquired texture to the end of presenting
    std::optional<Instant> presented_at;
    std::chrono::nanoseconds chrome_update{0};
    bool presented = false;
};

// Draws one frame of the window. An error (a lost device) ends the run; a frame that cannot be
// drawn leaves its text in the surface's last_error.
Result<FrameRecord> render_window_frame(EditorApp& app, window::EventLoop& loop, EditorWindow& window);
// The start-up report line, once, after the first presented frame.
void after_window_frame(EditorApp& app, window::EventLoop& loop, WindowId id);
// A frame drawn right after a key or text, then the after-frame handling; the input method's
// candidate window follows the caret.
void render_after_key(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window,
                      std::optional<window::Instant> key_at = std::nullopt);
// After every presented frame: the after-frame step, then the environment's hook.
void after_frame_handling(EditorApp& app, window::EventLoop& loop, WindowId id);
// The drawer's inset of the view for a canvas this wide: min(width − 16, 264) from 580 points
// up with the drawer open, else 0.
float drawer_inset(float canvas_width, bool drawer_open);

// The paper colour of the PaperLight theme, what a frame shows until the renderer draws the view.
inline constexpr std::uint8_t PAPER_LIGHT_PAPER[4] = {0xff, 0xff, 0xff, 0xff};

}  // namespace morv
