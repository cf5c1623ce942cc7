// The events other threads and hooks post to the main loop, and the proxy they post through.
// The workers and hooks of later parts of the shell add their kinds here.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/command.hpp"
#include "app/paste/flow.hpp"
#include "app/remote_images/worker.hpp"
#include "app/spell/service.hpp"
#include "view/images.hpp"

#include "platform/clipboard/clipboard.hpp"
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
    // Text from the text-input hook.
    struct TextInput {
        std::string text;
    };
    // A reply of the system spell checker: a checking request's answer, or the suggestions for
    // the spelling menu's word.
    struct Spelling {
        struct Suggestions {
            std::vector<std::string> words;
            std::uint64_t id = 0;
        };
        std::variant<SpellResultsEvent, Suggestions> reply;
    };
    // Image replies carry the asking tab and the document generation it showed.
    struct ImageDimensions {
        std::string source;
        std::uint64_t tab = 0;
        std::uint64_t generation = 0;
        std::uint32_t width = 0, height = 0;
    };
    struct ImageReady {
        std::string source;
        std::shared_ptr<const DecodedImage> image;
        std::string description;
        std::uint64_t tab = 0;
        std::uint64_t generation = 0;
    };
    struct ImageFailed {
        std::string source;
        std::string error;
        std::uint64_t tab = 0;
        std::uint64_t generation = 0;
    };
    // A remote image fetch finished: its shared entry, and the picture or the error.
    using RemoteImageLoaded = ::morv::RemoteImageLoaded;
    struct RemoteCacheStatus {
        bool cleared = false;
        std::optional<std::string> clear_error;
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
    };
    // Export replies carry the asking tab and its job number.
    struct ExportDestination {
        std::optional<std::filesystem::path> destination;  // none: the panel was cancelled
        std::uint64_t tab = 0;
        std::uint64_t job = 0;
    };
    // What a finished export tells: the images drawn as placeholders and the system fonts
    // replaced by built-in ones, one note each.
    struct ExportReport {
        std::vector<std::string> placeholders;
        std::vector<std::string> substitutions;
    };
    struct ExportFinished {
        std::optional<ExportReport> report;  // the report, or else the error text
        std::string error;
        std::uint64_t tab = 0;
        std::uint64_t job = 0;
    };
    struct CadenceTick {
        std::chrono::steady_clock::time_point sent{};
        std::uint32_t run = 0;
        std::uint64_t sequence = 0;
    };
    // The clipboard's answer to a paste, with the request it answers.
    struct ClipboardAnswer {
        PasteTicket ticket;
        clipboard::ReadAnswer answer;
    };
    // The clipboard's plain text for a paste into an interface field of a window.
    struct FieldPasteAnswer {
        window::WindowId window;
        clipboard::ReadAnswer answer;
    };
    // Another launch asked this process to come forward, without a document.
    struct ReopenApplication {};
    std::variant<MenuCommand, OpenFile, TextInput, Spelling, ImageDimensions, ImageReady, ImageFailed,
                 RemoteImageLoaded, RemoteCacheStatus, ExportDestination, ExportFinished, ClipboardAnswer, FieldPasteAnswer,
                 ReopenApplication, CadenceTick>
        value;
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
