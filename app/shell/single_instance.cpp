// Registering the full application on the session bus, and handing a later launch over.
#include "app/shell/single_instance.hpp"

#include <fmt/format.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"

namespace morv {

Result<bool> start_single_instance(EditorApp& app, const LaunchMode::Normal& launch) {
    std::FILE* err = app.env ? app.env->err : stderr;
    // The handlers run inside the loop, by which time the application's proxy is set; they only
    // post. A request naming several files opens the first, as a command line does.
    instance::Handlers handlers;
    handlers.open = [&app](std::filesystem::path first, std::size_t) {
        (void)app.proxy.post(AppEvent{AppEvent::OpenFile{first.string()}});
    };
    handlers.activate = [&app] { (void)app.proxy.post(AppEvent{AppEvent::ReopenApplication{}}); };
    handlers.lost = [err] { fmt::print(err, "morv: the session bus went away; this process runs alone\n"); };
    auto registered = instance::Instance::register_on_session_bus(std::string(APPLICATION_ID), std::move(handlers));
    if (!registered) {
        fmt::print(err, "morv: no single running instance ({}); this process runs alone\n", registered.error().text);
        return false;
    }
    if (!registered->remote()) {
        app.instance = std::move(*registered);
        return false;
    }
    auto sent = launch.path ? registered->open_remotely(absolute_path(*launch.path)) : registered->activate_remotely();
    if (!sent)
        return std::unexpected(sent.error());
    return true;
}

}  // namespace morv
