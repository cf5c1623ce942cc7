// How many bytes two arrays share at their start or before their end, compared a block at a
// time: texts laid out again after an edit are compared with the ones before on every build.
#pragma once

#include <cstddef>
#include <cstring>

namespace morv::text::detail {

// The bytes a[0, n) and b[0, n) share at their start.
inline std::size_t same_front(const char* a, const char* b, std::size_t n) {
    constexpr std::size_t BLOCK = 256;
    std::size_t i = 0;
    while (i + BLOCK <= n && std::memcmp(a + i, b + i, BLOCK) == 0)
        i += BLOCK;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The bytes the n bytes before a_end and before b_end share at their end.
inline std::size_t same_back(const char* a_end, const char* b_end, std::size_t n) {
    constexpr std::size_t BLOCK = 256;
    std::size_t i = 0;
    while (i + BLOCK <= n && std::memcmp(a_end - i - BLOCK, b_end - i - BLOCK, BLOCK) == 0)
        i += BLOCK;
    while (i < n && a_end[-std::ptrdiff_t(i) - 1] == b_end[-std::ptrdiff_t(i) - 1])
        ++i;
    return i;
}

}  // namespace morv::text::detail
