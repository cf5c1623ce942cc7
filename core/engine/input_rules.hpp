// Markdown input rules: block syntax typed at the start of a paragraph converts it in place.
//
// "# " to "###### " make headings, "- " and "* " a bullet list, "1. " an ordered list, "> " a
// quote, "---" followed by a space or Return a thematic break with an empty paragraph after it,
// and "- " followed by "[ ] " or "[x] " a task item. The typed space (or Return) is consumed.
// Anything that does not match is dispatched as the ordinary command, so it is typed as text.
//
// A Backspace right after a conversion, while the caret and the document revision are still the
// ones the rule left, undoes it: the paragraph comes back with the marker text before its former
// text. The rule record lives only until the next command.
#pragma once

#include "core/engine/edit_state.hpp"

namespace morv {

class EditState;

// What the rules make of one command, given the records the previous command left: `done` when a
// rule was applied or restored (the command itself is consumed); otherwise the command runs as
// usual, and `task_box_checked` says that a task box is still being typed (checked or not) when
// that command changes the document.
struct InputRuleStep {
    std::optional<DispatchOutcome> done;
    std::optional<bool> task_box_checked;
};

// The input-rule step of EditorEngine::dispatch_interactive.
InputRuleStep input_rule_step(EditState& state, const EditCommand& command, const std::optional<InputRuleRecord>& rule,
                              const std::optional<TaskBracketRecord>& bracket);

}  // namespace morv
