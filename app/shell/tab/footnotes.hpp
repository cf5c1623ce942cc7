// Moving between footnote references and their notes, and the preview card.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- footnote navigation ----

// From a reference (its label and call point) to its note; false when the label has no note.
bool navigate_footnote(EditorWindow& window, std::string_view label, const TextPoint& call, Instant now);
// From a note back to the reference it was reached from, else the label's first reference.
bool footnote_target(EditorWindow& window, const FootnoteTarget& target, Instant now);
// Go to Footnote: the reference at the caret to its note, or the caret's note back.
void footnote_click(EditorWindow& window, Instant now);
void scroll_to_footnote(EditorWindow& window, const TextPoint& point, Instant now);
void push_footnote_return(std::vector<FootnoteReturn>& stack, const Document& document, const FootnoteTarget& target,
                          std::string label, const TextPoint& call);
// The note that holds a point, when it is in one.
std::optional<FootnoteTarget> note_of(const TextPoint& point);
// Shows, keeps or removes the preview card of the reference under the pointer.
void update_footnote_preview(EditorWindow& window, const std::optional<HitTarget>& hit);
// The card's text: the note's words joined by single spaces, at most 140 characters then "…",
// or "Empty footnote".
std::string footnote_preview_text(const FootnoteDef& note);

}  // namespace morv
