// Line break opportunities and grapheme boundaries through ICU.
#include "platform/text/breaks.hpp"

#include <unicode/ubrk.h>

#include <string>

#include "base/utf8.hpp"

namespace morv::text {

namespace {

// UTF-16 copy of the text with the byte offset of every UTF-16 unit (and of the end).
struct Utf16 {
    std::u16string units;
    std::vector<std::size_t> to_byte;
    explicit Utf16(std::string_view s) {
        units.reserve(s.size());
        to_byte.reserve(s.size() + 1);
        for (std::size_t at = 0; at < s.size();) {
            auto d = utf8::decode(s, at);
            if (d.cp >= 0x10000) {
                // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00. The base
                // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step.
                units.push_back(char16_t(0xD7C0 + (d.cp >> 10)));
                units.push_back(char16_t(0xDC00 | (d.cp & 0x3FF)));
                // Both halves map to the character's first byte, which keeps to_byte in step with
                // units.
                to_byte.push_back(at);
                to_byte.push_back(at);
            } else {
                units.push_back(char16_t(d.cp));
                to_byte.push_back(at);
            }
            at += d.size;
        }
        // ICU also reports the end of the text as a boundary, and this entry is what that index
        // reads.
        to_byte.push_back(s.size());
    }
};

template <class F>
void walk(UBreakIteratorType type, std::string_view text, F&& f) {
    // The iterator refers to these units without copying them, so they must outlive it.
    Utf16 u(text);
    UErrorCode err = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, "en", reinterpret_cast<const UChar*>(u.units.data()), int32_t(u.units.size()), &err);
    // Nothing is reported then: line_breaks returns an empty list and grapheme_boundaries just 0.
    if (U_FAILURE(err))
        return;
    for (int32_t b = ubrk_first(bi); b != UBRK_DONE; b = ubrk_next(bi))
        f(u.to_byte[std::size_t(b)], ubrk_getRuleStatus(bi));
    ubrk_close(bi);
}

}  // namespace

std::vector<BreakOpportunity> line_breaks(std::string_view text) {
    std::vector<BreakOpportunity> out;
    walk(UBRK_LINE, text, [&](std::size_t at, int32_t status) {
        if (at == 0)
            return;
        // The end counts as mandatory whatever its status. "a\nb" gives 2, by its hard status, and
        // 3, by being the end.
        out.push_back({at, at == text.size() || (status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT)});
    });
    return out;
}

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
    std::vector<std::size_t> out;
    walk(UBRK_CHARACTER, text, [&](std::size_t at, int32_t) { out.push_back(at); });
    if (out.empty())
        out.push_back(0);
    return out;
}

}  // namespace morv::text
