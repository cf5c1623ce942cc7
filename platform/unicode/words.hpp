// Word segmentation (UAX #29 word boundaries, ICU's rules) over UTF-8 text, in byte offsets.
// A segment is a word when it holds an alphanumeric character: Alphabetic, or general category
// Nd, Nl or No. Spaces, punctuation, symbols and U+FFFC are not words.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/unicode/grapheme.hpp"

namespace morv::unicode {

struct WordSegment {
    std::size_t start = 0, end = 0;
    bool word = false;

    friend bool operator==(const WordSegment&, const WordSegment&) = default;
};

// Every segment of `text` in order; they cover the text without gaps.
std::vector<WordSegment> word_segments(std::string_view text);

// True when `text` holds an Alphabetic character or one of general category Nd, Nl or No.
bool holds_alphanumeric(std::string_view text);

// The end of the first word of text[offset, end) (segmented from `offset`), the text length
// when there is no word there, none at the end. An offset past the end or off a character
// boundary gives none.
std::optional<std::size_t> next_word(std::string_view text, std::size_t offset);
// The start of the last word of text[0, offset), 0 when there is none, none at 0. An offset
// past the end or off a character boundary gives none.
std::optional<std::size_t> prev_word(std::string_view text, std::size_t offset);

// The same over a field's runs with their real texts (an atom is its U+FFFC); the texts are
// joined first unless there is a single run.
std::optional<std::size_t> next_word(std::span<const TextRun> runs, std::size_t offset);
std::optional<std::size_t> prev_word(std::span<const TextRun> runs, std::size_t offset);

}  // namespace morv::unicode
