// The X11 back end over GTK 3: a GtkWindow holding a vertical box (the menu bar's slot) over a
// GtkDrawingArea whose own native X window carries the GPU surface. GTK never paints that area:
// it is app-paintable and not double-buffered, and its "draw" only asks for a redraw.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/check.hpp"
#include "platform/window/detail/appearance.hpp"
#include "platform/window/detail/gtk_record.hpp"

namespace morv::window {

namespace {

// Reads state.native without a check, so a caller must first have made sure that it is not null.
GtkRecord& record(const WindowState& state) { return *static_cast<GtkRecord*>(state.native); }

// GTK measures in points and the window state in device pixels. The product is taken in long long
// so a large length cannot overflow int, and a negative one becomes 0: 800 points at scale 2 give
// 1600, -1 gives 0.
std::uint32_t to_pixels(int points, int scale) {
    long long px = static_cast<long long>(points) * scale;
    return px < 0 ? 0u : static_cast<std::uint32_t>(px);
}

void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
    guarded("size-allocate", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        if (!r->state)
            return;
        int scale = gtk_widget_get_scale_factor(widget);
        PhysicalSize size{to_pixels(allocation->width, scale), to_pixels(allocation->height, scale)};
        // GTK may allocate the same size again, and create_window and on_scale_factor store sizes
        // ahead of the allocation. Only a real difference goes out: after a change to scale 2 has
        // stored 1600x1200, an allocation of 800x600 points sends nothing.
        if (size == r->state->inner)
            return;
        // Stored before the event goes out, so whoever handles Resized already finds the new size
        // in the window's state.
        r->state->inner = size;
        send(r, Resized{size});
    });
}

// Draws nothing and sends no event, only sets flags, so several draws before the flags are read
// count as one request. Returning TRUE ends GTK's handling of the signal.
gboolean on_draw(GtkWidget*, cairo_t*, gpointer data) {
    guarded("draw", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        if (r->state && !r->state->closed) {
            r->state->redraw_requested = true;
            r->state->exposed = true;
        }
    });
    return TRUE;  // the swapchain owns these pixels
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    guarded("configure-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        if (!r->state)
            return;
        int scale = gtk_widget_get_scale_factor(widget);
        PhysicalPosition position{event->x * scale, event->y * scale};
        // GTK also sends configure-event when only the size changes, so an unchanged position is
        // dropped here. The stored position is optional and may still be empty, in which case the
        // first one is reported.
        if (r->state->position && *r->state->position == position)
            return;
        r->state->position = position;
        send(r, Moved{position});
    });
    // FALSE lets GtkWindow's own configure handler run after this one; the toplevel needs it to
    // take up a new size.
    return FALSE;
}

// GTK's default answer to delete-event is to destroy the toplevel. TRUE stops that, so the window
// stays until something such as destroy_window destroys it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    guarded("delete-event", [&] { send(static_cast<GtkRecord*>(data), CloseRequested{}); });
    return TRUE;  // the application decides whether the window goes
}

// Connected to both focus-in-event and focus-out-event; event->in tells them apart. Focused goes
// out before the input side hears of the change.
gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    guarded("focus-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        send(r, Focused{event->in != 0});
        input_focus_changed(r, event->in != 0);
    });
    // GtkWindow's own focus handling must still run, so the event is passed on.
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    guarded("window-state-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        if (!r->state)
            return;
        // new_window_state holds the whole state, not just what changed, so each flag is simply
        // overwritten.
        r->state->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
        r->state->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        r->state->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
        // Only a minimized or withdrawn window counts as occluded here; one covered by other
        // windows does not. If a minimized window is then withdrawn as well, hidden stays true and
        // no second event is sent.
        bool hidden = event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN);
        if (hidden != r->state->occluded) {
            r->state->occluded = hidden;
            send(r, Occluded{hidden});
        }
    });
    return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) {
    guarded("notify::scale-factor", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        if (!r->state || !r->area)
            return;
        // The signal comes from the toplevel, but the size that matters is the drawing area's, so
        // scale and allocation are both read there. Scale and inner size are stored together
        // before the event: an area of 400x300 points at scale 2 is reported as 800x600.
        int scale = gtk_widget_get_scale_factor(r->area);
        GtkAllocation allocation;
        gtk_widget_get_allocation(r->area, &allocation);
        r->state->scale = scale;
        r->state->inner = {to_pixels(allocation.width, scale), to_pixels(allocation.height, scale)};
        send(r, ScaleFactorChanged{double(scale), r->state->inner});
    });
}

