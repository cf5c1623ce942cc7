#include "platform/unicode/words.hpp"

#include <cstdint>
#include <string>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "base/check.hpp"
#include "base/error.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

// Opening a break iterator loads its rules; one per thread is kept and pointed at each new text.
// ICU's root rules follow CLDR in leaving the colons U+003A, U+FE55 and U+FF1A out of MidLetter
// (so "a:b" splits); its Swedish rules are the root rules with them in, which is the default
// word segmentation of UAX #29. Nothing else differs between the two.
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
        holder.it = ubrk_open(UBRK_WORD, "sv", nullptr, 0, &status);
        check(U_SUCCESS(status) && holder.it, "ICU word break rules are not available");
    }
    return holder.it;
}

// The word iterator over one UTF-8 text, whose native offsets are byte offsets.
class WordBreaks {
public:
    explicit WordBreaks(std::string_view text) : it_(word_iterator()) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&ut_, text.empty() ? "" : text.data(), static_cast<int64_t>(text.size()), &status);
        ubrk_setUText(it_, &ut_, &status);
        check(U_SUCCESS(status), "ICU word break iterator rejected its text");
    }
    ~WordBreaks() { utext_close(&ut_); }
    WordBreaks(const WordBreaks&) = delete;
    WordBreaks& operator=(const WordBreaks&) = delete;

    UBreakIterator* get() const { return it_; }

private:
    UBreakIterator* it_;
    UText ut_ = UTEXT_INITIALIZER;
};

std::string joined(std::span<const TextRun> runs) {
    std::string out;
    for (const TextRun& r : runs)
        out += r.text;
    return out;
}

}  // namespace

bool holds_alphanumeric(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (static_cast<unsigned>((b | 0x20) - 'a') < 26 || static_cast<unsigned>(b - '0') < 10)
                return true;
            ++i;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, i);
        if (is_alphabetic(d.cp) || is_numeric(d.cp))
            return true;
        i += d.size;
    }
    return false;
}

std::vector<WordSegment> word_segments(std::string_view text) {
    std::vector<WordSegment> out;
    if (text.empty())
        return out;
    WordBreaks breaks(text);
    UBreakIterator* it = breaks.get();
    std::size_t start = static_cast<std::size_t>(ubrk_first(it));
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; end = ubrk_next(it)) {
        const auto e = static_cast<std::size_t>(end);
        out.push_back({start, e, holds_alphanumeric(text.substr(start, e - start))});
        start = e;
    }
    return out;
}

std::optional<std::size_t> next_word(std::string_view text, std::size_t offset) {
    if (offset >= text.size() || !utf8::is_boundary(text, offset))
        return std::nullopt;
    const std::string_view rest = text.substr(offset);
    WordBreaks breaks(rest);
    UBreakIterator* it = breaks.get();
    std::size_t start = static_cast<std::size_t>(ubrk_first(it));
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; end = ubrk_next(it)) {
        const auto e = static_cast<std::size_t>(end);
        if (holds_alphanumeric(rest.substr(start, e - start)))
            return offset + e;
        start = e;
    }
    return text.size();
}

std::optional<std::size_t> prev_word(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset > text.size() || !utf8::is_boundary(text, offset))
        return std::nullopt;
    const std::string_view head = text.substr(0, offset);
    WordBreaks breaks(head);
    UBreakIterator* it = breaks.get();
    std::size_t end = static_cast<std::size_t>(ubrk_last(it));
    for (int32_t start = ubrk_previous(it); start != UBRK_DONE; start = ubrk_previous(it)) {
        const auto s = static_cast<std::size_t>(start);
        if (holds_alphanumeric(head.substr(s, end - s)))
            return s;
        end = s;
    }
    return 0;
}

std::optional<std::size_t> next_word(std::span<const TextRun> runs, std::size_t offset) {
    if (runs.size() == 1)
        return next_word(runs[0].text, offset);
    return next_word(joined(runs), offset);
}

std::optional<std::size_t> prev_word(std::span<const TextRun> runs, std::size_t offset) {
    if (runs.size() == 1)
        return prev_word(runs[0].text, offset);
    return prev_word(joined(runs), offset);
}

}  // namespace morv::unicode
