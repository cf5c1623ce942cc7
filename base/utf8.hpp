// UTF-8 primitives shared by every layer. Offsets are byte offsets; decoding never reads past
// the end and turns ill-formed sequences into U+FFFD one byte at a time, so a walk always advances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morv::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
    char32_t cp;       // U+FFFD for an ill-formed sequence
    std::size_t size;  // bytes consumed, at least 1 when not at the end
};

// Decodes the code point starting at byte `at` (at < s.size()).
Decoded decode(std::string_view s, std::size_t at);

// The start of the code point that ends just before byte `at` (0 < at <= s.size()).
std::size_t previous_start(std::string_view s, std::size_t at);

// Appends the UTF-8 form of `cp` (surrogates and values past U+10FFFF become U+FFFD).
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// Bytes of the UTF-8 form of `cp`.
std::size_t encoded_size(char32_t cp);

bool is_valid(std::string_view s);

// Replaces every ill-formed sequence with U+FFFD (maximal subparts, as the Unicode standard
// recommends); valid text is returned unchanged.
std::string repair(std::string_view s);

// True when `at` is 0, the end, or the first byte of a code point.
inline bool is_boundary(std::string_view s, std::size_t at) {
    return at == 0 || at == s.size() ||
           (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80);
}

}  // namespace morv::utf8