// Runs inside gtk_widget_destroy, whoever started it. The flag is set first, so destroy_window
// will not destroy the toplevel again. The record is still alive here; free_record deletes it only
// once the handler's closure is let go.
void on_destroy(GtkWidget*, gpointer data) {
    guarded("destroy", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        r->destroyed = true;
        release_input(r);
        send(r, Destroyed{});
    });
}

// A drop of files on the drawing area: each local file becomes its own event.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer record) {
    guarded("drag-data-received", [&] {
        auto* r = static_cast<GtkRecord*>(record);
        const guchar* bytes = gtk_selection_data_get_data(data);
        const gint length = gtk_selection_data_get_length(data);
        // GTK gives a negative length when the transfer failed. It has to be turned away before
        // the cast to size_t, which would make -1 an enormous length.
        if (!r->state || !bytes || length <= 0)
            return;
        // The view borrows GTK's buffer, which is good only during this handler. The events carry
        // paths of their own, so nothing points into the buffer afterwards.
        const std::string_view list(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        for (auto& path : dropped_file_paths(list))
            send(r, DroppedFile{std::move(path)});
    });
}

// The closure's destroy notifier, passed along with on_destroy in create_window. It owns the
// record; the other handlers get the same pointer without owning it.
void free_record(gpointer data, GClosure*) { delete static_cast<GtkRecord*>(data); }

// Geometry is the whole monitor, the work area what panels and docks leave free. Both stay in
// GDK's points, with the scale factor given beside them rather than multiplied in.
Monitor monitor_of(GdkMonitor* monitor) {
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    return {{double(geometry.x), double(geometry.y), double(geometry.width), double(geometry.height)},
            {double(work.x), double(work.y), double(work.width), double(work.height)},
            double(gdk_monitor_get_scale_factor(monitor))};
}

// The desktop's appearance from GTK's settings and the GTK_THEME variable.
bool read_dark_appearance() {
    // There are no default settings without a default screen. The variable alone then decides,
    // with an empty theme name and no dark preference.
    GtkSettings* settings = gtk_settings_get_default();
    gchar* name = nullptr;
    gboolean prefer_dark = FALSE;
    if (settings)
        g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    // GTK_THEME wins over both settings: "Adwaita:light" gives light even when prefer_dark is set.
    // GTK may also give no theme name, which is passed on as an empty one.
    const bool dark = is_dark_appearance(std::getenv("GTK_THEME"), name ? name : "", prefer_dark);
    // g_object_get hands over a copy of the string that the caller must free; g_free accepts null.
    g_free(name);
    return dark;
}

