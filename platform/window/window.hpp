// The window and event-loop layer: our own event loop over GLib on the main thread, windows,
// monitors, and proxies through which other threads post events to the loop. No GTK, GDK or
// X11 type appears here.
//
// Two back ends share this interface. The X11 one runs GTK 3: a GtkWindow per window holding a
// GtkDrawingArea whose own native X window carries the GPU surface. The headless one keeps
// windows in memory on fake monitors, with a virtual clock and injected window events, so that
// the shell can be tested without a display.
//
// The loop, one cycle at a time: whatever GLib has ready is dispatched without blocking; the
// window events those callbacks queued and the user events posted by proxies are delivered in
// arrival order; every window whose redraw was requested gets one RedrawRequested; the handler's
// about_to_wait sets the control flow; then the loop sleeps until an event, a proxy's wake-up or
// the WaitUntil deadline (one one-shot GSource, never a poll). Resumed is delivered once before
// the first cycle and loop_exiting once at the end.
//
// The handler is only ever called from the outermost level of the loop. While a nested loop runs
// (run_nested: dialogs, clipboard waits), window events and user events are held and delivered
// in order once it has returned, and no redraw is delivered, so nothing re-enters the handler in
// the middle of an operation.
//
// SIGTERM, SIGINT and SIGHUP end the loop as exit() does: loop_exiting is delivered and run()
// returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace morv::window {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// In points, origin at the top left of the screen, y downwards.
struct LogicalRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

struct Monitor {
    LogicalRect bounds;     // points
    LogicalRect work_area;  // points: the part that panels and docks leave free
    double scale = 1;       // physical pixels per point
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

struct WindowId {
    std::uint64_t value = 0;
    friend auto operator<=>(const WindowId&, const WindowId&) = default;
};

enum class WindowLevel : std::uint8_t { Normal, AlwaysOnTop };

struct WindowAttributes {
    std::string title = "Morv";
    double width = 800, height = 600;  // inner size in points
    double min_width = 0, min_height = 0;
    std::optional<LogicalRect> position;  // x and y in points; width and height unused
    WindowLevel level = WindowLevel::Normal;
};

// What a VK_KHR_xlib_surface is made from: the X display (a Display*), the window and its visual.
// The pointer shapes the editor shows.
enum class PointerShape : std::uint8_t { Default, Pointer, Text, ColumnResize, Grabbing };

// What a double click on the drawn title area does, as the desktop is set up.
enum class TitleBarAction : std::uint8_t { DoNothing, Minimize, ToggleMaximize };

struct XlibHandle {
    void* display = nullptr;
    unsigned long window = 0;
    unsigned long visual = 0;
};

// ---- window events ----

struct Resized {
    PhysicalSize size;  // the new inner size
};
struct ScaleFactorChanged {
    double scale = 1;
    PhysicalSize inner_size;
};
struct Moved {
    PhysicalPosition position;  // the new outer position
};
struct CloseRequested {};
struct Destroyed {};
struct Focused {
    bool gained = false;
};
struct Occluded {
    bool occluded = false;
};
struct RedrawRequested {};
// The desktop switched between a light and a dark appearance.
struct ThemeChanged {
    bool dark = false;
};
// A local file dropped on the window's drawing area: one event per file of the drop, in the
// drop's order. Only "file:" URIs of this machine become events; anything else dropped is ignored.
struct DroppedFile {
    std::filesystem::path path;
};

// ---- input events ----

// Held modifiers in the keyboard's own terms. AltGr (ISO_Level3_Shift) is none of them, so text
// typed with it stays text.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// A key pressed or released. Keys go through the window's input method first: a press the
// input method turned into text right away arrives once, with that text; a press it took into
// a composition arrives as Ime events instead.
struct KeyboardInput {
    bool pressed = true;
    bool repeat = false;     // auto-repeat of a held key
    bool synthetic = false;  // sent by another client rather than typed
    std::uint32_t keyval = 0;    // the X keysym, with the layout and Shift applied
    std::uint32_t scancode = 0;  // the evdev code of the physical key (X keycode − 8)
    Modifiers modifiers;         // held when the key went down, the key itself not counted
    std::string key_text;        // the keysym's own character, empty when it has none
    std::string text;            // the text the press produced, empty when none
};

struct ModifiersChanged {
    Modifiers modifiers;
};

// The input method: enabled with focus, a composition shown (empty text: it ended), text
// committed from a composition, disabled without focus.
struct Ime {
    enum class Kind : std::uint8_t { Enabled, Preedit, Commit, Disabled };
    Kind kind = Kind::Commit;
    std::string text;
    // Preedit only: the cursor of the composition as byte offsets into the text.
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
};

// Text the input method delivered outside any key press and composition (a virtual keyboard,
// a speech or character tool).
struct TextInput {
    std::string text;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// Pointer positions are physical pixels of the window's inner area.
struct CursorMoved {
    double x = 0, y = 0;
};
struct CursorLeft {};
struct MouseInput {
    MouseButton button = MouseButton::Left;
    bool pressed = true;
    Modifiers modifiers;
};
// Scroll steps in lines, positive x to the right and positive y downwards as the pointer
// device reports them.
struct MouseWheel {
    double dx = 0, dy = 0;
    bool precise = false;  // a touchpad's smooth scroll rather than wheel notches
};

using WindowEvent =
    std::variant<Resized, ScaleFactorChanged, Moved, CloseRequested, Destroyed, Focused, Occluded, RedrawRequested,
                 ThemeChanged, KeyboardInput, ModifiersChanged, Ime, TextInput, CursorMoved, CursorLeft, MouseInput,
                 MouseWheel, DroppedFile>;

// The local files a "text/uri-list" names, in its order: each line a URI (CR LF or LF ends a
// line, "#" starts a comment line). A "file:" URI without a host, or with "localhost", gives its
// percent-decoded path; every other URI, and anything that does not parse, is skipped.
std::vector<std::filesystem::path> dropped_file_paths(std::string_view uri_list);

// What proxies carry: the application derives its own event type from this.
struct UserEvent {
    virtual ~UserEvent() = default;
};

struct ControlFlow {
    enum class Kind : std::uint8_t { Wait, WaitUntil, Exit };
    Kind kind = Kind::Wait;
    Instant deadline{};  // WaitUntil only

