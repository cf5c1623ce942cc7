// How an export build asks whether to stop.
#pragma once

#include <functional>

namespace morv {

// Called at every cancel check of a build: true when the export is to stop. The PDF export's hook
// reads the shared cancel flag and yields to typing there (the shell's export_cancel_check); an
// empty hook never stops.
using ExportCancel = std::function<bool()>;

inline bool export_cancelled(const ExportCancel& cancel) { return cancel && cancel(); }

}  // namespace morv
