/*
 * Answers case mapping, character class and trimming questions through ICU, working in UTF-8
 * outside and UTF-16 inside. The case functions append to the caller's string and share one helper
 * that maps a single code point, so neighbouring characters never affect a result. Trimming
 * decodes characters from either end and returns a view into the caller's bytes, which must
 * outlive it.
 */
#include "platform/unicode/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

using MapFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Runs one of ICU's full string mappings over a single code point.
void append_mapped(std::string& out, char32_t cp, bool fold, MapFn map) {
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(cp));
    UChar dst[16];
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects ICU's root rules; a null one would take the process default, so
    // results could vary by machine.
    int32_t len = fold ? u_strFoldCase(dst, 16, src, src_len, U_FOLD_CASE_DEFAULT, &status)
                       : map(dst, 16, src, src_len, "", &status);
    // A result of exactly 16 units is only a "not terminated" warning, not a failure, so the loop
    // below relies on len and not on a NUL.
    if (U_FAILURE(status) || len > 16) {
        utf8::append(out, cp);
        return;
    }
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        // Advances i by one unit, or by two for a surrogate pair.
        U16_NEXT(dst, i, len, c);
        utf8::append(out, static_cast<char32_t>(c));
    }
}

}  // namespace

void append_case_fold(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
        return;
    }
    append_mapped(out, cp, true, nullptr);
}

std::string case_fold(std::string_view text) {
    std::string out;
    // Only a first guess, since folding can grow the text: U+0130 goes from 2 bytes to 3.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        append_case_fold(out, d.cp);
        i += d.size;
    }
    return out;
}

void append_full_upper(std::string& out, char32_t cp) { append_mapped(out, cp, false, u_strToUpper); }

void append_full_lower(std::string& out, char32_t cp) { append_mapped(out, cp, false, u_strToLower); }

bool is_white_space(char32_t cp) {
    // ASCII, the common case, without the property lookup: tab to carriage return, and space.
    if (cp < 0x80)
        return cp == ' ' || (cp >= '\t' && cp <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alphabetic(char32_t cp) { return u_isUAlphabetic(static_cast<UChar32>(cp)); }

bool is_numeric(char32_t cp) {
    int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
    // Covers ½ (No) and Ⅷ (Nl) as well as digits; Ⅷ is also alphabetic, so the classes overlap.
    return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_punctuation(char32_t cp) { return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_P_MASK) != 0; }

bool is_symbol(char32_t cp) { return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_S_MASK) != 0; }

std::string_view trim_white_space_start(std::string_view text) {
    while (!text.empty()) {
        utf8::Decoded d = utf8::decode(text, 0);
        if (!is_white_space(d.cp))
            break;
        text.remove_prefix(d.size);
    }
    return text;
}

std::string_view trim_white_space_end(std::string_view text) {
    while (!text.empty()) {
        std::size_t at = utf8::previous_start(text, text.size());
        if (!is_white_space(utf8::decode(text, at).cp))
            break;
        // With "a" then U+00A0, at is 1 and both bytes of the space go.
        text.remove_suffix(text.size() - at);
    }
    return text;
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

// True for empty text too.
bool is_all_white_space(std::string_view text) { return trim_white_space_start(text).empty(); }

}  // namespace morv::unicode
