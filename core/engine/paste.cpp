// Pasting fragments into the document.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::Paste&) { return {}; }  // not built yet

}  // namespace morv
