// The command handlers: one overload of run_command per edit command, so dispatch is one visit.
// Each family lives in a file of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/engine/edit_state.hpp"

namespace morv {

// Undo, redo and the end of a composition (engine.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::Undo& command);
DispatchOutcome run_command(EditState& engine, EditCommand::Redo& command);
DispatchOutcome run_command(EditState& engine, EditCommand::UnmarkText& command);
// Selection only (selection_commands.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::MoveSelection& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetSelection& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SelectAll& command);
// Input method, typing and deletion (text_commands.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::SetMarkedText& command);
DispatchOutcome run_command(EditState& engine, EditCommand::CommitText& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertText& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertPlainText& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertPair& command);
DispatchOutcome run_command(EditState& engine, EditCommand::DeleteSelection& command);
DispatchOutcome run_command(EditState& engine, EditCommand::DeleteBackward& command);
DispatchOutcome run_command(EditState& engine, EditCommand::DeleteForward& command);

// Splitting blocks and line breaks (split.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::SplitBlock& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertLineBreak& command);
// Marks, links and block conversion (format.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::ToggleMark& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetLink& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetBlockType& command);
// List indentation and task items (lists.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::IndentListItem& command);
DispatchOutcome run_command(EditState& engine, EditCommand::OutdentListItem& command);
DispatchOutcome run_command(EditState& engine, EditCommand::ToggleTaskItem& command);
// Table rows, columns, cell navigation and cell pasting (tables.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::MoveToCell& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertRow& command);
DispatchOutcome run_command(EditState& engine, EditCommand::DeleteRow& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertColumn& command);
DispatchOutcome run_command(EditState& engine, EditCommand::DeleteColumn& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetColumnAlign& command);
DispatchOutcome run_command(EditState& engine, EditCommand::PasteCells& command);
DispatchOutcome run_command(EditState& engine, EditCommand::DeleteTable& command);
// Block insertion (blocks.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::InsertBlock& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertParagraphAbove& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertParagraphBefore& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertParagraphAfter& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertImage& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetImage& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertTable& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertMathBlock& command);
// Code language, block sources and math edits (sources.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::SetCodeLanguage& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetContainerSource& command);
DispatchOutcome run_command(EditState& engine, EditCommand::InsertInlineMath& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetInlineMath& command);
DispatchOutcome run_command(EditState& engine, EditCommand::SetMathBlockTex& command);
// Footnote editing (notes.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::InsertFootnote& command);
// Paste into the document (paste.cpp).
DispatchOutcome run_command(EditState& engine, EditCommand::Paste& command);

// Controls removed, White_Space trimmed at both ends; none when nothing is left.
std::optional<std::string> sanitize_link(std::string_view text);

// Every text of the command made valid UTF-8 (ill-formed sequences become U+FFFD).
void repair_command_text(EditCommand& command);
// False when an enumeration in the command lies outside its values, or a footnote label in it
// cannot be written as one: such a command does nothing.
bool payload_in_range(const EditCommand& command);

}  // namespace morv
