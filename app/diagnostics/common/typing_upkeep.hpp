// Interface upkeep while typing: 300 keys typed into the large fixture with the interface of a
// 1,100 × 800-point window refreshed after each, as the shell refreshes it for a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "base/error.hpp"

namespace morv::diagnostics {

struct TypingUpkeep {
    std::vector<std::chrono::nanoseconds> refreshes;  // one per key
    std::uint64_t header_rebuilds = 0;                // of the top bar, after the first refresh
};

// Key k (from 0) is a space when k mod 6 is 5, else "x"; each is inserted, dims the interface
// (the typing fade) and is followed by one timed refresh: the view settled, the interface
// updated. An error when the fixture or its paragraph is missing, or a key did not edit.
Result<TypingUpkeep> measure_typing_upkeep(std::size_t keys = 300);

}  // namespace morv::diagnostics
