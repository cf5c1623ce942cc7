/*
 * Edits one line of text in response to keys, pastes and pointer presses. Keys that change the
 * text save the whole state first, then edit and collapse the selection; movement keys change just
 * the caret and anchor. Incoming text passes through sanitize_field_text, so the field holds no
 * line breaks, and offsets come from the boundary helpers, so edits cut between characters.
 * Painting owns the horizontal scroll, which the pointer code reads to turn a press into an
 * offset.
 */
#include "app/ui/fields/input_field.hpp"

#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "base/utf8.hpp"

namespace morv::ui {

std::string_view InputField::selected_text() const {
    const FieldRange s = selection();
    return std::string_view(text_).substr(s.start, s.end - s.start);
}

void InputField::push_undo() {
    undo_.push_bounded(state(), UNDO_LIMIT);
    // A new edit drops the undone states, which no longer follow from the text. Undo and redo only
    // move a state from one list to the other, so both together stay within UNDO_LIMIT although
    // plain push sets no bound.
    redo_.clear();
}

FieldResult InputField::insert(std::string_view text) {
    // Cleaned before the test, so pasting nothing but dropped control characters, with no
    // selection, costs no undo step and keeps redo.
    const std::string clean = sanitize_field_text(text);
    if (!has_selection() && clean.empty())
        return FieldResult::Unchanged;
    // Saved before the replacement, so that undo brings back the selection along with the text.
    push_undo();
    const FieldRange s = selection();
    replace_range(s.start, s.end, clean);
    return FieldResult::Changed;
}

void InputField::set_text(std::string_view text) {
    // The saved states belong to the text being replaced. The scroll is left as it is, for the
    // next painting to limit to the new text.
    undo_.clear();
    redo_.clear();
    text_ = sanitize_field_text(text);
    caret_ = text_.size();
    anchor_ = 0;
}

std::optional<std::string> InputField::cut() {
    if (!has_selection())
        return std::nullopt;
    // selected_text is a view into text_, so the bytes are copied before insert erases them.
    std::string copy(selected_text());
    const std::size_t start = selection().start;
    insert({});
    caret_ = anchor_ = start;
    return copy;
}

void InputField::replace_range(std::size_t from, std::size_t to, std::string_view text) {
    // An end inside a sequence would leave part of a character behind. Replacing [1, 2) of "abc"
    // with "xy" gives "axyc" and the caret at 3.
    check(from <= to && to <= text_.size() && utf8::is_boundary(text_, from) && utf8::is_boundary(text_, to),
          "field range off a character boundary");
    const std::string clean = sanitize_field_text(text);
    text_.replace(from, to - from, clean);
    caret_ = anchor_ = from + clean.size();
}

void InputField::place_caret(std::size_t offset, bool extend) {
    offset = std::min(offset, text_.size());
    // This tests for whole characters, not clusters: an offset between a letter and its combining
    // mark is kept.
    if (!utf8::is_boundary(text_, offset))
        offset = text_.size();
    move_caret(offset, extend);
}

void InputField::move_caret(std::size_t to, bool extend) {
    caret_ = to;
    if (!extend)
        anchor_ = to;
}

void InputField::delete_range(std::size_t from, std::size_t to) {
    // The state is saved with the caret still where the key found it, so undo puts it back there.
    push_undo();
    text_.erase(from, to - from);
    caret_ = anchor_ = from;
}

void InputField::restore(FieldSnapshot s) {
    text_ = std::move(s.text);
    caret_ = std::min(s.caret, text_.size());
    anchor_ = std::min(s.anchor, text_.size());
}

bool InputField::undo() {
    if (undo_.empty())
        return false;
    FieldSnapshot s = undo_.pop();
    // The current state must be saved before restore overwrites it; redo mirrors this with the
    // lists exchanged.
    redo_.push(state());
    restore(std::move(s));
    return true;
}

bool InputField::redo() {
    if (redo_.empty())
        return false;
    FieldSnapshot s = redo_.pop();
    undo_.push(state());
    restore(std::move(s));
    return true;
}

FieldResult InputField::handle_key(const ChromeKey& key) {
    // GTK's text keys: Ctrl (the command flag) or Alt moves and deletes by word.
    const bool word = key.option || key.command;
    const bool shift = key.shift;
    const FieldRange sel = selection();
    switch (key.name) {
    case KeyName::Text:
        // Only the command flag keeps text out; with Alt alone it is still inserted.
        if (!key.command)
            return insert(key.text);
        if (key.text == "a" || key.text == "A") {
            caret_ = text_.size();
            anchor_ = 0;
            return FieldResult::Unchanged;
        }
        return FieldResult::NotHandled;
    case KeyName::Backspace: {
        if (has_selection())
            return insert({});
        const std::size_t from = prev_boundary(text_, caret_, word);
        // At the start of the text Backspace has nothing to delete and goes back to the chrome,
        // whereas Delete at the end counts as handled.
        if (from == caret_)
            return FieldResult::NotHandled;
        delete_range(from, caret_);
        return FieldResult::Changed;
    }
    case KeyName::Delete: {
        if (has_selection())
            return insert({});
        const std::size_t to = next_boundary(text_, caret_, word);
        if (to == caret_)
            return FieldResult::Unchanged;
        delete_range(caret_, to);
        return FieldResult::Changed;
    }
    case KeyName::Left: {
        std::size_t to = 0;
        // A plain arrow collapses the selection to its edge without a further step: with 2 to 5
        // selected, Left goes to 2 and Right to 5. A word move starts from the caret instead.
        if (has_selection() && !shift && !word)
            to = sel.start;
        else
            to = prev_boundary(text_, caret_, word);
        move_caret(to, shift);
        return FieldResult::Unchanged;
    }
    case KeyName::Right: {
        std::size_t to = text_.size();
        if (has_selection() && !shift && !word)
            to = sel.end;
        else
            to = next_boundary(text_, caret_, word);
        move_caret(to, shift);
        return FieldResult::Unchanged;
    }
    case KeyName::Home:
        move_caret(0, shift);
        return FieldResult::Unchanged;
    case KeyName::End:
        move_caret(text_.size(), shift);
        return FieldResult::Unchanged;
    case KeyName::Enter:
    case KeyName::Escape:
    case KeyName::Up:
    case KeyName::Down:
    case KeyName::Tab:
        break;
    }
    return FieldResult::NotHandled;
}

void place_field_caret(InputField& field, const UiLabel& label, float field_left, bool extend, float x) {
    // Adding the scroll turns a place on screen into one in the label: x 110, field left 100 and
    // scroll 30 give 40.
    float at = x - field_left + field.scroll();
    if (std::isnan(at))
        at = 0;
    field.place_caret(label.hit(at, label.height() * 0.5f).offset, extend);
}

}  // namespace morv::ui
