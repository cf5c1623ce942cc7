// Putting text into the document and taking ranges out of it: the typing style at the caret,
// replacing the selection by text, inserting text (one line into a field, several lines as new
// paragraphs or items) and deleting a selected range. All changes go through the recorded
// primitives into the running command's PendingEdit; the commands record afterwards.
#pragma once

#include <optional>
#include <string>

#include "core/engine/delta.hpp"
#include "core/model/marks.hpp"
#include "core/model/text_point.hpp"
#include "core/selection/selection.hpp"

namespace morv {

class EditState;

// The marks and link that new text takes.
struct TypingStyle {
    MarkSet marks;
    std::optional<std::string> link;
};

// The style of text typed at the focus: the run to the left wins, VERBATIM only strictly inside
// a verbatim run, a link only between two runs of that link; stored marks and link override.
TypingStyle focus_field_info(const Document& document, const Selection& selection);
// One run of `text` with that style; empty text gives empty rich text.
RichText single_run_text(std::string text, MarkSet marks, std::optional<std::string> link);

// Replaces the selection by the cleaned text and puts the caret after it; false when the text
// cleaned to nothing (then nothing changes, not even the stored marks).
bool replace_selection(EditState& engine, PendingEdit& edit, std::string text);
// Inserts cleaned, non-empty text at the point; the caret point after it.
TextPoint insert_text_at(EditState& engine, PendingEdit& edit, const TextPoint& point, const std::string& text,
                         const TypingStyle& style);

// Deletes the selected range and collapses the caret at its start, clearing stored marks and
// link. Ranges between notes go to note editing or clear the note text they cover. False when
// the range is one that is not deleted (mixed note and body ends, different fields of a block
// that has no items).
bool delete_selection(EditState& engine, PendingEdit& edit);
// Between two items of one list-like block.
void delete_across_items(EditState& engine, PendingEdit& edit, const TextPoint& start, const TextPoint& end);

}  // namespace morv
