// The command handlers that EditorEngine::dispatch routes to, one function per command family.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/engine/engine.hpp"

namespace morv {

// Selection only.
DispatchOutcome move_selection_command(EditorEngine& engine, const EditCommand::MoveSelection& command);
DispatchOutcome set_selection_command(EditorEngine& engine, EditCommand::SetSelection command);
DispatchOutcome select_all_command(EditorEngine& engine);
// Input method.
DispatchOutcome set_marked_text_command(EditorEngine& engine, EditCommand::SetMarkedText command);
DispatchOutcome commit_text_command(EditorEngine& engine, std::string text);
// Text.
DispatchOutcome insert_text_command(EditorEngine& engine, std::string text);
DispatchOutcome insert_plain_text_command(EditorEngine& engine, std::string text);
DispatchOutcome insert_pair_command(EditorEngine& engine, char32_t open, char32_t close);
DispatchOutcome delete_selection_command(EditorEngine& engine);
DispatchOutcome delete_command(EditorEngine& engine, bool forward);

// Splitting blocks and line breaks (split.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SplitBlock& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertLineBreak& command);
// Marks, links and block conversion (format.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::ToggleMark& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetLink& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetBlockType& command);
// List indentation and task items (lists.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::IndentListItem& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::OutdentListItem& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::ToggleTaskItem& command);
// Table rows, columns, cell navigation and cell pasting (tables.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::MoveToCell& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertRow& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::DeleteRow& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertColumn& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::DeleteColumn& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetColumnAlign& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::PasteCells& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::DeleteTable& command);
// Block insertion (blocks.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertBlock& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertParagraphAbove& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertParagraphBefore& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertParagraphAfter& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertImage& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetImage& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertTable& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertMathBlock& command);
// Code language, block sources and math edits (sources.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetCodeLanguage& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetContainerSource& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertInlineMath& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetInlineMath& command);
DispatchOutcome run_command(EditorEngine& engine, EditCommand::SetMathBlockTex& command);
// Footnote editing (notes.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::InsertFootnote& command);
// Paste into the document (paste.cpp).
DispatchOutcome run_command(EditorEngine& engine, EditCommand::Paste& command);

// Controls removed, White_Space trimmed at both ends; none when nothing is left.
std::optional<std::string> sanitize_link(std::string_view text);

// Every text of the command made valid UTF-8 (ill-formed sequences become U+FFFD).
void repair_command_text(EditCommand& command);

}  // namespace morv
