// Keys, the input method and the pointer of the X11 back end. Every key press goes through the
// window's GtkIMMulticontext first, and what comes out decides the events: a press it does not
// take is a key; a press it answers at once with text (plain typing through the simple
// context) is one key carrying that text, so nothing is typed twice; a press it takes into a
// composition yields Ime events only.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/window/detail/gtk_record.hpp"

namespace morv::window {

namespace {

constexpr guint ASYNC_COMMIT_MS = 40;

Modifiers modifiers_of(guint state) {
    Modifiers m;
    m.shift = state & GDK_SHIFT_MASK;
    m.ctrl = state & GDK_CONTROL_MASK;
    m.alt = state & GDK_MOD1_MASK;
    m.super = state & (GDK_SUPER_MASK | GDK_MOD4_MASK);
    return m;
}

// The modifier a key itself is, if it is one of the four.
bool* modifier_of_key(Modifiers& m, guint keyval) {
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return &m.shift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return &m.ctrl;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: return &m.alt;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R: return &m.super;
    default: return nullptr;
    }
}

std::string utf8_of(gunichar c) {
    char buffer[8];
    int n = g_unichar_to_utf8(c, buffer);
    return std::string(buffer, std::size_t(n));
}

// Whether the keysym is a character other than a control character.
bool types_text(guint keyval) {
    const gunichar c = gdk_keyval_to_unicode(keyval);
    return c >= 0x20 && !(c >= 0x7f && c <= 0x9f);
}

// The keysym's character, unless it is a control character.
std::string key_text_of(guint keyval) {
    return types_text(keyval) ? utf8_of(gdk_keyval_to_unicode(keyval)) : std::string();
}

KeyboardInput key_of(const GdkEventKey* ev, bool repeat) {
    KeyboardInput k;
    k.pressed = ev->type == GDK_KEY_PRESS;
    k.repeat = repeat;
    k.synthetic = ev->send_event != 0;
    k.keyval = ev->keyval;
    k.scancode = ev->hardware_keycode >= 8 ? ev->hardware_keycode - 8u : 0u;
    k.modifiers = modifiers_of(ev->state);
    k.key_text = key_text_of(ev->keyval);
    // With Ctrl, Alt or Super held a press produces no text of its own: it is a chord.
    if (!k.modifiers.ctrl && !k.modifiers.alt && !k.modifiers.super)
        k.text = k.key_text;
    return k;
}

void cancel_held_timer(InputState& in) {
    if (in.held_timer) {
        g_source_remove(in.held_timer);
        in.held_timer = 0;
    }
}

// A held press whose input method said nothing within the wait was taken by it: dropped.
gboolean on_held_timeout(gpointer data) {
    guarded("input timeout", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        r->input.held_timer = 0;
        r->input.held_key.reset();
    });
    return G_SOURCE_REMOVE;
}

void on_commit(GtkIMContext*, gchar* text, gpointer data) {
    guarded("commit", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        auto& in = r->input;
        std::string s = text ? text : "";
        if (in.in_filter && !in.composing_at_filter && !in.preedit_active) {
            in.filter_commit = in.filter_commit.value_or("") + s;
            return;
        }
        if (in.composing_at_filter || in.preedit_active) {
            send(r, Ime{Ime::Kind::Commit, std::move(s), std::nullopt});
            return;
        }
        if (in.held_key) {
            // An asynchronous answer to the last press.
            cancel_held_timer(in);
            auto key = std::move(*in.held_key);
            in.held_key.reset();
            key.text = std::move(s);
            send(r, std::move(key));
            return;
        }
        send(r, TextInput{std::move(s)});
    });
}

void on_preedit_start(GtkIMContext*, gpointer data) {
    guarded("preedit-start", [&] { static_cast<GtkRecord*>(data)->input.preedit_active = true; });
}

void on_preedit_changed(GtkIMContext* im, gpointer data) {
    guarded("preedit-changed", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        gchar* str = nullptr;
        gint cursor = 0;
        gtk_im_context_get_preedit_string(im, &str, nullptr, &cursor);
        std::string text = str ? str : "";
        g_free(str);
        r->input.preedit_active = !text.empty();
        std::optional<std::pair<std::size_t, std::size_t>> at;
        if (!text.empty()) {
            glong chars = g_utf8_strlen(text.c_str(), glong(text.size()));
            glong c = std::clamp<glong>(cursor, 0, chars);
            auto byte = std::size_t(g_utf8_offset_to_pointer(text.c_str(), c) - text.c_str());
            at = std::pair{byte, byte};
        }
        send(r, Ime{Ime::Kind::Preedit, std::move(text), at});
    });
}

void on_preedit_end(GtkIMContext*, gpointer data) {
    guarded("preedit-end", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        if (r->input.preedit_active) {
            r->input.preedit_active = false;
            send(r, Ime{Ime::Kind::Preedit, {}, std::nullopt});
        }
    });
}