// Carries out window requests on the widgets in each GtkRecord. Most methods only ask GTK for a
// change; the handlers above write the result into WindowState once it has happened. Apart from
// create_window, a method given a state whose native is null does nothing or returns a neutral
// answer.
class X11Backend final : public Backend {
public:
    explicit X11Backend(LoopCore& core) : core_(core) {
        // The starting value both for new windows and for on_appearance, which compares later
        // readings with it.
        dark_ = read_dark_appearance();
        if (GtkSettings* settings = gtk_settings_get_default()) {
            // The reference keeps the settings object alive until the destructor has disconnected
            // the handlers from it.
            settings_ = GTK_SETTINGS(g_object_ref(settings));
            for (const char* signal : {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"})
                handlers_.push_back(g_signal_connect(settings_, signal, G_CALLBACK(on_appearance), this));
        }
    }
    // The handlers hold a raw pointer to this object and the settings may outlive it, so they must
    // be disconnected before it goes, and before the reference is dropped.
    ~X11Backend() override {
        if (!settings_)
            return;
        for (gulong handler : handlers_)
            g_signal_handler_disconnect(settings_, handler);
        g_object_unref(settings_);
    }
    // A copy would disconnect the same handlers and drop the same reference a second time, while
    // the signals still pointed at the first object.
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    bool headless() const override { return false; }
    // GDK's own queue, then Xlib's (XPending reads what the socket holds without blocking).
    bool events_waiting() const override { return gdk_events_pending(); }

    // Builds the widgets, connects the handlers, fills in the state and only then shows the
    // window. On success state.native points to a record that belongs to the toplevel's destroy
    // handler; on failure it is null and the record goes with the toplevel.
    Result<void> create_window(WindowState& state, const WindowAttributes& attributes) override {
        auto* r = new GtkRecord;
        r->core = &core_;
        r->state = &state;
        r->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(r->window), attributes.title.c_str());
        // GTK reads -1 as no default size, so the rounded value is held at 1 or more: 0.4 rounds
        // to 0 and becomes 1.
        gtk_window_set_default_size(GTK_WINDOW(r->window), std::max(1, int(std::lround(attributes.width))),
                                    std::max(1, int(std::lround(attributes.height))));
        if (attributes.min_width > 0 || attributes.min_height > 0) {
            GdkGeometry hints{};
            hints.min_width = int(std::lround(attributes.min_width));
            hints.min_height = int(std::lround(attributes.min_height));
            gtk_window_set_geometry_hints(GTK_WINDOW(r->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        if (attributes.level == WindowLevel::AlwaysOnTop)
            gtk_window_set_keep_above(GTK_WINDOW(r->window), TRUE);
        // Only a wish: the window manager may place the window elsewhere, which is why the
        // position is read back after showing.
        if (attributes.position)
            gtk_window_move(GTK_WINDOW(r->window), int(std::lround(attributes.position->x)),
                            int(std::lround(attributes.position->y)));

        // The area is packed at the end and expands. A bar later put at the start takes its height
        // from the area, and on_size_allocate then reports the smaller size.
        r->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        r->area = gtk_drawing_area_new();
        gtk_widget_set_hexpand(r->area, TRUE);
        gtk_widget_set_vexpand(r->area, TRUE);
        // A drawing area does not accept keyboard focus unless told to.
        gtk_widget_set_can_focus(r->area, TRUE);
        gtk_widget_set_app_paintable(r->area, TRUE);
        // Deprecated in GTK 3, but needed here: with double buffering on, GDK would copy its own
        // buffer over what the GPU has drawn.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_set_double_buffered(r->area, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_box_pack_end(GTK_BOX(r->box), r->area, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(r->window), r->box);

        // The record lives as long as the toplevel's destroy handler: freed with it.
        g_signal_connect_data(r->window, "destroy", G_CALLBACK(on_destroy), r, free_record, GConnectFlags(0));
        // Connected before the window is shown, since showing and realizing it can already set
        // these off.
        g_signal_connect(r->window, "delete-event", G_CALLBACK(on_delete), r);
        g_signal_connect(r->window, "configure-event", G_CALLBACK(on_configure), r);
        g_signal_connect(r->window, "focus-in-event", G_CALLBACK(on_focus), r);
        g_signal_connect(r->window, "focus-out-event", G_CALLBACK(on_focus), r);
        g_signal_connect(r->window, "window-state-event", G_CALLBACK(on_window_state), r);
        g_signal_connect(r->window, "notify::scale-factor", G_CALLBACK(on_scale_factor), r);
        g_signal_connect(r->area, "size-allocate", G_CALLBACK(on_size_allocate), r);
        g_signal_connect(r->area, "draw", G_CALLBACK(on_draw), r);
        // Files dropped from a file manager arrive as a URI list; GTK answers the drop itself.
        static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
        // GTK handles the drag's motion and drop, requests the list and then emits
        // drag-data-received. Only copying is offered, so the source is not asked to move its
        // files.
        gtk_drag_dest_set(r->area, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
        g_signal_connect(r->area, "drag-data-received", G_CALLBACK(on_drag_data_received), r);
        connect_input(r);

        // The state is filled in before show_all because handlers that run while the window is
        // being shown compare against it.
        state.native = r;
        state.dark = dark_;
        int scale = gtk_widget_get_scale_factor(r->window);
        state.scale = scale;
        // What the area will be given; the first allocation reports any difference.
        state.inner = {to_pixels(std::max(1, int(std::lround(attributes.width))), scale),
                       to_pixels(std::max(1, int(std::lround(attributes.height))), scale)};

        gtk_widget_show_all(r->window);
        // The area has no GdkWindow until it is realized, and everything below needs one.
        gtk_widget_realize(r->area);
        GdkWindow* area_window = gtk_widget_get_window(r->area);
        // GDK may keep a child window to itself, with no X window behind it. This call gives the
        // area a real one, whose XID xlib_handle passes on.
        if (!area_window || !gdk_window_ensure_native(area_window)) {
            // Both links are cut first, because destroying the toplevel runs on_destroy and then
            // frees the record. Neither may be used after that.
            state.native = nullptr;
            r->state = nullptr;
            gtk_widget_destroy(r->window);
            return fail("could not create a native window for the drawing area");
        }
        // Comes after the area has its native window, unlike connect_input, which runs before
        // anything is shown.
        attach_input(r);
        // GTK answers in points and the state holds pixels: 100, 50 at scale 2 is stored as 200,
        // 100.
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(r->window), &x, &y);
        state.position = PhysicalPosition{x * scale, y * scale};
        return {};
    }

    void destroy_window(WindowState& state) override {
        if (!state.native)
            return;
        auto* r = static_cast<GtkRecord*>(state.native);
        // Cleared first, so a second call returns at once and nothing reaches the record through
        // the state while it is being freed.
        state.native = nullptr;
        r->state = nullptr;  // no more events from it
        if (!r->destroyed)
            gtk_widget_destroy(r->window);  // frees the record
    }

    void set_title(WindowState& state) override {
        if (state.native)
            gtk_window_set_title(GTK_WINDOW(record(state).window), state.title.c_str());
    }

    void request_inner_size(WindowState& state, PhysicalSize size) override {
        if (!state.native)
            return;
        // Back from pixels to points, taking the scale as 1 when it is not positive. 1601 pixels
        // at scale 2 are 800.5 points, rounded to 801, and 0 becomes 1 because GTK wants a
        // positive size. The state changes only when the new allocation arrives.
        double s = state.scale > 0 ? state.scale : 1.0;
        gtk_window_resize(GTK_WINDOW(record(state).window), std::max(1, int(std::lround(size.width / s))),
                          std::max(1, int(std::lround(size.height / s))));
    }

    void set_outer_position(WindowState& state, PhysicalPosition position) override {
        if (!state.native)
            return;
        // A position has no lower bound, as a window may lie left of or above the origin.
        // on_configure records where it really ends up.
        double s = state.scale > 0 ? state.scale : 1.0;
        gtk_window_move(GTK_WINDOW(record(state).window), int(std::lround(position.x / s)),
                        int(std::lround(position.y / s)));
    }

    std::optional<Monitor> current_monitor(const WindowState& state) const override {
        if (!state.native)
            return std::nullopt;
        GdkWindow* w = gtk_widget_get_window(record(state).window);
        GdkDisplay* display = gdk_display_get_default();
        if (!w || !display)
            return std::nullopt;
        GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, w);
        if (!monitor)
            return std::nullopt;
        return monitor_of(monitor);
    }

    // Describes the drawing area's X window, not the toplevel's, and only once it is realized. The
    // display and window still belong to GDK, so the handle is of use only while they exist.
    // Without a visual, that field keeps its default.
    std::optional<XlibHandle> xlib_handle(const WindowState& state) const override {
        if (!state.native)
            return std::nullopt;
        GdkWindow* w = gtk_widget_get_window(record(state).area);
        if (!w || !GDK_IS_X11_WINDOW(w))
            return std::nullopt;
        XlibHandle handle;
        handle.display = gdk_x11_display_get_xdisplay(gdk_window_get_display(w));
        handle.window = gdk_x11_window_get_xid(w);
        GdkVisual* visual = gdk_window_get_visual(w);
        if (visual)
            handle.visual = XVisualIDFromVisual(gdk_x11_visual_get_xvisual(visual));
        return handle;
    }

    void set_cursor(WindowState& state) override {
        if (state.native)
            apply_cursor(static_cast<GtkRecord*>(state.native), state.cursor);
    }

    void begin_move_drag(WindowState& state) override {
        if (state.native)
            start_move_drag(static_cast<GtkRecord*>(state.native));
    }

    // A request the window manager may ignore, so state.maximized is left alone until
    // on_window_state reports it. set_minimized and set_fullscreen work the same way.
    void set_maximized(WindowState& state, bool on) override {
        if (!state.native)
            return;
        if (on)
            gtk_window_maximize(GTK_WINDOW(record(state).window));
        else
            gtk_window_unmaximize(GTK_WINDOW(record(state).window));
    }

    TitleBarAction title_bar_double_click_action() const override { return read_title_bar_action(); }

    void set_ime_cursor_area(WindowState& state) override {
        if (state.native && state.ime_area)
            set_input_cursor_area(static_cast<GtkRecord*>(state.native), *state.ime_area);
    }

    void reset_ime(WindowState& state) override {
        if (state.native)
            reset_input_method(static_cast<GtkRecord*>(state.native));
    }

    void set_minimized(WindowState& state, bool minimized) override {
        if (!state.native)
            return;
        if (minimized)
            gtk_window_iconify(GTK_WINDOW(record(state).window));
        else
            gtk_window_deiconify(GTK_WINDOW(record(state).window));
    }

    void set_fullscreen(WindowState& state, bool fullscreen) override {
        if (!state.native)
            return;
        if (fullscreen)
            gtk_window_fullscreen(GTK_WINDOW(record(state).window));
        else
            gtk_window_unfullscreen(GTK_WINDOW(record(state).window));
    }

    // Presenting does more than give focus: it also raises the window, and shows it again if it
    // was hidden or minimized.
    void focus(WindowState& state) override {
        if (state.native)
            gtk_window_present(GTK_WINDOW(record(state).window));
    }

    // The menu layer packs its bar at the start of this box, above the drawing area.
    void* menu_slot(const WindowState& state) const override { return state.native ? record(state).box : nullptr; }

    std::optional<PhysicalPosition> inner_position(const WindowState& state) const override {
        if (!state.native)
            return std::nullopt;
        GdkWindow* area = gtk_widget_get_window(record(state).area);
        if (!area)
            return std::nullopt;
        // The origin of the drawing area itself, so the frame and a menu bar above it are already
        // counted in. Points become pixels as elsewhere.
        int x = 0, y = 0;
        gdk_window_get_origin(area, &x, &y);
        const double s = state.scale > 0 ? state.scale : 1.0;
        return PhysicalPosition{std::int32_t(std::lround(x * s)), std::int32_t(std::lround(y * s))};
    }

    // From the window manager's _NET_CLIENT_LIST_STACKING, which GDK lists bottom first; none
    // when no window manager publishes it (bare X).
    std::optional<std::size_t> stacking_position(const WindowState& state) const override {
        if (!state.native)
            return std::nullopt;
        GdkWindow* own = gtk_widget_get_window(record(state).window);
        GdkScreen* screen = gdk_screen_get_default();
        if (!own || !screen)
            return std::nullopt;
        GList* stack = gdk_screen_get_window_stack(screen);
        std::optional<std::size_t> position;
        const guint length = g_list_length(stack);
        std::size_t i = 0;
        // Windows are matched by XID, so it does not matter which GdkWindow object stands for
        // them. The index is turned round to count from the top: of 4 windows, the last in the
        // list gets 0 and the first gets 3. A window not in the list leaves position empty.
        for (GList* l = stack; l; l = l->next, ++i)
            if (GDK_IS_X11_WINDOW(l->data) && gdk_x11_window_get_xid(GDK_WINDOW(l->data)) == gdk_x11_window_get_xid(own))
                position = length - 1 - i;
        // GDK gives the caller both the list and a reference to each window in it. A null list is
        // fine here and in g_list_length.
        g_list_free_full(stack, g_object_unref);
        return position;
    }

    // _NET_WM_DESKTOP against _NET_CURRENT_DESKTOP; GDK answers 0 for both when they are unknown,
    // and 0xFFFFFFFF marks a window shown on every desktop.
    bool on_active_desktop(const WindowState& state) const override {
        // Whenever the desktop cannot be determined the answer is true, so a window is never taken
        // for hidden merely because information is lacking.
        if (!state.native)
            return true;
        GdkWindow* own = gtk_widget_get_window(record(state).window);
        GdkScreen* screen = gdk_screen_get_default();
        if (!own || !screen || !GDK_IS_X11_WINDOW(own) || !GDK_IS_X11_SCREEN(screen))
            return true;
        const guint32 desktop = gdk_x11_window_get_desktop(own);
        // A window on desktop 2 while 1 is current gives false. When both are unknown, 0 equals 0
        // and gives true.
        return desktop == 0xFFFFFFFFu || desktop == gdk_x11_screen_get_current_desktop(screen);
    }

    std::optional<PhysicalPosition> pointer_position() const override {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return std::nullopt;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        // No window is involved, so the scale comes from the monitor under the pointer, or is 1 if
        // there is none. At scale 2, 300, 200 becomes 600, 400.
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
        const int s = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
        return PhysicalPosition{x * s, y * s};
    }

    std::vector<Monitor> monitors() const override {
        std::vector<Monitor> result;
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return result;
        // The primary monitor goes first and is skipped in the loop, so it appears once. With
        // three monitors and the primary at index 1, the order is 1, 0, 2. Without a primary,
        // GDK's order stands.
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (primary)
            result.push_back(monitor_of(primary));
        int n = gdk_display_get_n_monitors(display);
        for (int i = 0; i < n; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            if (m && m != primary)
                result.push_back(monitor_of(m));
        }
        return result;
    }

private:
    // Every open window hears of a switch between light and dark once.
    static void on_appearance(GObject*, GParamSpec*, gpointer data) {
        guarded("notify::appearance", [&] {
            auto* backend = static_cast<X11Backend*>(data);
            const bool dark = read_dark_appearance();
            // One change of theme can alter both watched settings and so call this twice; the
            // second call finds dark_ already up to date. Going from one light theme to another
            // also ends here.
            if (dark == backend->dark_)
                return;
            backend->dark_ = dark;
            for (auto& [id, state] : backend->core_.windows) {
                if (state->closed || state->dark == dark)
                    continue;
                // Set before the event is queued, so the window's state already agrees with
                // ThemeChanged when it is handled.
                state->dark = dark;
                backend->core_.queue(id, ThemeChanged{dark});
            }
        });
    }

    // Held by reference and used by on_appearance and by each record, so the core must outlive the
    // back end.
    LoopCore& core_;
    bool dark_ = false;
    // Stays null when GTK has no default settings; changes are then not followed and the
    // destructor has nothing to undo.
    GtkSettings* settings_ = nullptr;
    std::vector<gulong> handlers_;
};

}  // namespace

// The last argument of 0 keeps a value already in the environment, so the user can still choose
// otherwise. It must run before GTK is initialized to have its effect.
void prepare_x11_environment() {
    // IBus answers key presses after the filter call returns unless asked not to; set before
    // GTK loads its input-method module.
    setenv("IBUS_ENABLE_SYNC_MODE", "1", 0);
    // Windows are drawn through Vulkan: GDK's probe of GLX at display open would load the GL
    // driver for nothing, a large part of the launch.
    setenv("GDK_GL", "disable", 0);
}

Result<std::unique_ptr<Backend>> make_x11_backend(LoopCore& core) {
    // Before any other Xlib call in the process: the GPU driver talks to the same display from
    // its own threads.
    XInitThreads();
    // Already set when the program called it first: setenv then changes nothing.
    prepare_x11_environment();
    // Has to come before GTK opens a display. Otherwise GDK could choose Wayland, where there are
    // no XIDs or Xlib display to hand out.
    gdk_set_allowed_backends("x11");
    // Unlike gtk_init, this returns false instead of ending the process, so a missing display
    // becomes an ordinary error. An unset or empty DISPLAY is shown as "(none)".
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* name = std::getenv("DISPLAY");
        return fail(fmt::format("cannot open display {}", name && *name ? name : "(none)"));
    }
    // Created only after GTK is up, because the constructor reads the default settings and
    // connects to them.
    return std::unique_ptr<Backend>(std::make_unique<X11Backend>(core));
}

}  // namespace morv::window
