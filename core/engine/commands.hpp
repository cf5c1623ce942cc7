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

// Controls removed, White_Space trimmed at both ends; none when nothing is left.
std::optional<std::string> sanitize_link(std::string_view text);

// Every text of the command made valid UTF-8 (ill-formed sequences become U+FFFD).
void repair_command_text(EditCommand& command);

}  // namespace morv
