// Inside the X11 back end: what one GtkWindow carries, shared by the window code and the input
// code. Only the X11 back end's files include it.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <set>
#include <string>

#include "platform/window/detail/loop_core.hpp"

namespace morv::window {

// The input method's side of one window: whether a composition is shown, and the key press
// whose text an asynchronous input method may still deliver.
struct InputState {
    GtkIMContext* im = nullptr;
    bool in_filter = false;
    bool composing_at_filter = false;  // a composition was shown when the filtered key came
    bool preedit_active = false;
    std::optional<std::string> filter_commit;  // text committed inside the filter call
    // A filtered press that produced nothing yet: an input method that answers after the filter
    // returns gets 40 ms to deliver its text to it.
    std::optional<KeyboardInput> held_key;
    guint held_timer = 0;
    std::set<guint16> down;  // hardware keycodes held, to tell auto-repeat from a first press
    Modifiers modifiers;
    // The press being handled, for a window move that starts from it.
    struct Press {
        guint button = 0;
        double root_x = 0, root_y = 0;
        guint32 time = 0;
    };
    std::optional<Press> last_press;
};

struct GtkRecord {
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* area = nullptr;
    LoopCore* core = nullptr;
    WindowState* state = nullptr;
    bool destroyed = false;
    InputState input;
};

// Queues an event for the window the record belongs to, if it still exists.
inline void send(GtkRecord* r, WindowEvent event) {
    if (r->state && !r->state->closed)
        r->core->queue(r->state->id, std::move(event));
}

// Before the area is realised: the event masks and the key, pointer and input-method handlers.
void connect_input(GtkRecord* r);
// After it is realised: the input method's client window, and the keyboard focus on the area.
void attach_input(GtkRecord* r);
// Focus in and out of the toplevel, after the Focused event is queued.
void input_focus_changed(GtkRecord* r, bool gained);
void set_input_cursor_area(GtkRecord* r, const LogicalRect& area);
// Drops the input method's composition without a commit.
void reset_input_method(GtkRecord* r);
// With the toplevel's destruction.
void release_input(GtkRecord* r);
void apply_cursor(GtkRecord* r, PointerShape shape);
void start_move_drag(GtkRecord* r);
TitleBarAction read_title_bar_action();

}  // namespace morv::window
