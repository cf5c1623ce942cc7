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

#include "core/engine/engine.hpp"

namespace morv {

// The body of EditorEngine::dispatch_interactive.
DispatchOutcome dispatch_with_input_rules(EditorEngine& engine, EditCommand command, bool rules_enabled);

}  // namespace morv
