// Opening the math editor from the shell: on the math block that holds the caret, or on the
// inline formula just before it; and the follow-up of an interface edit that inserted a formula
// or a math block, which opens the editor on it.
#pragma once

#include "app/shell/editor_app.hpp"
#include "core/engine/edit_command.hpp"

namespace morv {

// The math-block editor for the focus block, anchored at its formula (else the default place);
// true when it opened.
bool math_host_rect(EditorWindow& window);
// The inline-math editor for the formula whose object character ends at the caret; true when
// there is one.
bool math_host_edit(EditorWindow& window);
// The edit-math command: the block's editor in a math block, else the formula before the caret.
void edit_math(EditorWindow& window);
// After `edit` was applied: an inserted inline formula or math block gets its editor.
void open_math_after(EditorWindow& window, const EditCommand& edit);

}  // namespace morv
