/*
 * Decodes, encodes, checks and repairs UTF-8, with decode as the one judge of what is well formed.
 * The backward step, the validity check and the repair rely on it. A bad sequence comes back as
 * REPLACEMENT with the number of bytes to skip, so their walks advance past it.
 */
#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace morv::utf8 {
namespace {

inline unsigned char byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

inline bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Decoded decode(std::string_view s, std::size_t at) {
    // With `at` beyond the end this subtraction would wrap around, so callers must keep it below
    // the size.
    const std::size_t n = s.size() - at;
    const unsigned char b0 = byte(s, at);
    if (b0 < 0x80)
        return {b0, 1};
    // Bounds of the second byte per the well-formed table (Unicode 3.9, table 3-7).
    unsigned char lo = 0x80, hi = 0xBF;
    std::size_t len;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        // After E0 a lower second byte would be an overlong form of a value below U+0800; after ED
        // a higher one would be a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        // Likewise F0 excludes overlong forms of values below U+10000, and F4 stops at U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 upwards cannot start a character.
        return {REPLACEMENT, 1};
    }
    for (std::size_t i = 1; i < len; ++i) {
        // Here i is the number of bytes accepted so far, so E2 82 at the end of the text is one
        // bad unit of size 2.
        if (i >= n)
            return {REPLACEMENT, i};
        const unsigned char b = byte(s, at + i);
        if (i == 1 ? (b < lo || b > hi) : !is_cont(b))
            return {REPLACEMENT, i};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

std::size_t previous_start(std::string_view s, std::size_t at) {
    // Step back over at most three continuation bytes, then check that the lead really spans
    // up to `at`; otherwise the last byte is an ill-formed unit of its own.
    std::size_t start = at - 1;
    std::size_t steps = 0;
    while (start > 0 && steps < 3 && is_cont(byte(s, start))) {
        --start;
        ++steps;
    }
    // For C3 A9 80 and `at` 3 the walk reaches C3, whose character ends at 2, so the stray 80
    // counts alone and the result is 2.
    if (start + decode(s, start).size == at)
        return start;
    return at - 1;
}

std::size_t encoded_size(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    // Surrogates also land here, and 3 is right for them because append writes U+FFFD instead.
    if (cp < 0x10000) return 3;
    if (cp <= 0x10FFFF) return 4;
    return 3;  // U+FFFD
}

void append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

bool is_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // ASCII 32 and then eight bytes at a time: none has its top bit set.
        if (i + 32 <= s.size()) {
            std::uint64_t w[4];
            // memcpy allows a load at any alignment, and the mask is the same in every byte, so
            // byte order does not matter.
            std::memcpy(w, s.data() + i, 32);
            if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (byte(s, i) < 0x80) {
            ++i;
            continue;
        }
        Decoded d = decode(s, i);
        // Size 3 alone does not prove a real U+FFFD: a four-byte sequence missing its last byte
        // also gives REPLACEMENT with size 3, so the bytes are compared.
        if (d.cp == REPLACEMENT && !(d.size == 3 && s.substr(i, 3) == "\xEF\xBF\xBD"))
            return false;
        i += d.size;
    }
    return true;
}

std::string repair(std::string_view s) {
    if (is_valid(s))
        return std::string(s);
    std::string out;
    // A bad single byte grows to three, so the output can outgrow this reservation and reallocate.
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decode(s, i);
        append(out, d.cp);
        i += d.size;
    }
    return out;
}

}  // namespace morv::utf8
