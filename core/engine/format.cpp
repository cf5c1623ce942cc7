// Marks, links and block type conversion.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::ToggleMark&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetLink&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetBlockType&) { return {}; }  // not built yet

}  // namespace morv
