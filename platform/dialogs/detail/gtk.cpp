// The GTK back end: a GtkMessageDialog for alerts and a GtkFileChooserNative for panels, each
// modal and transient for the parent's GtkWindow, shown without gtk_dialog_run: the window
// layer's nested loop waits for the answer, so our own windows' events are held meanwhile. The
// asynchronous save panel is the same chooser, not modal and with no nested loop.
#include "platform/dialogs/detail/gtk.hpp"

#include <gdk/gdkx.h>

#include "platform/dialogs/detail/backend.hpp"

namespace morv::dialogs::detail {

namespace {

// The GtkWindow of a window of the window layer, found through the X window that carries its
// surface: the toplevel GdkWindow above it belongs to the GtkWindow.
GtkWindow* toplevel_of(const window::Window& window) {
    // Whatever cannot be found gives null: a window without an Xlib handle, a display that is not
    // X11, an X window GDK does not know, or a toplevel with no GtkWindow behind it. The callers
    // accept null, and the dialog then opens without a transient parent.
    auto handle = window.xlib_handle();
    GdkDisplay* display = gdk_display_get_default();
    if (!handle || !display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    GdkWindow* native = gdk_x11_window_lookup_for_display(display, handle->window);
    if (!native)
        return nullptr;
    // GTK keeps the owning widget in a GdkWindow's user data. The pointer stays null when none was
    // set, so it is tested before the cast.
    gpointer widget = nullptr;
    gdk_window_get_user_data(gdk_window_get_toplevel(native), &widget);
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// Watches the parent while a dialog is open: the pointer turns null if GTK destroys it.
class ParentWatch {
public:
    // GObject writes null through the address of gtk_ when the window is disposed. The watch must
    // therefore stay where it was built, and copying is deleted.
    explicit ParentWatch(const window::Window& parent) : parent_(parent), gtk_(toplevel_of(parent)) {
        if (gtk_)
            g_object_add_weak_pointer(G_OBJECT(gtk_), reinterpret_cast<gpointer*>(&gtk_));
        // Kept so that gone() can tell a GtkWindow that was destroyed from one that was not found
        // in the first place.
        had_gtk_ = gtk_ != nullptr;
    }
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;
    ~ParentWatch() {
        // A window that outlives the watch would otherwise write null into freed stack memory when
        // it is disposed later.
        if (gtk_)
            g_object_remove_weak_pointer(G_OBJECT(gtk_), reinterpret_cast<gpointer*>(&gtk_));
    }

    GtkWindow* gtk() const { return gtk_; }
    bool gone() const { return parent_.closed() || (had_gtk_ && !gtk_); }

private:
    const window::Window& parent_;
    GtkWindow* gtk_ = nullptr;
    bool had_gtk_ = false;
};

// A button label as plain text: GTK reads "_" as a mnemonic mark.
std::string without_mnemonics(std::string_view label) {
    // Doubling the mark makes GTK show it literally: "save_as" becomes "save__as", and the button
    // reads "save_as" with no accelerator on the "a".
    std::string out;
    for (char c : label) {
        out += c;
        if (c == '_')
            out += '_';
    }
    return out;
}

// Lives on the stack of alert() and is filled by the two handlers below. The fields are separate
// because a dialog destroyed along with its parent ends the wait without a button having been
// pressed.
struct AlertState {
    std::optional<int> response;
    bool destroyed = false;
};

void on_alert_response(GtkDialog*, gint response, gpointer data) { static_cast<AlertState*>(data)->response = response; }
void on_alert_destroy(GtkWidget*, gpointer data) { static_cast<AlertState*>(data)->destroyed = true; }

// Needs no destroyed flag, unlike AlertState: run_panel holds a reference to the chooser and
// destroys it itself, so its wait ends on a response or on the parent going away.
struct PanelState {
    std::optional<int> response;
};

void on_panel_response(GtkNativeDialog*, gint response, gpointer data) {
    static_cast<PanelState*>(data)->response = response;
}

std::optional<std::filesystem::path> chosen_file(GtkFileChooser* chooser) {
    // The returned string belongs to the caller, so it is copied into the path and then freed.
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (!name)
        return std::nullopt;  // a location that is not a local file
    std::filesystem::path path(name);
    g_free(name);
    return path;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    GtkFileFilter* first = nullptr;
    for (const auto& filter : filters) {
        GtkFileFilter* made = gtk_filter(filter);
        gtk_file_chooser_add_filter(chooser, made);  // takes the floating reference
        // The plain pointer stays usable after the add because the chooser now holds the filter.
        // The first one becomes the filter in force when the panel opens; with an empty list the
        // chooser gets none.
        if (!first)
            first = made;
    }
    if (first)
        gtk_file_chooser_set_filter(chooser, first);
}

void set_folder(GtkFileChooser* chooser, const std::optional<std::filesystem::path>& folder) {
    if (folder && !folder->empty())
        gtk_file_chooser_set_current_folder(chooser, folder->c_str());
}

// A save chooser for the panel, not shown yet.
GtkFileChooserNative* new_save_chooser(GtkWindow* parent, const SavePanel& panel) {
    // The caller receives a reference of its own and must end with gtk_native_dialog_destroy and
    // g_object_unref, as run_panel and GtkAsyncPanel do.
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(panel.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK asks about an existing file before it sends the accept response, so a path that reaches
    // the caller has already been confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, panel.filters);
    set_folder(chooser, panel.folder);
    gtk_file_chooser_set_current_name(chooser, panel.default_name.c_str());
    return native;
}

// A save panel on screen without a nested loop. Its "response" gives the answer; the parent's
// GtkWindow going away, or this object, closes it with none.
class GtkAsyncPanel final : public OpenPanelWindow {
public:
    // Takes over the caller's reference to `native` and shares `state` with whoever waits for the
    // answer. `this` is the handlers' data, so the object must stay at one address; it is held by
    // unique_ptr and cannot be copied.
    GtkAsyncPanel(GtkFileChooserNative* native, GtkWindow* parent, std::shared_ptr<PendingState> state)
        : native_(native), parent_(parent), state_(std::move(state)) {
        g_signal_connect(native_, "response", G_CALLBACK(on_response), this);
        if (parent_) {
            g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
            // "destroy" is emitted early in the parent's disposal, while the pointer is still set;
            // the weak pointer is cleared after that. From then on the destructor sees null and
            // leaves the parent alone.
            parent_destroy_ = g_signal_connect(parent_, "destroy", G_CALLBACK(on_parent_destroy), this);
        }
    }
    GtkAsyncPanel(const GtkAsyncPanel&) = delete;
    GtkAsyncPanel& operator=(const GtkAsyncPanel&) = delete;
    ~GtkAsyncPanel() override {
        if (parent_) {
            g_signal_handler_disconnect(parent_, parent_destroy_);
            g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
        }
        // The handlers go before the chooser is destroyed, so nothing can call back into an object
        // that is being taken apart. The last give() releases a waiter when the panel closes
        // unanswered, and changes nothing when an answer is already there.
        g_signal_handlers_disconnect_by_data(native_, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native_));
        g_object_unref(native_);
        state_->give(std::nullopt);
    }

private:
    static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* self = static_cast<GtkAsyncPanel*>(data);
        // Stays empty for each response but accept, so cancelling and closing both answer with no
        // path. The object itself lives on until its owner drops it.
        std::optional<std::filesystem::path> chosen;
        if (response == GTK_RESPONSE_ACCEPT)
            chosen = chosen_file(GTK_FILE_CHOOSER(dialog));
        self->state_->give(std::move(chosen));
    }
    static void on_parent_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkAsyncPanel*>(data);
        // The first answer stays, so a response that arrives after this is ignored. The chooser is
        // just hidden here; destroying and releasing it is left to the destructor.
        self->state_->give(std::nullopt);
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(self->native_));
    }

