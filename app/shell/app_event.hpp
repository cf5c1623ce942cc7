// The events other threads and hooks post to the main loop, and the proxy they post through.
// The workers and hooks of later parts of the shell add their kinds here.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/commands/command.hpp"
#include "platform/window/window.hpp"

namespace morv {

struct AppEvent {
    // A command chosen in the menu bar.
    struct MenuCommand {
        Command command;
    };
    // A document to open, sent by the system's "open documents" request.
    struct OpenFile {
        std::string path;
    };
    // Another launch asked this process to come forward, without a document.
    struct ReopenApplication {};
    std::variant<MenuCommand, OpenFile, ReopenApplication> value;
};

// Posts AppEvents from any thread. Copies share the loop's queue.
class AppProxy {
public:
    AppProxy() = default;
    explicit AppProxy(window::Proxy proxy) : proxy_(std::move(proxy)) {}

    // Nothing once queued; the event itself when the loop has ended.
    std::optional<AppEvent> post(AppEvent event) const;

    // The event a proxy carried; fatal for anything the application did not post.
    static AppEvent take(std::unique_ptr<window::UserEvent> event);

private:
    window::Proxy proxy_;
};

}  // namespace morv
