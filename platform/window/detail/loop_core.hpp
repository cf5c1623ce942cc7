// Inside the window layer: the loop's state shared by both back ends, the window records behind
// the Window handles, and the proxies' queue. Only this folder includes it.
#pragma once

#include <glib.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/window/window.hpp"

namespace morv::window {

// What a back end does for its windows and monitors.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool headless() const = 0;
    virtual Result<void> create_window(WindowState& window, const WindowAttributes& attributes) = 0;
    virtual void destroy_window(WindowState& window) = 0;
    virtual void set_title(WindowState& window) = 0;
    virtual void request_inner_size(WindowState& window, PhysicalSize size) = 0;
    virtual void set_outer_position(WindowState& window, PhysicalPosition position) = 0;
    virtual std::optional<Monitor> current_monitor(const WindowState& window) const = 0;
    virtual std::optional<XlibHandle> xlib_handle(const WindowState& window) const = 0;
    virtual std::vector<Monitor> monitors() const = 0;
    // Follows the window's ime_area.
    virtual void set_ime_cursor_area(WindowState& window) = 0;
    // Drops a composition the input method holds, committing nothing.
    virtual void reset_ime(WindowState& window) = 0;
    virtual void set_cursor(WindowState& window) = 0;
    virtual void begin_move_drag(WindowState& window) = 0;
    virtual void set_maximized(WindowState& window, bool on) = 0;
    virtual TitleBarAction title_bar_double_click_action() const = 0;
    virtual void set_minimized(WindowState& window, bool minimized) = 0;
    virtual void set_fullscreen(WindowState& window, bool fullscreen) = 0;
    virtual void focus(WindowState& window) = 0;
    virtual void* menu_slot(const WindowState& window) const = 0;
    // The drawing area's top-left corner on the screen, in physical pixels.
    virtual std::optional<PhysicalPosition> inner_position(const WindowState& window) const = 0;
    virtual std::optional<std::size_t> stacking_position(const WindowState& window) const = 0;
    virtual bool on_active_desktop(const WindowState& window) const = 0;
    virtual std::optional<PhysicalPosition> pointer_position() const = 0;
    // Whether the window system may hold events not dispatched yet. A back end that cannot tell
    // cheaply says yes, and the loop runs a pass to find out.
    virtual bool events_waiting() const { return true; }
};

struct WindowState {
    LoopCore* loop = nullptr;  // null once the loop is gone
    WindowId id;
    std::string title;
    PhysicalSize inner;
    double scale = 1;
    std::optional<PhysicalPosition> position;
    bool fullscreen = false;
    bool minimized = false;
    bool occluded = false;
    bool redraw_requested = false;
    bool exposed = false;  // the window system asked for the pixels again
    bool closed = false;
    std::optional<LogicalRect> ime_area;
    std::uint64_t ime_resets = 0;
    PointerShape cursor = PointerShape::Default;
    bool maximized = false;
    bool dark = false;  // the desktop's appearance as last reported
    void* native = nullptr;  // the back end's own record
};

struct ProxyCore {
    std::mutex mutex;
    std::deque<std::unique_ptr<UserEvent>> queue;
    bool closed = false;
    GMainContext* context = nullptr;  // referenced while this lives

    ~ProxyCore() {
        if (context)
            g_main_context_unref(context);
    }
};

struct LoopCore {
    std::unique_ptr<Backend> backend;
    GMainContext* context = nullptr;  // the default context for GTK, an own one when headless
    GSource* deadline = nullptr;      // WaitUntil's one-shot deadline
    std::vector<GSource*> signals;
    std::shared_ptr<ProxyCore> proxy;

    std::map<WindowId, std::shared_ptr<WindowState>> windows;  // ordered by creation
    std::uint64_t next_window = 1;
    std::deque<std::pair<WindowId, WindowEvent>> window_events;

    ControlFlow flow;
    bool exit_requested = false;
    bool running = false;
    bool ran = false;
    int depth = 0;
    std::uint64_t cycles = 0;
    std::uint64_t passes = 0;  // GLib context iterations, for measuring
    // The sleep ended on something its last pass dispatched: the next cycle need not run a pass
    // of its own unless the window system holds more.
    bool woke_with_work = false;

    bool virtual_clock = false;
    Instant virtual_now{};
    std::vector<Monitor> headless_monitors;
    std::uint64_t headless_move_drags = 0;
    TitleBarAction headless_title_bar_action = TitleBarAction::ToggleMaximize;
    std::optional<PhysicalPosition> headless_pointer;
    std::vector<WindowId> headless_stacking;  // front first; empty: no window manager
    bool headless_dark = false;               // the appearance new windows start with

    LoopCore();
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;
    ~LoopCore();

    // Sets up the context's deadline source, the signal sources and the proxy queue.
    void attach(GMainContext* own_context);
    Instant now() const { return virtual_clock ? virtual_now : Clock::now(); }

    // Called by the back ends' callbacks: queues an event for the handler.
    void queue(WindowId window, WindowEvent event) { window_events.emplace_back(window, std::move(event)); }
    WindowState* find(WindowId id);
    Window handle(const std::shared_ptr<WindowState>& state) const {
        Window w;
        w.state_ = state;
        return w;
    }
    Proxy make_proxy() const {
        Proxy p;
        p.core_ = proxy;
        return p;
    }

    void run(EventLoop& loop, EventHandler& handler);
    void run_nested(const std::function<bool()>& done);

private:
    bool iterate(bool may_block);
    void dispatch_ready();
    bool deliver_pending(EventLoop& loop, EventHandler& handler);
    void deliver_redraws(EventLoop& loop, EventHandler& handler);
    bool anything_pending();
    void sleep();
};

// Runs a GLib callback's body; a C++ exception must not cross into GLib or GTK, so one that
// escapes ends the program.
void guarded(const char* where, const std::function<void()>& body) noexcept;

std::unique_ptr<Backend> make_headless_backend(LoopCore& core);
Result<std::unique_ptr<Backend>> make_x11_backend(LoopCore& core);

}  // namespace morv::window
