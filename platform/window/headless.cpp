// The headless back end: windows in memory on fake monitors. What the window system would
// answer later (a granted size, a move) arrives as the same events the X11 back end sends.
#include <cmath>

#include "platform/window/detail/loop_core.hpp"

namespace morv::window {

namespace {

// Rounds to the nearest pixel and keeps the result between 1 and 1000000000, so a window side is
// never zero: 0.3 points at scale 1 round to 0 and become 1, while 500 points at scale 2 give
// 1000.
std::uint32_t to_pixels(double points, double scale) {
    double px = std::round(points * scale);
    // Written as a negated comparison so that NaN, which fails px >= 1, also becomes 1 instead of
    // reaching the cast.
    if (!(px >= 1))
        return 1;
    // Converting a double outside the range of std::uint32_t is undefined behaviour, so huge and
    // infinite values stop here.
    if (px > 1e9)
        return 1000000000u;
    return static_cast<std::uint32_t>(px);
}

// The left and top edges are inside, the right and bottom edges outside. Of two monitors that meet
// at x = 1000, that column belongs to the right one alone.
bool contains(const LogicalRect& r, double x, double y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(LoopCore& core) : core_(core) {}

    bool headless() const override { return true; }

    Result<void> create_window(WindowState& window, const WindowAttributes& attributes) override {
        const Monitor* monitor = nullptr;
        if (attributes.position)
            monitor = monitor_at(attributes.position->x, attributes.position->y);
        // A window with no position, or with one outside all monitors, takes the scale of the
        // first monitor.
        if (!monitor && !core_.headless_monitors.empty())
            monitor = &core_.headless_monitors.front();
        // The scale multiplies sizes here and divides positions in current_monitor(), so zero,
        // negative, infinite and NaN scales are replaced by 1.
        double scale = monitor && monitor->scale > 0 && std::isfinite(monitor->scale) ? monitor->scale : 1.0;
        window.scale = scale;
        window.dark = core_.headless_dark;
        window.inner = {to_pixels(attributes.width, scale), to_pixels(attributes.height, scale)};
        if (attributes.position)
            window.position = PhysicalPosition{static_cast<std::int32_t>(std::lround(attributes.position->x * scale)),
                                               static_cast<std::int32_t>(std::lround(attributes.position->y * scale))};
        else
            window.position = PhysicalPosition{0, 0};
        return {};
    }

    void destroy_window(WindowState&) override {}
    void set_title(WindowState&) override {}

    // The new size is stored before the event is queued: inner_size() answers with it at once,
    // while the handler hears of it at a later delivery.
    void request_inner_size(WindowState& window, PhysicalSize size) override {
        window.inner = size;
        core_.queue(window.id, Resized{size});
    }

    void set_outer_position(WindowState& window, PhysicalPosition position) override {
        window.position = position;
        core_.queue(window.id, Moved{position});
    }

    std::optional<Monitor> current_monitor(const WindowState& window) const override {
        if (core_.headless_monitors.empty())
            return std::nullopt;
        // The position is in physical pixels but monitor bounds are in points, hence the division:
        // x = 2200 at scale 2 is looked up as 1100.
        if (window.position) {
            double s = window.scale > 0 ? window.scale : 1.0;
            if (auto* m = monitor_at(window.position->x / s, window.position->y / s))
                return *m;
        }
        return core_.headless_monitors.front();
    }

    std::optional<XlibHandle> xlib_handle(const WindowState&) const override { return std::nullopt; }

    // Granted at once; a minimised window is hidden, as the X11 back end reports it.
    void set_minimized(WindowState& window, bool minimized) override {
        // Asking for the state the window already has queues no second Occluded event.
        if (window.minimized == minimized)
            return;
        window.minimized = minimized;
        window.occluded = minimized;
        core_.queue(window.id, Occluded{minimized});
    }
    void set_fullscreen(WindowState& window, bool fullscreen) override { window.fullscreen = fullscreen; }
    void focus(WindowState& window) override { core_.queue(window.id, Focused{true}); }
    void* menu_slot(const WindowState&) const override { return nullptr; }

    // No decorations: the inner area starts at the window's position.
    std::optional<PhysicalPosition> inner_position(const WindowState& window) const override { return window.position; }

    // The index in the front-to-back list, so 0 is the frontmost window. A window the list does
    // not name has no position.
    std::optional<std::size_t> stacking_position(const WindowState& window) const override {
        const auto& order = core_.headless_stacking;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == window.id)
                return i;
        return std::nullopt;
    }

    bool on_active_desktop(const WindowState&) const override { return true; }
    std::optional<PhysicalPosition> pointer_position() const override { return core_.headless_pointer; }
    std::vector<Monitor> monitors() const override { return core_.headless_monitors; }
    void set_ime_cursor_area(WindowState&) override {}
    void reset_ime(WindowState&) override {}
    void set_cursor(WindowState&) override {}
    void begin_move_drag(WindowState&) override { ++core_.headless_move_drags; }
    void set_maximized(WindowState& window, bool on) override { window.maximized = on; }
    TitleBarAction title_bar_double_click_action() const override { return core_.headless_title_bar_action; }

private:
    // The first match wins if monitors overlap. The result points into headless_monitors and
    // dangles once that list is replaced, so callers use or copy it at once.
    const Monitor* monitor_at(double x, double y) const {
        for (auto& m : core_.headless_monitors)
            if (contains(m.bounds, x, y))
                return &m;
        return nullptr;
    }

    LoopCore& core_;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(LoopCore& core) { return std::make_unique<HeadlessBackend>(core); }

}  // namespace morv::window
