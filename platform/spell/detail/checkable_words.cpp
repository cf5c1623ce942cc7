/*
 * Cuts UTF-8 text into the words worth a dictionary lookup. The text is first converted to UTF-16,
 * the form ICU's word iterator works on, together with a table that leads from each unit back to
 * its byte. Segments that ICU marks as letters and that pass the script and control character test
 * are returned with both kinds of position. The iterator belongs to the calling thread, so calls
 * on different threads share no state.
 */
#include "platform/spell/detail/checkable_words.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/check.hpp"
#include "base/utf8.hpp"

namespace morv::spell::detail {
namespace {

// One iterator per thread, pointed at each new text; opening one loads its rules.
UBreakIterator* word_iterator() {
    struct Holder {
        UBreakIterator* it = nullptr;
        ~Holder() {
            if (it)
                ubrk_close(it);
        }
    };
    thread_local Holder holder;
    if (!holder.it) {
        UErrorCode status = U_ZERO_ERROR;
        holder.it = ubrk_open(UBRK_WORD, "en_US", nullptr, 0, &status);
        check(U_SUCCESS(status) && holder.it, "ICU word break rules are not available");
    }
    return holder.it;
}

// byte_at is one longer than units, so the end index of a word that closes the text can be looked
// up as well.
struct Utf16 {
    std::vector<UChar> units;
    std::vector<std::size_t> byte_at;  // byte offset of each unit's code point, plus the end
};

Utf16 to_utf16(std::string_view text) {
    Utf16 out;
    // No code point takes more units than bytes (four bytes become two units at most), so the byte
    // count is enough room.
    out.units.reserve(text.size());
    out.byte_at.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        if (d.cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600, which gives the pair D83D DE00. Both units get
            // the same byte offset.
            out.units.push_back(static_cast<UChar>(0xD800 + ((d.cp - 0x10000) >> 10)));
            out.units.push_back(static_cast<UChar>(0xDC00 + ((d.cp - 0x10000) & 0x3FF)));
            out.byte_at.push_back(i);
            out.byte_at.push_back(i);
        } else {
            out.units.push_back(static_cast<UChar>(d.cp));
            out.byte_at.push_back(i);
        }
        i += d.size;
    }
    out.byte_at.push_back(text.size());
    return out;
}

// A Latin letter somewhere, and no control character anywhere.
bool judged(const UChar* units, std::int32_t length) {
    bool latin = false;
    for (std::int32_t i = 0; i < length;) {
        UChar32 cp;
        U16_NEXT(units, i, length, cp);
        if (u_charType(cp) == U_CONTROL_CHAR)
            return false;
        // The script lookup stops after the first Latin letter, but the loop goes on, as a later
        // control character still rejects the segment.
        if (!latin && u_isUAlphabetic(cp)) {
            UErrorCode status = U_ZERO_ERROR;
            latin = uscript_getScript(cp, &status) == USCRIPT_LATIN && U_SUCCESS(status);
        }
    }
    return latin;
}

}  // namespace

std::vector<CheckableWord> checkable_words(std::string_view text) {
    std::vector<CheckableWord> words;
    if (text.empty())
        return words;
    const Utf16 u = to_utf16(text);
    // ICU takes the length as a signed 32-bit number.
    check(u.units.size() < static_cast<std::size_t>(INT32_MAX), "text too long for the word iterator");
    UBreakIterator* it = word_iterator();
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(it, u.units.data(), static_cast<std::int32_t>(u.units.size()), &status);
    check(U_SUCCESS(status), "ICU word break iterator rejected its text");
    std::int32_t start = ubrk_first(it);
    for (std::int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        const std::int32_t rule = ubrk_getRuleStatus(it);
        // Drops spaces, punctuation, numbers and ideographs. The loop header still moves `start`
        // on after a `continue`.
        if (rule < UBRK_WORD_LETTER || rule >= UBRK_WORD_LETTER_LIMIT || end <= start)
            continue;
        if (!judged(u.units.data() + start, end - start))
            continue;
        // For an emoji, a space and "teh", the word has bytes 5 to 8 but units 3 to 6.
        words.push_back({u.byte_at[static_cast<std::size_t>(start)], u.byte_at[static_cast<std::size_t>(end)],
                         static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end)});
    }
    // Leave no pointer into this text behind.
    ubrk_setText(it, nullptr, 0, &status);
    return words;
}

}  // namespace morv::spell::detail
