// Case-insensitive text search: folding that keeps a map back to the source bytes, and a
// prepared query that finds every occurrence in a text, left to right, without overlap.
//
// Folding replaces each character by its full uppercase mapping and each character of that by
// its full lowercase mapping, without locale or context: ß → ss, ς → σ, ﬁ → fi, İ → i̇.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode/detail/two_way.hpp"

namespace morv::unicode {

// Marks a folded byte that does not start a character's expansion.
inline constexpr std::size_t NO_SOURCE = SIZE_MAX;

struct FoldedText {
    std::string text;
    // One entry per byte of `text` plus one for the end: at the first byte of each character's
    // expansion the character's offset in the source, at other bytes `NO_SOURCE`, at the end
    // the source length.
    std::vector<std::size_t> source;
};

// Appends the folded form of one code point.
void append_search_fold(std::string& out, char32_t cp);
// The folded text alone, and with its map (ill-formed bytes read as U+FFFD, one source
// character each).
std::string search_fold(std::string_view text);
FoldedText search_fold_mapped(std::string_view text);

bool is_ascii(std::string_view text);

struct ByteRange {
    std::size_t start = 0, end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A query prepared once for searching many texts.
class SearchQuery {
public:
    SearchQuery(std::string_view query, bool case_sensitive);

    // True when nothing can match: the query is empty (after folding, when case-insensitive).
    bool empty() const { return searcher_.needle().empty(); }
    // The text searched for: the query, or its folded form.
    const std::string& pattern() const { return searcher_.needle(); }

    // Appends the occurrences in `text` as byte ranges of `text`. Case-sensitive: the bytes
    // as they are. Otherwise an all-ASCII text is searched after lowercasing A to Z, any other
    // text in its folded form, where an occurrence counts only when both its ends map back to
    // source offsets; one that starts or ends inside a character's expansion is dropped.
    void find_all(std::string_view text, std::vector<ByteRange>& out) const;
    // The same, told whether `text` is all ASCII (is_ascii) by a caller that knows.
    void find_all(std::string_view text, std::vector<ByteRange>& out, bool text_is_ascii) const;
    std::vector<ByteRange> find_all(std::string_view text) const;

    // True when the text (folded too, when case-insensitive) contains the query anywhere, even
    // inside a character's expansion: the test for a text matched as a whole.
    bool occurs_in(std::string_view text) const;

private:
    TwoWaySearcher searcher_;
    bool case_sensitive_;
    bool ascii_needle_;
};

}  // namespace morv::unicode
