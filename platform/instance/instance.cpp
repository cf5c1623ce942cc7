// The single running instance over GApplication. g_application_run is never called: the
// window layer's loop iterates the default main context that the registration dispatches on.
#include "platform/instance/instance.hpp"

#include <gio/gio.h>

#include <exception>

#include <fmt/format.h>

namespace morv::instance {

struct InstanceState {
    GApplication* app = nullptr;
    GDBusConnection* bus = nullptr;  // referenced
    gulong closed_handler = 0;
    Handlers handlers;
    bool lost_reported = false;

    ~InstanceState() {
        if (bus) {
            if (closed_handler)
                g_signal_handler_disconnect(bus, closed_handler);
            g_object_unref(bus);
        }
        if (app) {
            g_signal_handlers_disconnect_by_data(app, this);
            g_object_unref(app);
        }
    }
};

namespace {

// A C++ exception must not cross into GLib.
template <class F>
void guarded(F&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        fmt::print(stderr, "morv: instance callback: {}\n", e.what());
        std::terminate();
    }
}

void on_open(GApplication*, GFile** files, gint n_files, gchar*, gpointer data) {
    guarded([&] {
        auto* state = static_cast<InstanceState*>(data);
        if (n_files <= 0 || !files || !files[0] || !state->handlers.open)
            return;
        // Only the first file counts; one without a local path opens nothing.
        gchar* path = g_file_get_path(files[0]);
        if (!path)
            return;
        std::filesystem::path first(path);
        g_free(path);
        state->handlers.open(std::move(first), std::size_t(n_files));
    });
}

void on_activate(GApplication*, gpointer data) {
    guarded([&] {
        auto* state = static_cast<InstanceState*>(data);
        if (state->handlers.activate)
            state->handlers.activate();
    });
}

void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
    guarded([&] {
        auto* state = static_cast<InstanceState*>(data);
        if (state->lost_reported)
            return;
        state->lost_reported = true;
        if (state->handlers.lost)
            state->handlers.lost();
    });
}

Result<void> flush(InstanceState& state) {
    if (!state.bus)
        return fail("no session bus");
    GError* error = nullptr;
    if (!g_dbus_connection_flush_sync(state.bus, nullptr, &error)) {
        std::string text = error ? error->message : "the request was not sent";
        g_clear_error(&error);
        return fail(text);
    }
    return {};
}

}  // namespace

Instance::Instance(std::unique_ptr<InstanceState> state) : state_(std::move(state)) {}
Instance::Instance(Instance&&) noexcept = default;
Instance& Instance::operator=(Instance&&) noexcept = default;
Instance::~Instance() = default;

Result<Instance> Instance::register_on_session_bus(const std::string& app_id, Handlers handlers) {
    if (!g_application_id_is_valid(app_id.c_str()))
        return fail(fmt::format("invalid application id {}", app_id));
    // The bus first, for its own reason when there is none: without one GApplication would
    // quietly register as a process of its own.
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
        std::string text = error ? error->message : "no session bus";
        g_clear_error(&error);
        return fail(text);
    }
    g_dbus_connection_set_exit_on_close(session, FALSE);
    auto state = std::make_unique<InstanceState>();
    state->bus = session;  // GApplication takes the same shared connection
    state->handlers = std::move(handlers);
    state->app = g_application_new(app_id.c_str(), G_APPLICATION_HANDLES_OPEN);
    g_signal_connect(state->app, "open", G_CALLBACK(on_open), state.get());
    g_signal_connect(state->app, "activate", G_CALLBACK(on_activate), state.get());
    if (!g_application_register(state->app, nullptr, &error)) {
        std::string text = error ? error->message : "the application could not register";
        g_clear_error(&error);
        return fail(text);
    }
    if (!g_application_get_dbus_connection(state->app))
        return fail("no session bus");
    // The shared session connection would end the process when the bus goes away (turned off
    // above); this one goes on alone.
    state->closed_handler = g_signal_connect(state->bus, "closed", G_CALLBACK(on_closed), state.get());
    return Instance(std::move(state));
}

bool Instance::remote() const { return state_ && g_application_get_is_remote(state_->app); }

Result<void> Instance::open_remotely(const std::filesystem::path& path) {
    if (!remote())
        return fail("not a remote instance");
    GFile* file = g_file_new_for_path(path.c_str());
    GFile* files[] = {file};
    g_application_open(state_->app, files, 1, "");
    g_object_unref(file);
    return flush(*state_);
}

Result<void> Instance::activate_remotely() {
    if (!remote())
        return fail("not a remote instance");
    g_application_activate(state_->app);
    return flush(*state_);
}

}  // namespace morv::instance