// The modifier event the application keeps its state from: the state before the key, with the
// modifier key itself added on a press and removed on its release.
void follow_modifiers(GtkRecord* r, const GdkEventKey* ev) {
    Modifiers m = modifiers_of(ev->state);
    if (bool* own = modifier_of_key(m, ev->keyval))
        *own = ev->type == GDK_KEY_PRESS;
    if (m != r->input.modifiers) {
        r->input.modifiers = m;
        send(r, ModifiersChanged{m});
    }
}

gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
    gboolean taken = TRUE;
    guarded("key-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        auto& in = r->input;
        bool press = ev->type == GDK_KEY_PRESS;
        if (ev->send_event) {
            send(r, key_of(ev, false));  // the application ignores it
            return;
        }
        follow_modifiers(r, ev);
        bool repeat = false;
        if (press)
            repeat = !in.down.insert(ev->hardware_keycode).second;
        else
            in.down.erase(ev->hardware_keycode);
        // A new press ends the wait for an answer to the previous one.
        if (press && in.held_key) {
            cancel_held_timer(in);
            in.held_key.reset();
        }
        in.in_filter = true;
        in.composing_at_filter = in.preedit_active;
        in.filter_commit.reset();
        bool filtered = in.im && gtk_im_context_filter_keypress(in.im, ev);
        in.in_filter = false;
        if (!press) {
            if (!filtered)
                send(r, key_of(ev, false));
            return;
        }
        auto key = key_of(ev, repeat);
        if (!filtered) {
            send(r, std::move(key));
            return;
        }
        if (in.filter_commit) {
            key.text = std::move(*in.filter_commit);
            in.filter_commit.reset();
            send(r, std::move(key));
            return;
        }
        if (!in.composing_at_filter && !in.preedit_active) {
            in.held_key = std::move(key);
            in.held_timer = g_timeout_add(ASYNC_COMMIT_MS, on_held_timeout, r);
        }
    });
    return taken;
}

// A key that types text, with no modifier but Shift, Caps Lock or Num Lock, goes straight to
// the area when it has the focus: no mnemonic, accelerator or menu-bar key is such a key, and
// the toplevel's own handling (which reads the menu-bar key from the settings and walks the
// accelerator groups on every press) would only then pass it on to the area.
gboolean on_toplevel_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
    auto* r = static_cast<GtkRecord*>(data);
    constexpr guint plain = GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK;
    if (!r->area || !r->window || (ev->state & GDK_MODIFIER_MASK & ~plain) || !types_text(ev->keyval) ||
        gtk_window_get_focus(GTK_WINDOW(r->window)) != r->area)
        return FALSE;
    return on_key(r->area, ev, data);
}

double scale_of(GtkRecord* r) {
    int s = r->area ? gtk_widget_get_scale_factor(r->area) : 1;
    return s > 0 ? s : 1;
}

gboolean on_button(GtkWidget*, GdkEventButton* ev, gpointer data) {
    guarded("button-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        // Double and triple clicks are counted by the application from single presses.
        if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)
            return;
        if (ev->type == GDK_BUTTON_PRESS) {
            if (r->area && !gtk_widget_has_focus(r->area))
                gtk_widget_grab_focus(r->area);
            r->input.last_press = InputState::Press{ev->button, ev->x_root, ev->y_root, ev->time};
        }
        MouseInput m;
        m.pressed = ev->type == GDK_BUTTON_PRESS;
        m.modifiers = modifiers_of(ev->state);
        switch (ev->button) {
        case 1: m.button = MouseButton::Left; break;
        case 2: m.button = MouseButton::Middle; break;
        case 3: m.button = MouseButton::Right; break;
        case 8: m.button = MouseButton::Back; break;
        case 9: m.button = MouseButton::Forward; break;
        default: m.button = MouseButton::Other; break;
        }
        double s = scale_of(r);
        send(r, CursorMoved{ev->x * s, ev->y * s});
        send(r, m);
    });
    return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
    guarded("motion-notify-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        double s = scale_of(r);
        send(r, CursorMoved{ev->x * s, ev->y * s});
    });
    return TRUE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
    guarded("leave-notify-event", [&] {
        // A grab moving to a popup is no leaving of the pointer.
        if (ev->mode == GDK_CROSSING_NORMAL || ev->mode == GDK_CROSSING_UNGRAB)
            send(static_cast<GtkRecord*>(data), CursorLeft{});
    });
    return FALSE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* ev, gpointer data) {
    guarded("scroll-event", [&] {
        auto* r = static_cast<GtkRecord*>(data);
        MouseWheel w;
        switch (ev->direction) {
        case GDK_SCROLL_UP: w.dy = -1; break;
        case GDK_SCROLL_DOWN: w.dy = 1; break;
        case GDK_SCROLL_LEFT: w.dx = -1; break;
        case GDK_SCROLL_RIGHT: w.dx = 1; break;
        case GDK_SCROLL_SMOOTH: {
            gdouble dx = 0, dy = 0;
            if (!gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(ev), &dx, &dy))
                return;
            w.dx = dx;
            w.dy = dy;
            w.precise = true;
            break;
        }
        default: return;
        }
        if (w.dx == 0 && w.dy == 0)
            return;
        send(r, w);
    });
    return TRUE;
}

}  // namespace

