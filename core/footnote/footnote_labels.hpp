// Labels for new footnotes. The labels the program chooses are decimal numbers from 1: the
// smallest that is not yet a key in use, counting the references that were typed as plain text
// ("[^2]" outside code), which the footnote index does not see.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/model/block_kind.hpp"

namespace morv {

class Document;

// Adds to `keys` the normalised label of every "[^label]" written as plain text in a rich field
// of `kind`: within one run that is neither an atom nor code, from each "[^" to the first "["
// or "]" after it, when that is "]" and the label's key is not empty. No escapes are honoured;
// a label split over runs (a bold label, say) is not seen.
void collect_literal_footnote_keys(const BlockKind& kind, std::set<std::string>& keys);

// Every key of a definition or call in the document, and every literal reference's key.
std::set<std::string> used_footnote_keys(const Document& document);

// The counter in decimal, counting up until the text is not in `used`; the text is added to
// `used` and returned, and the counter is left after it. Starting at 1 over used_footnote_keys
// gives the smallest free number.
std::string next_free_footnote_label(std::set<std::string>& used, std::uint64_t& counter);

}  // namespace morv
