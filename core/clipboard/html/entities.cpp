/*
 * Replaces character references in text and attribute values by the UTF-8 of the characters they
 * stand for. decode_entities copies the stretches between ampersands and hands each "&" to
 * decode_one, which either appends one character and reports the bytes it consumed, or reports 0
 * and appends nothing, so that the "&" stays literal. Numeric references pass through
 * numeric_char, names through the lookup in named_reference. There is no state between calls; the
 * caller owns the buffer that the returned view may point into.
 */
#include "core/clipboard/html/entities.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"

namespace morv::clipboard {
namespace {

struct Named {
    std::string_view name;
    char32_t cp;
};

// The size must match the rows: a missing row would leave an entry with an empty name and code
// point 0, which "&;" would then match.
constexpr std::array<Named, 50> NAMED = {{
    {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},       {"quot", 0x22},     {"apos", 0x27},
    {"nbsp", 0xA0},     {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"ndash", 0x2013},
    {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"hellip", 0x2026}, {"bull", 0x2022},   {"middot", 0xB7},
    {"copy", 0xA9},     {"reg", 0xAE},      {"trade", 0x2122},  {"deg", 0xB0},      {"times", 0xD7},
    {"divide", 0xF7},   {"euro", 0x20AC},   {"pound", 0xA3},    {"yen", 0xA5},      {"cent", 0xA2},
    {"sect", 0xA7},     {"para", 0xB6},     {"laquo", 0xAB},    {"raquo", 0xBB},    {"shy", 0xAD},
    {"zwj", 0x200D},    {"zwnj", 0x200C},   {"lrm", 0x200E},    {"rlm", 0x200F},    {"larr", 0x2190},
    {"rarr", 0x2192},   {"uarr", 0x2191},   {"darr", 0x2193},   {"hearts", 0x2665}, {"check", 0x2713},
    {"minus", 0x2212},  {"plusmn", 0xB1},   {"frac12", 0xBD},   {"iexcl", 0xA1},    {"iquest", 0xBF},
}};

// Names that are references even without their ";", as browsers read legacy pages.
bool is_legacy(std::string_view name) {
    // A name listed here must also be in NAMED, because decode_one looks the name up before it
    // asks whether the ";" may be absent.
    return name == "lt" || name == "gt" || name == "amp" || name == "reg" || name == "quot" ||
           name == "nbsp" || name == "copy";
}

// The HTML standard's replacement of numeric references 0x80-0x9F (Windows-1252); the five
// code points Windows-1252 leaves undefined stay as themselves.
constexpr std::array<char32_t, 32> C1_REPLACEMENT = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Expects a character that is_hex_digit accepts. Setting bit 0x20 lower-cases a letter, so 'F' and
// 'f' both give 15.
unsigned hex_value(char c) {
    if (is_digit(c))
        return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

char32_t numeric_char(std::uint64_t value) {
    // Tested first, since these values would otherwise pass the range checks below and come out as
    // control characters: 0x80 takes index 0 and becomes U+20AC.
    if (value >= 0x80 && value <= 0x9F)
        return C1_REPLACEMENT[value - 0x80];
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return utf8::REPLACEMENT;
    return static_cast<char32_t>(value);
}

// Decodes the reference at text[at] == '&' into `out`; returns the bytes consumed, or 0 when
// there is no reference there.
std::size_t decode_one(std::string_view text, std::size_t at, ReferenceContext context, std::string& out) {
    std::size_t i = at + 1;
    const std::size_t n = text.size();
    if (i < n && text[i] == '#') {
        ++i;
        bool hex = i < n && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        std::size_t first = i;
        std::uint64_t value = 0;
        // At most eight digits count; eight hexadecimal digits still fit in 64 bits.
        while (i < n && (hex ? is_hex_digit(text[i]) : is_digit(text[i]))) {
            // Digits past the eighth are consumed without being counted, so no length of input
            // overflows `value`: "&#999999999;" is evaluated as 99999999, which is past U+10FFFF
            // and becomes the replacement character.
            if (i - first < 8)
                value = value * (hex ? 16 : 10) + (hex ? hex_value(text[i]) : static_cast<unsigned>(text[i] - '0'));
            ++i;
        }
        // Without a digit, as in "&#;" or "&#x", nothing is a reference, and the caller copies the
        // characters literally.
        if (i == first)
            return 0;
        if (i < n && text[i] == ';')
            ++i;
        utf8::append(out, numeric_char(value));
        return i - at;
    }
    std::size_t first = i;
    while (i < n && is_alnum(text[i]))
        ++i;
    // The name is the whole run of letters and digits, so "&ltx" looks up "ltx", finds nothing and
    // stays literal.
    std::string_view name = text.substr(first, i - first);
    std::optional<char32_t> cp = named_reference(name);
    if (!cp)
        return 0;
    if (i < n && text[i] == ';') {
        utf8::append(out, *cp);
        // The added 1 is the ";": "&amp;" consumes 5 bytes.
        return i + 1 - at;
    }
    // Without its ";", "&euro" stays literal while "&nbsp" goes on to the context check.
    if (!is_legacy(name))
        return 0;
    // Inside an attribute a bare name before "=" is part of a query, not a reference.
    if (context == ReferenceContext::Attribute && i < n && (text[i] == '=' || is_alnum(text[i])))
        return 0;
    utf8::append(out, *cp);
    return i - at;
}

}  // namespace

std::optional<char32_t> named_reference(std::string_view name) {
    for (const Named& entry : NAMED)
        if (entry.name == name)
            return entry.cp;
    return std::nullopt;
}

// `text` must not point into `buffer`, which is cleared before `text` is copied. The result is
// valid as long as whichever of the two it views.
std::string_view decode_entities(std::string_view text, std::string& buffer, ReferenceContext context) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos)
        return text;
    buffer.clear();
    // Enough for the whole result, since a reference is at least as long as the UTF-8 it becomes.
    buffer.reserve(text.size());
    std::size_t copied = 0;
    while (amp != std::string_view::npos) {
        buffer.append(text.substr(copied, amp - copied));
        std::size_t used = decode_one(text, amp, context, buffer);
        if (used == 0) {
            buffer.push_back('&');
            copied = amp + 1;
        } else {
            copied = amp + used;
        }
        // The search resumes in the source after the consumed bytes, so decoded output is not
        // decoded again: "&amp;lt;" gives "&lt;". After a literal "&" it resumes at the next byte,
        // so "&&amp;" gives "&&".
        amp = text.find('&', copied);
    }
    buffer.append(text.substr(copied));
    return buffer;
}

std::string decode_entities(std::string_view text, ReferenceContext context) {
    std::string buffer;
    std::string_view out = decode_entities(text, buffer, context);
    // Equal addresses mean that the view is the input and `buffer` was left unused, so the input
    // is copied.
    if (out.data() == text.data())
        return std::string(text);
    return buffer;
}

}  // namespace morv::clipboard
