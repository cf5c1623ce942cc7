// Code languages, raw block sources and math edits.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::SetCodeLanguage&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetContainerSource&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertInlineMath&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetInlineMath&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetMathBlockTex&) { return {}; }  // not built yet

}  // namespace morv
