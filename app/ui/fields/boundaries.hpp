// What the interface's text fields share: caret stops by grapheme cluster and by word, the word
// segment under an offset, the cleaning of text on its way in, and the snapshots of their undo.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace morv::ui {

// A byte range of a field's text, start <= end.
struct FieldRange {
    std::size_t start = 0, end = 0;
    friend bool operator==(const FieldRange&, const FieldRange&) = default;
};

// The first stop after `offset`: the end of the grapheme cluster there, or with `by_word` the
// end of the first word segment after it that holds a letter or digit (the text length when
// none does). The length at or past the end. An offset inside a UTF-8 sequence counts from the
// next character.
std::size_t next_boundary(std::string_view text, std::size_t offset, bool by_word);
// The last stop before `offset`: the start of the cluster before it, or with `by_word` the
// start of the last word segment before it that holds a letter or digit (0 when none does).
// 0 at 0; an offset past the end counts from the end.
std::size_t prev_boundary(std::string_view text, std::size_t offset, bool by_word);

// The word segment (words, spaces and punctuation alike) that holds `offset`; an offset at the
// end belongs to the last segment. {0, 0} for an empty text.
FieldRange word_range_at(std::string_view text, std::size_t offset);

// Text on its way into a one-line field: ill-formed UTF-8 repaired to U+FFFD, tab, line feed and
// carriage return each a space, the other control characters (U+0000 to U+001F, U+007F to
// U+009F) dropped.
std::string sanitize_field_text(std::string_view text);
// Text on its way into a text area: ill-formed UTF-8 repaired, CR LF and a lone CR each one line
// feed, and the control characters other than tab and line feed dropped, as for a document field.
std::string sanitize_area_text(std::string_view text);

struct FieldSnapshot {
    std::string text;
    std::size_t caret = 0, anchor = 0;
    friend bool operator==(const FieldSnapshot&, const FieldSnapshot&) = default;
};

// Whole states, oldest first. `push_bounded` drops the oldest first when `limit` are held;
// undo and redo move states between two lists with plain `push` and `pop`.
class SnapshotList {
public:
    void push_bounded(FieldSnapshot s, std::size_t limit);
    void push(FieldSnapshot s) { states_.push_back(std::move(s)); }
    FieldSnapshot pop();  // the newest; the list must not be empty
    bool empty() const { return states_.empty(); }
    std::size_t size() const { return states_.size(); }
    void clear() { states_.clear(); }

private:
    std::deque<FieldSnapshot> states_;
};

}  // namespace morv::ui