    static ControlFlow wait() { return {}; }
    static ControlFlow wait_until(Instant at) { return {Kind::WaitUntil, at}; }
    static ControlFlow exit() { return {Kind::Exit, {}}; }
};

class EventLoop;
struct LoopCore;
struct WindowState;
struct ProxyCore;

class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void resumed(EventLoop& loop) = 0;
    virtual void user_event(EventLoop& loop, std::unique_ptr<UserEvent> event) = 0;
    virtual void window_event(EventLoop& loop, WindowId window, const WindowEvent& event) = 0;
    virtual void about_to_wait(EventLoop& loop) = 0;
    virtual void loop_exiting(EventLoop& loop) = 0;
};

// A shared handle of one window (copies share it). Main thread only. Once the window is closed,
// or its loop is gone, every operation does nothing and the queries answer what was last known.
class Window {
public:
    Window() = default;
    explicit operator bool() const { return state_ != nullptr; }

    WindowId id() const;
    // At most one RedrawRequested per cycle, however often this is called; none for a closed
    // window.
    void request_redraw();
    void set_title(std::string_view title);
    std::string title() const;
    PhysicalSize inner_size() const;
    // Asks for a new inner size; a Resized event follows when the window system grants it.
    void request_inner_size(PhysicalSize size);
    double scale_factor() const;
    std::optional<PhysicalPosition> outer_position() const;
    void set_outer_position(PhysicalPosition position);
    // The inner area's top-left corner on the screen in physical pixels (below a title bar the
    // window manager draws).
    std::optional<PhysicalPosition> inner_position() const;
    // The window's place in the window manager's stacking order, front 0; none without a window
    // manager that publishes one.
    std::optional<std::size_t> stacking_position() const;
    // Whether the window is on the desktop shown now (or on all of them); true when unknown.
    bool on_active_desktop() const;
    std::optional<Monitor> current_monitor() const;
    bool fullscreen() const;
    bool occluded() const;
    // The X11 back end only.
    std::optional<XlibHandle> xlib_handle() const;
    // Minimised (iconified) as the window manager last said; the headless back end keeps what
    // was asked.
    bool minimized() const;
    // Whether the window system asked for the window's pixels again (an expose: they were
    // covered or lost) since the last call, which clears it; the next frame must send them all.
    bool take_exposed();
    // Whether the desktop asks for a dark appearance (GTK's dark-theme preference or a dark
    // theme, GTK_THEME included), as last reported; a change arrives as ThemeChanged.
    bool dark_appearance() const;
    // Requests to the window manager; the state follows when it grants them.
    void set_minimized(bool minimized);
    void set_fullscreen(bool fullscreen);
    // Raises the window and gives it the keyboard focus.
    void focus();
    // The toolkit container above the drawing area that takes a menu bar (a GtkBox); null on the
    // headless back end. Only the menu layer uses it.
    void* menu_slot() const;
    // Called just before a frame is presented; an ordering hint only.
    void pre_present_notify();
    // Where the input method's candidate window should appear: the caret's rectangle in points
    // of the inner area.
    void set_ime_cursor_area(LogicalRect area);
    // The last area given, for tests of the headless back end.
    std::optional<LogicalRect> ime_cursor_area() const;
    // Drops a composition the input method holds without committing it, so that text typed for
    // one document is never delivered into another; counted for tests of the headless back end.
    void reset_ime();
    std::uint64_t ime_resets() const;
    // The pointer's shape over the window; sent only when it changes.
    void set_cursor(PointerShape shape);
    PointerShape cursor() const;
    // Hands the pointer to the window manager to move the window, from the press that is being
    // handled (no-op without a window manager or a press).
    void begin_move_drag();
    bool maximized() const;
    void set_maximized(bool on);
    // The desktop's setting for a double click on a title bar, read each time.
    TitleBarAction title_bar_double_click_action() const;
    // Destroys the window; later events name an id that no longer exists.
    void close();
    bool closed() const;

private:
    friend struct LoopCore;
    std::shared_ptr<WindowState> state_;
};

// Posts events to the loop from any thread and wakes it. Events of one sender arrive in the
// order it posted them.
class Proxy {
public:
    Proxy() = default;
    explicit operator bool() const { return core_ != nullptr; }
    // Null when the event was queued; the event itself when the loop has ended (or never ran).
    [[nodiscard]] std::unique_ptr<UserEvent> post(std::unique_ptr<UserEvent> event) const;

private:
    friend struct LoopCore;
    std::shared_ptr<ProxyCore> core_;
};

struct HeadlessOptions {
    // The first is the primary monitor. Empty: one 1280 × 800 monitor at scale 1.
    std::vector<Monitor> monitors;
    // Deadlines pass at once when nothing else is pending: sleeping advances the clock to them.
    // Off, the loop sleeps on the real clock as the X11 back end does.
    bool virtual_clock = true;
    // The desktop's appearance new windows report; an injected ThemeChanged changes a window's.
    bool dark_appearance = false;
};

// Sets the variables the window system's libraries read from the environment at start-up,
// never over the user's own. open_x11 sets them too, but a program that starts a thread before
// it calls this first: changing the environment while another thread reads it (the GPU driver
// does, as it loads) is undefined and crashes now and then.
void prepare_x11_environment();

class EventLoop {
public:
    // The X11 back end over GTK 3: XInitThreads first, then GTK on X11 only. Fails with
    // "cannot open display {name}" ("(none)" when DISPLAY is unset or empty). Only one loop of
    // either kind exists at a time ("an event loop exists already"); creating one off the main
    // thread is a fatal error.
    static Result<EventLoop> open_x11();
    static Result<EventLoop> open_headless(HeadlessOptions options = {});

