// The words of a text that the en_US dictionary judges: ICU's letter segments (UAX #29 over
// UTF-16) that hold a Latin letter and no control character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morv::spell::detail {

struct CheckableWord {
    std::size_t byte_start = 0, byte_end = 0;     // into the UTF-8 text
    std::uint64_t unit_start = 0, unit_end = 0;   // into its UTF-16 form
};

// In text order. Ill-formed bytes read as one U+FFFD each, which is never part of a word.
std::vector<CheckableWord> checkable_words(std::string_view text);

}  // namespace morv::spell::detail
