// The native window of a new EditorWindow: its session id, its size and place on the monitors,
// the window itself, and its GPU surface over the process's shared GPU context.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/window/gpu_ahead.hpp"
#include "app/shell/launch_trace.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

constexpr std::uint64_t LARGEST_ID = std::numeric_limits<std::uint64_t>::max();
constexpr double CASCADE_STEP = 28;  // points

// The sum is taken in 64 bits and then clamped, so a coordinate near the 32-bit limit cannot
// overflow: 2147483640 plus 28 gives 2147483647.
std::int32_t saturating_add(std::int32_t a, long long b) {
    long long sum = static_cast<long long>(a) + b;
    return static_cast<std::int32_t>(std::clamp<long long>(sum, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

// The low bound wins when high lies below it, a case std::clamp leaves undefined.
double clamp_between(double value, double low, double high) { return std::max(low, std::min(value, high)); }

// A scale factor that divides safely: NaN, infinite, zero and negative ones count as 1.
double sane_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

}  // namespace

Result<std::uint64_t> EditorApp::take_session_id(std::optional<std::uint64_t> given) {
    // A fresh id never names a staging folder left in the session folder by an earlier run.
    for (;;) {
        // Each fresh try moves next_session_id_ on, so the loop ends at a free id or at the
        // exhausted error. A given id is returned without looking for staged images, since another
        // try would only yield the same id.
        auto id = take_window_session_id(next_session_id_, given);
        if (!id || given || !staged_images_exist(*this, *id))
            return id;
    }
}

// Keeps counter above each id it returns, so a fresh id cannot repeat a restored one. With counter
// at 3, a given 7 returns 7 and leaves 8; with counter at 20 it stays 20.
Result<std::uint64_t> take_window_session_id(std::uint64_t& counter, std::optional<std::uint64_t> given) {
    if (given) {
        // The largest id is refused because adding 1 to it would wrap to 0 and leave the counter
        // below an id in use.
        if (*given == LARGEST_ID)
            return fail("Invalid Hot Exit window id");
        counter = std::max(counter, *given + 1);
        return *given;
    }
    if (counter == LARGEST_ID)
        return fail("Hot Exit session ids exhausted");
    return counter++;
}

// The height is 90 percent of the monitor or 64 points less than it, whichever is smaller; the two
// meet at 640 points. A monitor of 1280 by 800 gives min(720, 736) = 720 high and min(1200, 1040)
// = 1040 wide. The lower limits can exceed a tiny monitor, so the placement functions fit the size
// again.
LogicalSize default_window_size(double monitor_width, double monitor_height) {
    double height = std::min(0.9 * monitor_height, monitor_height - 64);
    height = std::min(std::max(height, 360.0), 1400.0);
    double width = std::min(std::max(monitor_width - 80, 480.0), 1040.0);
    return {width, height};
}

// Picks the screen nearest to the frame's top-left corner and compares overlap only between equal
// distances. A frame at x 1900, 800 wide, over screens spanning 0 to 1920 and 1920 to 3840 goes to
// the first, though most of it lies on the second. Without screens there is no index.
std::optional<std::size_t> screen_for_frame(const WindowFrame& frame, std::span<const window::LogicalRect> screens) {
    std::optional<std::size_t> best;
    double best_distance = 0, best_overlap = 0;
    double fx = frame.x, fy = frame.y, fw = frame.width, fh = frame.height;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto& s = screens[i];
        // The distance is zero when the corner lies on the screen or its edge, and stays squared
        // because it is only compared.
        double dx = std::max({s.x - fx, fx - (s.x + s.width), 0.0});
        double dy = std::max({s.y - fy, fy - (s.y + s.height), 0.0});
        double distance = dx * dx + dy * dy;
        double overlap_w = std::max(0.0, std::min(fx + fw, s.x + s.width) - std::max(fx, s.x));
        double overlap_h = std::max(0.0, std::min(fy + fh, s.y + s.height) - std::max(fy, s.y));
        double overlap = overlap_w * overlap_h;
        // A corner at x 1920 touches both screens of that example at distance 0, so the larger
        // overlap picks the second. A full tie keeps the earlier screen.
        if (!best || distance < best_distance || (distance == best_distance && overlap > best_overlap)) {
            best = i;
            best_distance = distance;
            best_overlap = overlap;
        }
    }
    return best;
}

// Works in points within the visible area v. A new window takes the full height of v, so only x
// can cascade and only the default width counts; a saved frame keeps its place and size as far as
// they fit.
window::LogicalRect place_on_visible_area(const window::LogicalRect& v, LogicalSize default_size,
                                          std::optional<WindowFrame> saved, std::optional<double> cascade_x) {
    window::LogicalRect r;
    if (saved) {
        r = {double(saved->x), double(saved->y), double(saved->width), double(saved->height)};
    } else {
        r.width = std::min(default_size.width, v.width);
        r.height = v.height;
        r.y = v.y;
        r.x = cascade_x ? *cascade_x : v.x + (v.width - r.width) / 2;
    }
    // The size is settled first because the position limits depend on it. On an area 1920 wide
    // starting at 0, a width of 1040 allows x up to 880, so a cascade to 900 is pulled back to
    // 880.
    r.width = clamp_between(r.width, std::min(v.width, MIN_WINDOW_WIDTH), std::max(v.width, 1.0));
    r.height = clamp_between(r.height, std::min(v.height, MIN_WINDOW_HEIGHT), std::max(v.height, 1.0));
    r.x = clamp_between(r.x, v.x, v.x + v.width - r.width);
    r.y = clamp_between(r.y, v.y, v.y + v.height - r.height);
    return r;
}

// Works in physical pixels, the unit of origin, size and cascade, and converts to points only in
// the return.
window::LogicalRect fallback_placement(double scale, window::PhysicalPosition origin, window::PhysicalSize size,
                                       LogicalSize default_size, std::optional<WindowFrame> saved,
                                       std::optional<window::PhysicalPosition> cascade) {
    double s = sane_scale(scale);
    double w = saved ? std::round(saved->width * s) : default_size.width * s;
    double h = saved ? std::round(saved->height * s) : default_size.height * s;
    double x, y;
    if (saved) {
        x = std::round(saved->x * s);
        y = std::round(saved->y * s);
    } else if (cascade) {
        x = cascade->x;
        y = cascade->y;
    } else {
        x = origin.x + (w > size.width ? 0 : (size.width - w) / 2);
        y = origin.y + (h > size.height ? 0 : (size.height - h) / 2);
    }
    // Margins of 12 points left and right, 28 at the top and 64 at the bottom.
    double start_x = origin.x + std::min(12 * s, std::max(0.0, double(size.width) - 1));
    double start_y = origin.y + std::min(28 * s, std::max(0.0, double(size.height) - 1));
    // The margins add up to 24 points across and 92 down. At scale 1 a monitor of 1280 by 800
    // leaves 1256 by 708, so a default height of 720 is cut to 708 and y moves from 40 to 28.
    double usable_w = std::max(1.0, double(size.width) - 24 * s);
    double usable_h = std::max(1.0, double(size.height) - 92 * s);
    w = clamp_between(w, std::min(usable_w, MIN_WINDOW_WIDTH * s), usable_w);
    h = clamp_between(h, std::min(usable_h, MIN_WINDOW_HEIGHT * s), usable_h);
    x = clamp_between(x, start_x, start_x + usable_w - w);
    y = clamp_between(y, start_y, start_y + usable_h - h);
    return {x / s, y / s, w / s, h / s};
}

namespace {

// The window's GPU surface: over the shared context when there is one, else over a new device
// that can present to this window.
Result<WindowSurface> make_surface(EditorApp& app, const window::Window& window,
                                   std::shared_ptr<GpuContext>& made) {
    const auto& env = *app.env;
    auto handle = window.xlib_handle();
    auto target = [&]() -> std::optional<gpu::XlibTarget> {
        if (!handle)
            return std::nullopt;
        return gpu::XlibTarget{handle->display, handle->window, handle->visual};
    }();
    if (!env.headless && !target)
        return fail("the window has no X11 window to draw into");
    std::shared_ptr<GpuContext> context = app.gpu;
    // The context made ahead serves when it can present to this window; else a device of the
    // window's own opens as without one.
    std::optional<gpu::GpuSurface> ahead_surface;
    std::shared_ptr<GpuAhead> ahead;
    if (!context && target && app.gpu_ahead) {
        // Taken out of the app, so the context made ahead is tried for one window only. The local
        // pointer must last beyond this block, because the renderer is asked for later, once the
        // format is known.
        ahead = std::exchange(app.gpu_ahead, nullptr);
        trace_launch("window waits for the GPU made ahead");
        std::shared_ptr<GpuContext> ready = ahead->take();
        trace_launch("GPU made ahead taken");
        if (ready)
            if (auto surface = gpu::GpuSurface::create(ready->device, *target)) {
                ahead_surface.emplace(std::move(*surface));
                context = std::move(ready);
                // Tells the caller that this context is new and can be shared; made stays null
                // when app.gpu served.
                made = context;
            }
    }
    if (!context) {
        auto options = env.gpu_options;
        options.present_to = target;
        auto device = gpu::GpuDevice::open(options);
        if (!device)
            return std::unexpected(device.error());
        context = std::make_shared<GpuContext>(std::move(*device));
        made = context;
    }
    const bool over_ahead = ahead_surface.has_value();
    auto surface = ahead_surface ? Result<gpu::GpuSurface>(std::move(*ahead_surface))
                   : target      ? gpu::GpuSurface::create(context->device, *target)
                                 : gpu::GpuSurface::create_offscreen(context->device, env.offscreen);
    if (!surface)
        return std::unexpected(surface.error());
    auto caps = surface->capabilities();
    if (!caps)
        return std::unexpected(caps.error());
    auto format = choose_surface_format(caps->formats);
    if (!format)
        return fail("GPU does not support this window surface");
    WindowSurface result{std::move(*surface), context, {}, std::nullopt, choose_present_mode(caps->present_modes), 0, 0, false, nullptr};
    auto size = window.inner_size();
    result.config = initial_surface_config(*format, result.present_mode, size.width, size.height);
    result.width = size.width;
    result.height = size.height;
    auto pipeline = pipeline_for(*context, *format);
    if (!pipeline)
        return std::unexpected(pipeline.error());
    // The renderer made ahead has drawn once already; any other is made now.
    if (over_ahead)
        result.renderer = ahead->take_renderer(*format);
    // The renderer is empty here without a context made ahead, after a failed warm-up, or when
    // this window's format differs from the one compiled ahead.
    if (!result.renderer) {
        auto renderer = GpuRenderer::with_pipeline(context->device, std::move(*pipeline));
        if (!renderer)
            return std::unexpected(renderer.error());
        result.renderer = std::make_shared<GpuRenderer>(std::move(*renderer));
    }
    trace_launch("window surface and renderer made");
    // A surface with a zero side is flagged and left unconfigured, and creating the window still
    // succeeds.
    if (size.width == 0 || size.height == 0) {
        result.unconfigured = true;
    } else if (auto ok = configure_surface(result); !ok) {
        return std::unexpected(ok.error());
    }
    trace_launch("swapchain configured");
    return result;
}

}  // namespace

Result<NativeWindow> create_native_window(EditorApp& app, window::EventLoop& loop, std::optional<WindowFrame> frame,
                                          std::optional<window::PhysicalPosition> position,
                                          std::optional<std::uint64_t> session) {
    // Taken before the window is created, so a refused id leaves no window behind. A fresh id is
    // not given back when a later step fails.
    auto session_id = app.take_session_id(session);
    if (!session_id)
        return std::unexpected(session_id.error());

    const EditorWindow* reference = app.active_window() ? app.find(*app.active_window()) : nullptr;
    window::WindowAttributes attributes;
    attributes.title = "Morv";
    attributes.min_width = MIN_WINDOW_WIDTH;
    attributes.min_height = MIN_WINDOW_HEIGHT;

    std::optional<window::Monitor> monitor;
    if (reference)
        monitor = reference->window.current_monitor();
    if (!monitor)
        monitor = loop.primary_monitor();
    if (!monitor)
        monitor = window::Monitor{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1};
    std::optional<window::PhysicalPosition> cascade;
    if (reference)
        if (auto at = reference->window.outer_position()) {
            // The step becomes pixels at the reference window's own scale, 56 at scale 2, to match
            // the position it is added to.
            long long step = std::llround(CASCADE_STEP * sane_scale(reference->window.scale_factor()));
            cascade = window::PhysicalPosition{saturating_add(at->x, step), saturating_add(at->y, step)};
        }
    if (frame) {
        auto monitors = loop.available_monitors();
        std::vector<window::LogicalRect> screens;
        for (auto& m : monitors)
            screens.push_back(m.bounds);
        // The screens follow the order of monitors, so the index fits both. With no monitors
        // listed, the choice made above stands.
        if (auto index = screen_for_frame(*frame, screens))
            monitor = monitors[*index];
    }
    double scale = sane_scale(monitor->scale);
    auto default_size = default_window_size(monitor->bounds.width, monitor->bounds.height);
    // The monitor's work area is its visible area; a monitor without one falls back to margins.
    const auto& visible = monitor->work_area;
    window::LogicalRect placed;
    if (visible.width > 0 && visible.height > 0) {
        std::optional<double> cascade_x;
        if (cascade)
            cascade_x = cascade->x / scale;
        placed = place_on_visible_area(visible, default_size, frame, cascade_x);
    } else {
        window::PhysicalPosition origin{static_cast<std::int32_t>(std::lround(monitor->bounds.x * scale)),
                                        static_cast<std::int32_t>(std::lround(monitor->bounds.y * scale))};
        window::PhysicalSize size{static_cast<std::uint32_t>(std::lround(monitor->bounds.width * scale)),
                                  static_cast<std::uint32_t>(std::lround(monitor->bounds.height * scale))};
        placed = fallback_placement(scale, origin, size, default_size, frame, cascade);
    }
    attributes.width = placed.width;
    attributes.height = placed.height;
    attributes.position = placed;

    trace_launch("window placed");
    auto os_window = loop.create_window(attributes);
    if (!os_window)
        return std::unexpected(os_window.error());
    trace_launch("native window made");
    // The server-side title bar needs no toolbar; an explicit position still wins.
    if (position)
        os_window->set_outer_position(*position);

    std::shared_ptr<GpuContext> made;
    auto surface = make_surface(app, *os_window, made);
    if (!surface) {
        // The caller receives only the error and would have no handle to close the window with.
        os_window->close();
        return std::unexpected(surface.error());
    }
    // The context is shared only once the whole surface has been made; after a failure app.gpu
    // stays as it was.
    if (made)
        app.gpu = std::move(made);
    return NativeWindow{std::move(*surface), *os_window, *session_id};
}

}  // namespace morv
