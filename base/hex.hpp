// Hexadecimal text: the value of one digit, and bytes written as pairs of digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morv {

// 0 to 15 for '0'-'9', 'a'-'f', 'A'-'F'; -1 for anything else.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of a text of digit pairs (either case); none for an odd length or a non-digit.
inline std::optional<std::string> decode_hex_pairs(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit_value(text[i]), lo = hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace morv
