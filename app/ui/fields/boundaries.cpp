/*
 * Finds the places where a caret may stop in UTF-8 text, cleans text before a field takes it, and
 * keeps the saved states of undo. Offsets are bytes: each lookup first brings an offset onto a
 * character boundary, then asks the unicode helpers for the cluster or word stop. Cleaning repairs
 * the encoding before it looks at characters, so its loops step over whole sequences.
 */
#include "app/ui/fields/boundaries.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/words.hpp"

namespace morv::ui {
namespace {

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Expects repaired text, since the step by d.size relies on whole sequences. U+0080 to U+009F take
// two bytes, so they are found only after decoding.
bool needs_field_cleaning(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                return true;
            ++i;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, i);
        if (is_control(d.cp))
            return true;
        i += d.size;
    }
    return false;
}

}  // namespace

std::size_t next_boundary(std::string_view text, std::size_t offset, bool by_word) {
    if (offset >= text.size())
        return text.size();
    // Inside a two-byte character followed by "a", offset 1 moves to 2, and 2 is then the stop;
    // asking for the next cluster from there would skip the "a".
    std::size_t at = offset;
    while (!utf8::is_boundary(text, at))
        ++at;
    if (at >= text.size())
        return text.size();
    if (by_word)
        return unicode::next_word(text, at).value_or(text.size());
    if (at != offset)  // already past the offset: the cluster stop at or after this character
        return unicode::ceil_grapheme(text, at);
    return unicode::next_grapheme(text, at).value_or(text.size());
}

std::size_t prev_boundary(std::string_view text, std::size_t offset, bool by_word) {
    std::size_t at = std::min(offset, text.size());
    // Noted before the loop moves `at`: an offset inside a character stops at the start of that
    // character's own cluster, one on a boundary goes to the cluster before.
    const bool inside = !utf8::is_boundary(text, at);
    while (!utf8::is_boundary(text, at))
        --at;
    if (by_word) {
        if (inside)  // the character the offset falls in counts as before it
            at = at + utf8::decode(text, at).size;
        return at == 0 ? 0 : unicode::prev_word(text, at).value_or(0);
    }
    if (inside)
        return unicode::floor_grapheme(text, at);
    return at == 0 ? 0 : unicode::prev_grapheme(text, at).value_or(0);
}

FieldRange word_range_at(std::string_view text, std::size_t offset) {
    if (text.empty())
        return {};
    offset = std::min(offset, text.size());
    while (!utf8::is_boundary(text, offset))
        --offset;
    const auto segments = unicode::word_segments(text);
    for (const unicode::WordSegment& s : segments)
        if (offset >= s.start && offset < s.end)
            return {s.start, s.end};
    // An offset at the length gets here, because a segment excludes its end: in "ab cd", 5 gives
    // {3, 5}, while 2 gives the space, {2, 3}.
    check(!segments.empty(), "word segments of a non-empty text");
    return {segments.back().start, segments.back().end};
}

std::string sanitize_field_text(std::string_view text) {
    // Declared outside the branch because `text` becomes a view of it and is read until the
    // return.
    std::string repaired;
    if (!utf8::is_valid(text)) {
        repaired = utf8::repair(text);
        text = repaired;
    }
    if (!needs_field_cleaning(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        // Each character is replaced by itself, so CR LF becomes two spaces.
        if (d.cp == '\t' || d.cp == '\n' || d.cp == '\r')
            out.push_back(' ');
        else if (!is_control(d.cp))
            out.append(text.substr(i, d.size));
        i += d.size;
    }
    return out;
}

std::string sanitize_area_text(std::string_view text) {
    return clean_text(utf8::is_valid(text) ? std::string(text) : utf8::repair(text));
}

void SnapshotList::push_bounded(FieldSnapshot s, std::size_t limit) {
    // With 100 held and a limit of 100, one state goes and the new one makes 100 again. A limit of
    // 0 still leaves the new state held.
    while (!states_.empty() && states_.size() >= limit)
        states_.pop_front();
    states_.push_back(std::move(s));
}

FieldSnapshot SnapshotList::pop() {
    check(!states_.empty(), "undo list popped while empty");
    FieldSnapshot s = std::move(states_.back());
    states_.pop_back();
    return s;
}

}  // namespace morv::ui
