// Find in a document. search::search returns every occurrence of a query in the order the find
// bar steps through them: the body blocks in document order (footnote definitions and
// containers left out), each block's fields in reading order, then the footnote definitions in
// the footnote index's display order (numbered notes by number, then the rest). Occurrences do
// not overlap.
//
// The text searched in a field is what the reader sees: run texts, with each inline atom spelled
// out ("[^label]", "$tex$", "$$tex$$", an image's label). A hit inside an atom's spelling covers
// the whole atom, and two hits inside one atom count once. A hit that would cut a grapheme
// cluster (a letter from its accent) is dropped. A display-math block is matched as a whole,
// "$$tex$$", and gives one match with the empty range.
//
// Case-insensitive search folds each character by its full uppercase and then full lowercase
// mapping, so "ss" finds "ß" and "ß" finds "ss"; a hit must begin and end on whole characters
// of the text. An empty query (also one that folds to nothing) matches nothing.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"

namespace morv {

class Document;

namespace search {

struct MatchRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const MatchRange&, const MatchRange&) = default;
};

struct SearchMatch {
    BlockId block;
    SubTarget sub;
    MatchRange range;  // byte offsets into the field's text

    friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

std::vector<SearchMatch> search(const Document& document, std::string_view query, bool case_sensitive);

}  // namespace search
}  // namespace morv
