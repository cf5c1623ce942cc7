// Inserting blocks: paragraphs around blocks, rules, tables, images and math blocks.
#include "core/engine/commands.hpp"

namespace morv {

DispatchOutcome run_command(EditorEngine&, EditCommand::InsertBlock&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertParagraphAbove&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertParagraphBefore&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertParagraphAfter&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertImage&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::SetImage&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertTable&) { return {}; }  // not built yet
DispatchOutcome run_command(EditorEngine&, EditCommand::InsertMathBlock&) { return {}; }  // not built yet

}  // namespace morv
