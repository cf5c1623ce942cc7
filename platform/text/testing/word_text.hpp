// Test texts: words of a vocabulary in a fixed pseudo-random order, each followed by a gap (a
// space unless told), to about a length.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace morv::text::testing {

inline std::string words_to(std::initializer_list<std::string_view> vocabulary, std::size_t bytes,
                            std::string_view gap = " ", std::uint32_t seed = 777) {
    const std::vector<std::string_view> words(vocabulary);
    std::string s;
    std::uint32_t x = seed;
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % words.size()];
        s += gap;
    }
    return s;
}

}  // namespace morv::text::testing
