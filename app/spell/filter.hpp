// The spelling exclusion filter: which parts of a rich-text field are prose. A filtered copy of
// a field range has everything else (addresses, paths, code and verbatim runs, inline objects,
// words cut off at the range's edges, identifiers, acronyms and numbers) overwritten byte for
// byte with spaces, so every offset in it is the offset in the range, and lists the words left
// to check. Pure functions; offsets are UTF-8 byte offsets into the joined run texts, in which
// an inline object is its U+FFFC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/rich_text.hpp"
#include "core/spell_check/spell_range.hpp"

namespace morv {

struct FilteredText {
    std::string text;                 // the range's bytes, masked ones turned into spaces
    std::vector<SpellRange> masked;   // into `text`: sorted, none empty, none touching another
    std::vector<SpellRange> words;    // into `text`, in order; never empty in a returned value
    std::uint64_t base = 0;           // field offset of `text`'s first byte
    friend bool operator==(const FilteredText&, const FilteredText&) = default;
};

// Filters the field range [start, end), clamped to the text. Nothing when the range is empty,
// lies inside one whitespace-free token, leaves no word to check, or does not start and end on
// character boundaries.
std::optional<FilteredText> spell_mask_ranges(std::span<const InlineRun> runs, std::size_t start, std::size_t end);

// Whether the word `range` of the field would be handed to the spell checker if its
// surroundings were filtered.
bool spell_range_checkable(std::span<const InlineRun> runs, SpellRange range);

// Splits a filtered text into chunks of whole words (maximal runs of non-whitespace), each at
// most `maximum` UTF-16 code units from its first word's start to its last word's end. A word
// longer than that on its own is in no chunk.
std::vector<SpellRange> spell_chunk_ranges(std::string_view text, std::size_t maximum);

// Shortens [start, end) to at most `budget` bytes, cut at the last whitespace or inline object
// that fits. When the first word alone is longer than the budget the result is empty, or with
// `force` cut after the last whole character that fits.
SpellRange spell_word_ranges(std::span<const InlineRun> runs, std::size_t start, std::size_t end, std::size_t budget,
                             bool force);

// When text[at - word.size(), at) is `word` (ASCII letters compared without case; words of 3
// to 6 letters) and the character before it is none, or neither alphanumeric nor one of
// "/@\_": that start.
std::optional<std::size_t> ends_with_word_ci(std::string_view text, std::size_t at, std::string_view word);
// name@domain.tld: a non-empty name, and a domain of alphanumerics, "-" and "." that holds a
// "." but does not start with one; the token does not end with ".".
bool looks_like_email(std::string_view token);
// Identifiers, acronyms and numbers: "_" or a digit anywhere, camelCase, HTTPServer, or at least
// two ASCII capitals and no other letters ("ALLCAPS", "OK"; not "I" or "NASA's").
bool looks_like_code_word(std::string_view word);

// Drops empty ranges, sorts by start and merges overlapping and touching ones.
void merge_ranges(std::vector<SpellRange>& ranges);
// Writes spaces over each range. A range out of bounds or splitting a character stops the
// program ("mask ranges are on UTF-8 boundaries").
void blank_masked_ranges(std::string& text, std::span<const SpellRange> ranges);

}  // namespace morv
