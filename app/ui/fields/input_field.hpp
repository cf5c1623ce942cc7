// The one-line text field of the drawn interface (the find and palette queries, the link field,
// the block filter): its text, caret and anchor as byte offsets on character boundaries, undo
// and redo of whole states, and the horizontal scroll that painting keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/chrome_key.hpp"
#include "app/ui/fields/boundaries.hpp"
#include "app/ui/paint/painter.hpp"

namespace morv::ui {

// What a field made of an operation; the numbers are the ones the chrome's key routing tests.
enum class FieldResult : std::uint8_t {
    Changed = 0,     // the text changed
    Unchanged = 1,   // handled, or nothing to do, without a text change
    NotHandled = 2,  // the key goes back to the chrome
};

class InputField {
public:
    static constexpr std::size_t UNDO_LIMIT = 100;

    // `placeholder` is static text, shown while the field is empty.
    explicit InputField(std::string_view placeholder = {}) : placeholder_(placeholder) {}

    const std::string& text() const { return text_; }
    std::string_view placeholder() const { return placeholder_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    FieldRange selection() const { return {std::min(caret_, anchor_), std::max(caret_, anchor_)}; }
    bool has_selection() const { return caret_ != anchor_; }
    // The selected text, for Copy.
    std::string_view selected_text() const;
    float scroll() const { return scroll_; }
    std::size_t undo_steps() const { return undo_.size(); }
    std::size_t redo_steps() const { return redo_.size(); }

    // Replaces the selection with the sanitised text: Unchanged when both are empty.
    FieldResult insert(std::string_view text);
    // The whole text replaced and selected; both histories cleared.
    void set_text(std::string_view text);
    // Removes the selection as one undo step and returns it; nothing when it is empty.
    std::optional<std::string> cut();
    FieldResult handle_key(const ChromeKey& key);
    bool undo();
    bool redo();
    // Records the current state before an edit.
    void push_undo();

    // Replaces the bytes [from, to) with the sanitised text, without an undo step. Both ends must
    // lie on character boundaries; the caret and anchor go to the end of the new text.
    void replace_range(std::size_t from, std::size_t to, std::string_view text);
    // The caret at `offset` (limited to the length, and moved to it off a character boundary);
    // the anchor too unless extending.
    void place_caret(std::size_t offset, bool extend);

private:
    friend std::shared_ptr<const UiLabel> paint_input_field(InputField&, Painter&, const Rect&, const LabelStyle&,
                                                            bool, bool);

    void move_caret(std::size_t to, bool extend);
    // A collapsed-selection deletion of [from, to): one undo step, the caret at `from`.
    void delete_range(std::size_t from, std::size_t to);
    void restore(FieldSnapshot s);
    FieldSnapshot state() const { return {text_, caret_, anchor_}; }

    std::string text_;
    SnapshotList undo_;
    SnapshotList redo_;
    std::string_view placeholder_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    float scroll_ = 0;
};

// A pointer press on the field: hits the field's text label at x - field left + scroll, half
// the label's height down, and places the caret there (the anchor too unless extending).
void place_field_caret(InputField& field, const UiLabel& label, float field_left, bool extend, float x);

// Paints the field into `rect`: selection, text scrolled so that the caret stays visible,
// placeholder, caret at the caller's blink phase. Returns the text's label. A rectangle with a
// NaN or infinite edge paints nothing and leaves the scroll alone.
std::shared_ptr<const UiLabel> paint_input_field(InputField& field, Painter& p, const Rect& rect,
                                                 const LabelStyle& style, bool focused, bool caret_shown);

}  // namespace morv::ui
