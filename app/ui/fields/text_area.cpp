/*
 * Edits text of several lines and maps between byte offsets, lines, columns and pointer positions.
 * Lines are not stored: they are found by scanning for line feeds, which sanitising leaves as the
 * only line breaks. Changes to the text go through insert, apart from undo and redo, which restore
 * saved states. Edits and caret moves set reveal_caret_, and the next painting then scrolls to the
 * caret. Two more pieces of state span several keys: the typing run, which joins typed text into
 * one undo step, and the goal column of Up and Down.
 */
#include "app/ui/fields/text_area.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "core/model/sanitize.hpp"

namespace morv::ui {

// An empty text has one line, and a line feed at the end opens another: "a\n" has two.
std::size_t line_count(std::string_view text) { return std::size_t(std::count(text.begin(), text.end(), '\n')) + 1; }

std::size_t line_start(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (; n > 0; --n) {
        const std::size_t lf = text.find('\n', at);
        // A line number past the last gives the text's length.
        if (lf == std::string_view::npos)
            return text.size();
        at = lf + 1;
    }
    return at;
}

std::size_t line_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    // Counts the line feeds before the offset, so a line feed belongs to the line it ends.
    return std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
}

std::size_t line_start_at(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    // The search starts one byte back, so a line feed at the offset itself is not taken for the
    // line's start: in "ab\ncd", 2 gives 0 and 3 gives 3. Offset 0 is handled apart because the
    // subtraction would wrap round and search the whole text.
    const std::size_t lf = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

std::size_t line_end_at(std::string_view text, std::size_t offset) {
    const std::size_t lf = text.find('\n', std::min(offset, text.size()));
    return lf == std::string_view::npos ? text.size() : lf;
}

TextArea::TextArea(std::string_view text, std::size_t caret) : text_(sanitize_area_text(text)) {
    // The caret is limited against the cleaned text, which may be shorter than the text passed in.
    caret = std::min(caret, text_.size());
    if (!utf8::is_boundary(text_, caret))
        caret = text_.size();
    caret_ = anchor_ = caret;
}

std::string_view TextArea::selected_text() const {
    const FieldRange s = selection();
    return std::string_view(text_).substr(s.start, s.end - s.start);
}

void TextArea::snapshot() {
    undo_.push_bounded(state(), UNDO_LIMIT);
    redo_.clear();
}

FieldResult TextArea::insert(std::string_view text, bool typed) {
    const std::string clean = sanitize_area_text(text);
    if (!has_selection() && clean.empty())
        return FieldResult::Unchanged;
    if (typed && clean.find('\n') == std::string::npos) {
        // Only the first insertion of a run saves a state: after typing "h" and "i", one undo
        // removes both. Redo needs no clearing within a run, because the run's first snapshot
        // emptied it and restore ends the run.
        if (!typing_run_ || undo_.empty()) {
            snapshot();
            typing_run_ = true;
        }
    } else {
        // Pasted text, line breaks and deletions are each an undo step of their own, and typing
        // after them starts a new run.
        snapshot();
        typing_run_ = false;
    }
    const FieldRange s = selection();
    text_.replace(s.start, s.end - s.start, clean);
    caret_ = anchor_ = s.start + clean.size();
    goal_column_.reset();
    reveal_caret_ = true;
    return FieldResult::Changed;
}

std::optional<std::string> TextArea::cut() {
    if (!has_selection())
        return std::nullopt;
    // The copy must be made before insert changes the text that the view points into.
    std::string copy(selected_text());
    typing_run_ = false;
    insert({}, false);
    return copy;
}

void TextArea::restore(FieldSnapshot s) {
    text_ = std::move(s.text);
    caret_ = std::min(s.caret, text_.size());
    anchor_ = std::min(s.anchor, text_.size());
    goal_column_.reset();
    // Without this, text typed after an undo would join the old run and save no state of its own.
    typing_run_ = false;
    reveal_caret_ = true;
}

bool TextArea::undo() {
    if (undo_.empty())
        return false;
    FieldSnapshot s = undo_.pop();
    // Saved before restore replaces the text, as redo would otherwise have nothing to return to.
    redo_.push(state());
    restore(std::move(s));
    return true;
}

bool TextArea::redo() {
    if (redo_.empty())
        return false;
    FieldSnapshot s = redo_.pop();
    undo_.push(state());
    restore(std::move(s));
    return true;
}

void TextArea::move_caret(std::size_t to, bool extend) {
    // A move that goes nowhere, such as Left at the start, does not pull a scrolled view back to
    // the caret.
    if (to != caret_)
        reveal_caret_ = true;
    caret_ = to;
    if (!extend)
        anchor_ = to;
}

FieldResult TextArea::delete_range(std::size_t from, std::size_t to) {
    if (from == to)
        return FieldResult::Unchanged;
    // The range is made the selection so that insert replaces it with nothing. The state insert
    // saves therefore has it selected, and undo brings the deleted text back selected.
    anchor_ = from;
    caret_ = to;
    return insert({}, false);
}

// Columns count grapheme clusters, not bytes, so a letter with combining marks is one column.
std::size_t TextArea::column_of(std::size_t offset) const {
    std::size_t at = line_start_at(text_, offset);
    std::size_t column = 0;
    while (at < offset) {
        at = next_boundary(text_, at, false);
        ++column;
    }
    return column;
}

std::size_t TextArea::offset_at_column(std::size_t line, std::uint64_t column) const {
    std::size_t at = line_start(text_, line);
    const std::size_t end = line_end_at(text_, at);
    // A shorter line stops the count at its end: column 5 on the line "ab" gives the offset after
    // "b".
    for (; column > 0 && at < end; --column)
        at = std::min(next_boundary(text_, at, false), end);
    return at;
}

FieldResult TextArea::handle_key(const ChromeKey& key) {
    const std::optional<std::uint64_t> goal = goal_column_;
    // Forgotten on every key; only Up and Down without the command flag put it back, so any other
    // key makes the next vertical move measure its column afresh.
    goal_column_.reset();
    // Any key but plain text ends the typing run, even one that changes nothing.
    if (key.name != KeyName::Text || key.command)
        typing_run_ = false;
    // GTK's text keys: Ctrl (the command flag) or Alt moves and deletes by word.
    const bool word = key.option || key.command;
    const bool shift = key.shift;
    const FieldRange sel = selection();
    switch (key.name) {
    case KeyName::Text:
        if (!key.command)
            return insert(normalize_line_endings(key.text), true);
        if (key.text == "a" || key.text == "A") {
            move_caret(text_.size(), true);
            anchor_ = 0;
            return FieldResult::Unchanged;
        }
        return FieldResult::NotHandled;
    case KeyName::Enter:
        // Enter with the command flag is left to the chrome and adds no line.
        if (key.command)
            return FieldResult::NotHandled;
        return insert("\n", false);
    case KeyName::Tab:
        // Shift with Tab counts as handled but changes nothing; plain Tab adds two spaces as a
        // separate undo step.
        if (shift)
            return FieldResult::Unchanged;
        return insert("  ", false);
    case KeyName::Escape:
        return FieldResult::NotHandled;
    case KeyName::Backspace: {
        if (has_selection())
            return insert({}, false);
        // At the start of the text both ends are 0, and delete_range answers Unchanged without
        // saving a state.
        return delete_range(prev_boundary(text_, caret_, word), caret_);
    }
    case KeyName::Delete:
        if (has_selection())
            return insert({}, false);
        return delete_range(caret_, next_boundary(text_, caret_, word));
    case KeyName::Left:
        if (has_selection() && !shift && !word)
            move_caret(sel.start, false);
        else
            move_caret(prev_boundary(text_, caret_, word), shift);
        return FieldResult::Unchanged;
    case KeyName::Right:
        if (has_selection() && !shift && !word)
            move_caret(sel.end, false);
        else
            move_caret(next_boundary(text_, caret_, word), shift);
        return FieldResult::Unchanged;
    case KeyName::Up:
    case KeyName::Down: {
        const bool up = key.name == KeyName::Up;
        if (key.command) {
            move_caret(up ? 0 : text_.size(), shift);
            return FieldResult::Unchanged;
        }
        // The goal outlives short lines: from column 8 through a line of 3 columns, the caret
        // returns to column 8 on the next long one.
        const std::uint64_t g = goal.value_or(column_of(caret_));
        const std::size_t line = line_of(text_, caret_);
        // Up on the first line goes to the start of the text but keeps the goal: from column 3, Up
        // and then Down lands on column 3 of the second line.
        if (up)
            move_caret(line == 0 ? 0 : offset_at_column(line - 1, g), shift);
        else
            move_caret(line + 1 >= line_count(text_) ? text_.size() : offset_at_column(line + 1, g), shift);
        goal_column_ = g;
        return FieldResult::Unchanged;
    }
    case KeyName::Home:
        move_caret(line_start_at(text_, caret_), shift);
        return FieldResult::Unchanged;
    case KeyName::End:
        move_caret(line_end_at(text_, caret_), shift);
        return FieldResult::Unchanged;
    }
    return FieldResult::NotHandled;
}

// Shared by both place_caret overloads, which differ in how they get a line's label. `line_label`
// takes the line's text and may give none; the caret then goes to the line's end.
template <typename LineLabel>
void TextArea::place_caret_with(const LineLabel& line_label, const Rect& rect, bool extend, float x, float y) {
    typing_run_ = false;
    goal_column_.reset();
    const std::size_t lines = line_count(text_);
    float row = std::floor((y - rect.y - TEXT_AREA_INSET) / TEXT_AREA_LINE);
    // A press above the text counts as the top visible row. Removing negative and NaN values here
    // also keeps the conversion to an integer defined.
    if (!(row > 0))  // also NaN
        row = 0;
    std::size_t line = first_line_ + std::size_t(std::min(row, float(lines)));
    line = std::min(line, lines - 1);
    const std::size_t start = line_start(text_, line);
    const std::size_t end = line_end_at(text_, start);
    std::size_t at = end;
    if (auto label = line_label(std::string_view(text_).substr(start, end - start))) {
        float hx = x - rect.x - TEXT_AREA_INSET + scroll_x_;
        if (std::isnan(hx))
            hx = 0;
        // The hit is an offset within the line, so the line's start is added and the result kept
        // from passing its end.
        at = start + std::min(label->hit(hx, label->height() * 0.5f).offset, end - start);
        if (!utf8::is_boundary(text_, at))
            at = end;
    }
    caret_ = at;
    if (!extend)
        anchor_ = at;
    reveal_caret_ = true;
}

void TextArea::place_caret(TextLayout& view, LabelCache& labels, const Rect& rect, bool extend, float x, float y) {
    place_caret_with([&](std::string_view line) { return labels.get(view, line, TEXT_AREA_STYLE); }, rect, extend, x,
                     y);
}

// This overload only looks labels up in the cache and needs no layout; the style must match the
// one painting uses for an entry to be found.
void TextArea::place_caret(const LabelCache& labels, const Rect& rect, bool extend, float x, float y) {
    place_caret_with([&](std::string_view line) { return labels.find(line, TEXT_AREA_STYLE); }, rect, extend, x, y);
}

void TextArea::widen_to_clicks(unsigned clicks) {
    if (clicks < 2)
        return;
    const std::size_t start = line_start_at(text_, caret_);
    const std::size_t end = line_end_at(text_, caret_);
    if (clicks == 2) {
        // Only the caret's line is searched, so a double click never selects across a line feed.
        // On an empty line the range is {0, 0} and the selection stays collapsed.
        const FieldRange w = word_range_at(std::string_view(text_).substr(start, end - start), caret_ - start);
        anchor_ = start + w.start;
        caret_ = start + w.end;
    } else {
        anchor_ = start;
        // Three or more clicks take the line feed too: on the first line of "ab\ncd" they select 0
        // to 3. The last line has none to take.
        caret_ = end < text_.size() ? end + 1 : end;
    }
}

void TextArea::select_at(TextLayout& view, LabelCache& labels, const Rect& rect, unsigned clicks, float x,
                         float y) {
    // The caret is placed first, collapsing any earlier selection, because widening starts from
    // the caret.
    place_caret(view, labels, rect, false, x, y);
    widen_to_clicks(clicks);
}

void TextArea::select_at(const LabelCache& labels, const Rect& rect, unsigned clicks, float x, float y) {
    place_caret(labels, rect, false, x, y);
    widen_to_clicks(clicks);
}

void TextArea::scroll_lines(std::int64_t n) {
    const std::size_t lines = line_count(text_);
    // The same limit as painting uses, with the line count the last painting stored.
    const std::size_t max_first = lines >= visible_lines_ ? lines - visible_lines_ : 0;
    std::size_t first = first_line_;
    if (n < 0)
        first = std::uint64_t(-(n + 1)) + 1 > first ? 0 : first - (std::uint64_t(-(n + 1)) + 1);
    else
        first = std::uint64_t(n) > max_first ? max_first : first + std::uint64_t(n);
    first_line_ = std::min(max_first, first);
    // Cancels a pending reveal, which would scroll back to the caret at the next painting.
    reveal_caret_ = false;
}

}  // namespace morv::ui