    GtkFileChooserNative* native_;
    GtkWindow* parent_;
    gulong parent_destroy_ = 0;
    std::shared_ptr<PendingState> state_;
};

// GTK 3's file chooser hands the Return that accepts a typed location on to the location's
// completion popup after the popup has gone, and GTK reports its own slip as a critical line.
// That one line, and only it, is dropped; every other message goes on as GTK would print it.
constexpr std::string_view UNREALIZED_KEY_LINE = "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT";

void filter_gtk_messages(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    // The null test comes first because a string_view cannot be built from a null pointer. A
    // prefix is compared since the rest of the line varies with the assertion's arguments.
    if (message && std::string_view(message).starts_with(UNREALIZED_KEY_LINE))
        return;
    g_log_default_handler(domain, level, message, nullptr);
}

// Each blocking dialog follows one pattern: watch the parent, build the dialog, wait in a nested
// loop, disconnect the handlers, then read the answer and destroy the dialog. save_async hands the
// same duties to a GtkAsyncPanel instead.
class GtkBackend final : public Backend {
public:
    explicit GtkBackend(window::EventLoop& loop) : loop_(loop) {
        // GLib's log handlers belong to the whole process, so the static installs this one once,
        // however many back ends are made. The fatal and recursion flags are in the mask so that
        // critical messages carrying them reach the filter too.
        static const guint handler [[maybe_unused]] =
            g_log_set_handler("Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                              filter_gtk_messages, nullptr);
    }

    window::EventLoop& loop() const override { return loop_; }

    std::optional<std::size_t> alert(const window::Window& parent, const Alert& alert) override {
        ParentWatch watch(parent);
        // The title goes through "%s" because GTK takes a printf format here: a title such as
        // "100% done" would otherwise be read as a conversion. The secondary text below is passed
        // the same way.
        GtkWidget* dialog = gtk_message_dialog_new(
            watch.gtk(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            alert.level == AlertLevel::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
            alert.title.c_str());
        // GTK may destroy the dialog together with its parent during the wait. This extra
        // reference keeps the pointer valid for the disconnect and the final unref.
        g_object_ref(dialog);
        gtk_window_set_title(GTK_WINDOW(dialog), alert.title.c_str());
        if (!alert.message.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message.c_str());
        // The response id of a button is its index, so the third button answers 2. GTK's own ids
        // are negative, for example GTK_RESPONSE_DELETE_EVENT when the dialog is closed, and
        // cannot be mistaken for a button.
        for (std::size_t i = 0; i < alert.buttons.size(); ++i)
            gtk_dialog_add_button(GTK_DIALOG(dialog), without_mnemonics(alert.buttons[i]).c_str(), gint(i));
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), gint(alert.default_button));
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), gint(alert.default_button)))
            gtk_widget_grab_focus(button);

        AlertState state;
        g_signal_connect(dialog, "response", G_CALLBACK(on_alert_response), &state);
        g_signal_connect(dialog, "destroy", G_CALLBACK(on_alert_destroy), &state);
        gtk_window_present(GTK_WINDOW(dialog));
        // Besides a response, the dialog's destruction and the loss of the parent end the wait;
        // without them an alert whose parent went away would hold the nested loop open.
        loop_.run_nested([&] { return state.response || state.destroyed || watch.gone(); });

        // The handlers point at `state` on this stack frame, so they are removed before
        // gtk_widget_destroy, which would emit "destroy" into them.
        g_signal_handlers_disconnect_by_data(dialog, &state);
        if (!state.destroyed)
            gtk_widget_destroy(dialog);
        g_object_unref(dialog);
        // No response, a negative id, an index past the buttons and a lost parent all count as
        // dismissed. The sign is tested before the cast, which would turn a negative id into a
        // huge index.
        if (!state.response || *state.response < 0 || std::size_t(*state.response) >= alert.buttons.size() ||
            watch.gone())
            return std::nullopt;
        return std::size_t(*state.response);
    }

    std::optional<std::filesystem::path> open(const window::Window& parent, const OpenPanel& panel) override {
        ParentWatch watch(parent);
        GtkFileChooserNative* native = gtk_file_chooser_native_new(panel.title.c_str(), watch.gtk(),
                                                                   GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        add_filters(chooser, panel.filters);
        set_folder(chooser, panel.folder);
        return run_panel(native, watch);
    }

    std::optional<std::filesystem::path> save(const window::Window& parent, const SavePanel& panel) override {
        ParentWatch watch(parent);
        return run_panel(new_save_chooser(watch.gtk(), panel), watch);
    }

    std::unique_ptr<OpenPanelWindow> save_async(const window::Window& parent, const SavePanel& panel,
                                                std::shared_ptr<PendingState> state) override {
        GtkWindow* gtk = toplevel_of(parent);
        GtkFileChooserNative* native = new_save_chooser(gtk, panel);
        // The application goes on running beside this panel, so its other windows must keep taking
        // input.
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), FALSE);
        // The handlers are connected in the constructor, before the chooser is shown, so no
        // response can be missed. Dropping the returned object closes the panel.
        auto open = std::make_unique<GtkAsyncPanel>(native, gtk, std::move(state));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
        return open;
    }

    std::optional<std::filesystem::path> folder(const window::Window& parent, const FolderPanel& panel) override {
        ParentWatch watch(parent);
        GtkFileChooserNative* native = gtk_file_chooser_native_new(
            panel.title.c_str(), watch.gtk(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        set_folder(chooser, panel.folder);
        return run_panel(native, watch);
    }

private:
    // Takes over the reference to `native` and releases it on return. `watch` must be made before
    // the chooser, so that the loss of the parent is noticed from the start.
    std::optional<std::filesystem::path> run_panel(GtkFileChooserNative* native, const ParentWatch& watch) {
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
        PanelState state;
        g_signal_connect(native, "response", G_CALLBACK(on_panel_response), &state);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
        loop_.run_nested([&] { return state.response || watch.gone(); });

        g_signal_handlers_disconnect_by_data(native, &state);
        std::optional<std::filesystem::path> chosen;
        // An empty response compares unequal to accept, so a wait that ended without one gives no
        // path. The file name has to be read before the chooser is destroyed below.
        if (state.response == GTK_RESPONSE_ACCEPT && !watch.gone())
            chosen = chosen_file(GTK_FILE_CHOOSER(native));
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
        g_object_unref(native);
        return chosen;
    }

    window::EventLoop& loop_;
};

}  // namespace

GtkFileFilter* gtk_filter(const FileFilter& filter) {
    GtkFileFilter* made = gtk_file_filter_new();
    gtk_file_filter_set_name(made, filter.name.c_str());
    // An empty extension list means any file, the same rule matches() follows; the loop below then
    // adds nothing.
    if (filter.extensions.empty())
        gtk_file_filter_add_pattern(made, "*");
    for (const auto& extension : filter.extensions)
        gtk_file_filter_add_pattern(made, case_insensitive_pattern(extension).c_str());
    return made;
}

Result<std::shared_ptr<Backend>> make_gtk_backend(window::EventLoop& loop) {
    // GTK needs an open default display before any widget is made, so this is refused here as an
    // error instead of failing inside the first dialog.
    if (loop.headless() || !gdk_display_get_default())
        return fail("the system's dialogs need the X11 event loop");
    return std::shared_ptr<Backend>(std::make_shared<GtkBackend>(loop));
}

}  // namespace morv::dialogs::detail
