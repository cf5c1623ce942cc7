// Editing inside footnotes. A note's fields are its children's fields in order; an edit there
// never inserts or removes document blocks: the block holding the note is copied, the copy's
// note changed, and the block's whole kind replaced with one recorded replacement. Only the
// clearing of text across fields of one note edits the fields in place.
#pragma once

#include <cstddef>
#include <vector>

#include "core/engine/delta.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/rich_text.hpp"
#include "core/model/text_point.hpp"

namespace morv {

class EditState;

// The note an address names: not nested, the kind itself when it is a footnote definition;
// nested, note number `note` (depth first) of a footnote container or definition. None otherwise.
const FootnoteDef* note_at(const BlockKind& kind, bool nested, std::size_t note);
FootnoteDef* note_at(BlockKind& kind, bool nested, std::size_t note);

// Inserts the lines (at least one) at a point in a note; the caret point after the inserted
// text, which the caller collapses the selection to.
TextPoint insert_lines_in_note(EditState& engine, PendingEdit& edit, const TextPoint& point,
                               std::vector<RichText> lines);
// Deletes start .. end (start before end) when both lie in the same note of one block, and
// collapses the caret at the start; ends in different notes change nothing.
void delete_range_in_note(EditState& engine, PendingEdit& edit, const TextPoint& start, const TextPoint& end);
// Inserts a fragment of blocks at a point in a note and sets the caret.
void insert_blocks_in_note(EditState& engine, PendingEdit& edit, const TextPoint& point,
                           std::vector<BlockKind> fragment);

// The rich texts of a fragment made only of paragraphs.
std::vector<RichText> paragraph_texts(const std::vector<BlockKind>& fragment);

}  // namespace morv
