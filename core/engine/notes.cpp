// Footnote editing.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::InsertFootnote&) { return {}; }  // not built yet

}  // namespace morv
