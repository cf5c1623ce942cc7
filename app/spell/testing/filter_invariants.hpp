// Test support: what every filtered text must keep, checked against the runs it came from.
// Returns the first broken promise, or nothing.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/spell/filter.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::testing {

// The filter's offsets are bytes into all runs laid end to end, so the check rebuilds that text to
// compare against.
inline std::string joined_text(std::span<const InlineRun> runs) {
    std::string out;
    for (const InlineRun& r : runs)
        out += r.text;
    return out;
}

inline std::optional<std::string> filter_breach(std::span<const InlineRun> runs, std::size_t start, std::size_t end,
                                                const FilteredText& f) {
    const std::string source = joined_text(runs);
    // Clamped like the filter's own range: start 4 and end 99 over ten bytes mean 4 to 10, six
    // bytes of text.
    const std::size_t lo = std::min(start, source.size()), hi = std::min(end, source.size());
    if (f.base != lo)
        return "base is not the clamped start";
    // Has to come before the loops, which use one index for both the text and the source.
    if (f.text.size() != hi - lo)
        return "text length differs from the range";
    if (!utf8::is_valid(f.text))
        return "text is not valid UTF-8";
    // One mark per byte: k for kept, m for masked.
    std::string blanked(f.text.size(), 'k');
    std::uint64_t previous_end = 0;
    for (std::size_t i = 0; i < f.masked.size(); ++i) {
        const SpellRange& m = f.masked[i];
        if (m.start >= m.end || m.end > f.text.size())
            return "empty or out-of-range mask";
        // Touching masks such as {2, 5} and {5, 8} are refused too; they should be one. The first
        // mask is exempt, since it may start at 0.
        if (i > 0 && m.start <= previous_end)
            return "masks overlap, touch or are out of order";
        previous_end = m.end;
        for (std::uint64_t b = m.start; b < m.end; ++b)
            blanked[b] = 'm';
    }
    for (std::size_t b = 0; b < f.text.size(); ++b) {
        if (blanked[b] == 'm' && f.text[b] != ' ')
            return "a masked byte is not a space";
        if (blanked[b] == 'k' && f.text[b] != source[lo + b])
            return "a byte outside the masks changed";
    }
    if (f.words.empty())
        return "no words";
    std::uint64_t word_end = 0;
    for (const SpellRange& w : f.words) {
        // Unlike masks, words may touch: {0, 3} followed by {3, 6} passes.
        if (w.start >= w.end || w.end > f.text.size() || w.start < word_end)
            return "empty, out-of-range or unordered word";
        word_end = w.end;
        for (std::uint64_t b = w.start; b < w.end; ++b)
            if (blanked[b] == 'm')
                return "a word overlaps a mask";
        if (!utf8::is_boundary(f.text, w.start) || !utf8::is_boundary(f.text, w.end))
            return "a word splits a character";
        // The end is exclusive, so the last character is found by stepping back from it.
        if (unicode::is_white_space(utf8::decode(f.text, w.start).cp) ||
            unicode::is_white_space(utf8::decode(f.text, utf8::previous_start(f.text, w.end)).cp))
            return "a word begins or ends with white space";
    }
    return std::nullopt;
}

}  // namespace morv::testing
