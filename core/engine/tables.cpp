// Table rows, columns, cell navigation and pasting cell matrices.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::MoveToCell&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertRow&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::DeleteRow&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertColumn&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::DeleteColumn&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetColumnAlign&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::PasteCells&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::DeleteTable&) { return {}; }  // not built yet

}  // namespace morv
