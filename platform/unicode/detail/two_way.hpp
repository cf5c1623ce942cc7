// Substring search by the two-way algorithm (Crochemore and Perrin): linear time, constant
// extra space, no per-alphabet tables, so a query is prepared once and run over many texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morv::unicode {

class TwoWaySearcher {
public:
    explicit TwoWaySearcher(std::string_view needle);

    const std::string& needle() const { return needle_; }

    // The first occurrence of the needle in `haystack` at or after `from`, as
    // std::string_view::find gives it (an empty needle is found at `from` when from <= size).
    std::size_t find(std::string_view haystack, std::size_t from = 0) const;

private:
    std::string needle_;
    std::ptrdiff_t split_ = -1;  // the critical factorisation: needle_[0, split_] and the rest
    std::size_t period_ = 1;
    bool periodic_ = false;      // the left part repeats within the period: remember the match
};

}  // namespace morv::unicode
