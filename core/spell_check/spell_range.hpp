// A misspelled word or a checked span: start and end (exclusive) as UTF-8 byte offsets into a
// field's text, the joined texts of its runs.
#pragma once

#include <compare>
#include <cstdint>

namespace morv {

struct SpellRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    friend auto operator<=>(const SpellRange&, const SpellRange&) = default;
};

}  // namespace morv