void connect_input(GtkRecord* r) {
    gtk_widget_add_events(r->area, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK |
                                       GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
    // Keys are taken on the area, the focus widget, so that the toplevel's own handlers (the
    // menu bar's F10) run first.
    g_signal_connect(r->area, "key-press-event", G_CALLBACK(on_key), r);
    g_signal_connect(r->area, "key-release-event", G_CALLBACK(on_key), r);
    g_signal_connect(r->window, "key-press-event", G_CALLBACK(on_toplevel_key), r);
    g_signal_connect(r->window, "key-release-event", G_CALLBACK(on_toplevel_key), r);
    g_signal_connect(r->area, "button-press-event", G_CALLBACK(on_button), r);
    g_signal_connect(r->area, "button-release-event", G_CALLBACK(on_button), r);
    g_signal_connect(r->area, "motion-notify-event", G_CALLBACK(on_motion), r);
    g_signal_connect(r->area, "leave-notify-event", G_CALLBACK(on_leave), r);
    g_signal_connect(r->area, "scroll-event", G_CALLBACK(on_scroll), r);

    r->input.im = gtk_im_multicontext_new();
    g_signal_connect(r->input.im, "commit", G_CALLBACK(on_commit), r);
    g_signal_connect(r->input.im, "preedit-start", G_CALLBACK(on_preedit_start), r);
    g_signal_connect(r->input.im, "preedit-changed", G_CALLBACK(on_preedit_changed), r);
    g_signal_connect(r->input.im, "preedit-end", G_CALLBACK(on_preedit_end), r);
}

void attach_input(GtkRecord* r) {
    if (r->input.im)
        gtk_im_context_set_client_window(r->input.im, gtk_widget_get_window(r->area));
    gtk_widget_grab_focus(r->area);
}

void input_focus_changed(GtkRecord* r, bool gained) {
    auto& in = r->input;
    cancel_held_timer(in);
    in.held_key.reset();
    in.down.clear();
    if (gained) {
        GdkDisplay* display = gtk_widget_get_display(r->window);
        GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
        Modifiers m = keymap ? modifiers_of(gdk_keymap_get_modifier_state(keymap)) : Modifiers{};
        if (m != in.modifiers) {
            in.modifiers = m;
            send(r, ModifiersChanged{m});
        }
        if (in.im)
            gtk_im_context_focus_in(in.im);
        send(r, Ime{Ime::Kind::Enabled, {}, std::nullopt});
    } else {
        if (in.im) {
            gtk_im_context_focus_out(in.im);
            gtk_im_context_reset(in.im);
        }
        in.preedit_active = false;
        in.modifiers = {};
        send(r, Ime{Ime::Kind::Disabled, {}, std::nullopt});
    }
}

void reset_input_method(GtkRecord* r) {
    if (!r->input.im)
        return;
    gtk_im_context_reset(r->input.im);
    r->input.preedit_active = false;
}

void set_input_cursor_area(GtkRecord* r, const LogicalRect& area) {
    if (!r->input.im)
        return;
    auto clamp_int = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return int(std::lround(std::clamp(v, -1e6, 1e6)));
    };
    GdkRectangle rect{clamp_int(area.x), clamp_int(area.y), std::max(1, clamp_int(area.width)),
                      std::max(1, clamp_int(area.height))};
    gtk_im_context_set_cursor_location(r->input.im, &rect);
}

void apply_cursor(GtkRecord* r, PointerShape shape) {
    GdkWindow* w = r->area ? gtk_widget_get_window(r->area) : nullptr;
    if (!w)
        return;
    const char* name = "default";
    switch (shape) {
    case PointerShape::Default: name = "default"; break;
    case PointerShape::Pointer: name = "pointer"; break;
    case PointerShape::Text: name = "text"; break;
    case PointerShape::ColumnResize: name = "col-resize"; break;
    case PointerShape::Grabbing: name = "grabbing"; break;
    }
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(w), name);
    gdk_window_set_cursor(w, cursor);  // none (the parent's) when the theme lacks the name
    if (cursor)
        g_object_unref(cursor);
}

void start_move_drag(GtkRecord* r) {
    auto& press = r->input.last_press;
    if (!press || !r->window)
        return;
    gtk_window_begin_move_drag(GTK_WINDOW(r->window), gint(press->button), gint(std::lround(press->root_x)),
                               gint(std::lround(press->root_y)), press->time);
    press.reset();
}

TitleBarAction read_title_bar_action() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return TitleBarAction::ToggleMaximize;
    gchar* value = nullptr;
    g_object_get(settings, "gtk-titlebar-double-click", &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    if (text == "none")
        return TitleBarAction::DoNothing;
    if (text == "minimize")
        return TitleBarAction::Minimize;
    return TitleBarAction::ToggleMaximize;
}

void release_input(GtkRecord* r) {
    auto& in = r->input;
    cancel_held_timer(in);
    in.held_key.reset();
    if (in.im) {
        gtk_im_context_set_client_window(in.im, nullptr);
        g_object_unref(in.im);
        in.im = nullptr;
    }
}

}  // namespace morv::window
