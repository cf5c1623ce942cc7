// The thread that waits for an export's save panel: "morv-pdf-picker", for either export kind. It
// parks on the panel's one answer and posts it to the main loop as AppEvent::ExportDestination
// with the tab and job it belongs to; it checks nothing about the path (the export does).
#pragma once

#include <cstdint>

#include "app/shell/app_event.hpp"
#include "app/threads/threads.hpp"
#include "platform/dialogs/dialogs.hpp"

namespace morv {

inline constexpr std::string_view EXPORT_PICKER_THREAD = "morv-pdf-picker";

// Whose export a destination is for.
struct ExportJobId {
    std::uint64_t tab = 0;
    std::uint64_t job = 0;
};

// The thread's body: waits, then posts one event (a path, or none when the panel was cancelled or
// closed); an event the ended loop cannot take is dropped.
void run_export_picker(dialogs::PendingPath answer, ExportJobId id, const AppProxy& proxy);

// Starts the body on its own joinable thread; the error carries the system's text.
Result<NamedThread> start_export_picker(dialogs::PendingPath answer, ExportJobId id, AppProxy proxy);

}  // namespace morv
