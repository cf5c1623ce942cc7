// A tab's identity: a number from a process-wide counter starting at 1, never reused.
#pragma once

#include <compare>
#include <cstdint>

namespace morv {

struct TabId {
    std::uint64_t value = 0;
    friend auto operator<=>(const TabId&, const TabId&) = default;
};

}  // namespace morv
