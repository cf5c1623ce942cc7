// Splitting blocks at the caret and line breaks inside fields.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::SplitBlock&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertLineBreak&) { return {}; }  // not built yet

}  // namespace morv