    EventLoop(EventLoop&&) noexcept;
    EventLoop& operator=(EventLoop&&) noexcept;
    ~EventLoop();

    bool headless() const;
    // Runs until exit(), a signal or the Exit control flow; returns after loop_exiting. Once.
    void run(EventHandler& handler);
    void set_control_flow(ControlFlow flow);
    ControlFlow control_flow() const;
    void exit();
    bool exiting() const;
    // The virtual clock in a headless loop that has one, else the steady clock.
    Instant now() const;

    Proxy proxy() const;
    Result<Window> create_window(const WindowAttributes& attributes);
    std::vector<Monitor> available_monitors() const;
    std::optional<Monitor> primary_monitor() const;
    // The pointer on the screen in physical pixels; none when no pointer is known.
    std::optional<PhysicalPosition> pointer_position() const;

    // Runs the loop without delivering anything to the handler until `done` answers true (asked
    // after every wake-up) or the loop is asked to exit.
    void run_nested(const std::function<bool()>& done);
    int modal_depth() const;

    // Completed cycles of the loop: a loop that sleeps without cause does not count up.
    std::uint64_t cycles() const;
    // Passes over the window system's and GLib's sources so far (each checks the X queue).
    std::uint64_t passes() const;

    // ---- headless only (fatal on the X11 back end) ----
    // Queues a window event as if the window system had sent it; resizes, moves, scale changes,
    // focus, occlusion and appearance changes also update what the window reports.
    void inject(WindowId window, WindowEvent event);
    void advance_clock(Clock::duration by);
    void set_monitors(std::vector<Monitor> monitors);
    // What the fake desktop answers for a title-bar double click, and how many window moves
    // were handed to it.
    void set_title_bar_action(TitleBarAction action);
    std::uint64_t move_drags() const;
    // Where the fake pointer is, and the fake window manager's stacking order, front first
    // (empty: no window manager).
    void set_pointer_position(std::optional<PhysicalPosition> position);
    void set_stacking_order(std::vector<WindowId> front_to_back);

private:
    EventLoop() = default;
    std::unique_ptr<LoopCore> core_;
};

}  // namespace morv::window
