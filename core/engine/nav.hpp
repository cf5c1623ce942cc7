// Caret motion in document order, without layout: by grapheme cluster, by word, to a field's
// edge and to the document's edge. Every field is a caret stop, in flat field order; a block
// without text is one stop at offset 0 of its Body. Footnote definitions are skipped when motion
// crosses from block to block, a container's notes are never entered from outside, and motion
// by grapheme, word or field never leaves a footnote: it stops at the note's first and last stop.
// Vertical and line motion belong to the view.
#pragma once

#include "core/engine/edit_command.hpp"
#include "core/model/text_point.hpp"

namespace morv {

class EditState;
struct RecordedCaret;

// The point one step away; the point itself (affinity kept) at the first or last stop. A point
// whose block or field is gone stops the program.
TextPoint move_selection(const Document& document, const TextPoint& point, bool forward, MoveUnit unit);

// True while the selection is a caret at exactly the recorded point (affinity included) and the
// document's revision is still the recorded one.
bool caret_is_at(const Document& document, const Selection& selection, const RecordedCaret& caret);

}  // namespace morv
