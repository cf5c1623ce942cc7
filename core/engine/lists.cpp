// List indentation and task items.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::IndentListItem&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::OutdentListItem&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::ToggleTaskItem&) { return {}; }  // not built yet

}  // namespace morv
