// The multi-line plain-text editor of the edit-source and math popovers: text with line feeds
// only, caret and anchor as byte offsets, a goal column for vertical moves, undo in which a run
// of typing is one step, and a viewport of whole lines with a horizontal scroll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/chrome_key.hpp"
#include "app/ui/fields/boundaries.hpp"
#include "app/ui/fields/input_field.hpp"
#include "app/ui/paint/painter.hpp"

namespace morv::ui {

// Every line of a text area: 12.5 pt monospaced at weight 450 on a 19 pt pitch.
inline constexpr LabelStyle TEXT_AREA_STYLE{12.5f, 450, 19, INTERFACE_FACE, true, false};
inline constexpr float TEXT_AREA_LINE = 19;
inline constexpr float TEXT_AREA_INSET = 10;

// Lines are the pieces between line feeds: n line feeds make n + 1 lines.
std::size_t line_count(std::string_view text);
// The offset after the n-th line feed; the length when there are fewer; 0 for n = 0.
std::size_t line_start(std::string_view text, std::size_t n);
// The line holding `offset`, and that line's start and end (before its line feed).
std::size_t line_of(std::string_view text, std::size_t offset);
std::size_t line_start_at(std::string_view text, std::size_t offset);
std::size_t line_end_at(std::string_view text, std::size_t offset);

class TextArea {
public:
    static constexpr std::size_t UNDO_LIMIT = 200;

    TextArea() = default;
    // The popover's text (line ends normalised) with the caret where the popover puts it.
    TextArea(std::string_view text, std::size_t caret);

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    FieldRange selection() const { return {std::min(caret_, anchor_), std::max(caret_, anchor_)}; }
    bool has_selection() const { return caret_ != anchor_; }
    std::string_view selected_text() const;
    std::optional<std::uint64_t> goal_column() const { return goal_column_; }
    std::size_t first_line() const { return first_line_; }
    std::size_t visible_lines() const { return visible_lines_; }
    float scroll_x() const { return scroll_x_; }
    bool reveal_caret() const { return reveal_caret_; }
    bool typing_run() const { return typing_run_; }
    std::size_t undo_steps() const { return undo_.size(); }
    std::size_t redo_steps() const { return redo_.size(); }

    // Replaces the selection; `typed` text without a line feed joins the running typing step.
    FieldResult insert(std::string_view text, bool typed);
    std::optional<std::string> cut();
    FieldResult handle_key(const ChromeKey& key);
    bool undo();
    bool redo();

    // A press or drag at (x, y) in `rect`: the caret at the nearest cluster boundary of the line
    // there, the anchor too unless extending. Lines are shaped through `view` and `labels`.
    void place_caret(TextLayout& view, LabelCache& labels, const Rect& rect, bool extend, float x, float y);
    // A double click selects the word segment there, three or more the whole line with its
    // line feed; a single click places the caret.
    void select_at(TextLayout& view, LabelCache& labels, const Rect& rect, unsigned clicks, float x, float y);
    // The same from the labels the last paint shaped (a line never drawn puts the caret at its
    // end), for presses handled where no text layout is at hand.
    void place_caret(const LabelCache& labels, const Rect& rect, bool extend, float x, float y);
    void select_at(const LabelCache& labels, const Rect& rect, unsigned clicks, float x, float y);
    // Wheel scrolling by whole lines, kept within the text.
    void scroll_lines(std::int64_t n);

private:
    friend void paint_text_area(TextArea&, Painter&, const Rect&, bool);

    void move_caret(std::size_t to, bool extend);
    template <typename LineLabel>
    void place_caret_with(const LineLabel& line_label, const Rect& rect, bool extend, float x, float y);
    void widen_to_clicks(unsigned clicks);
    FieldResult delete_range(std::size_t from, std::size_t to);
    void snapshot();
    void restore(FieldSnapshot s);
    FieldSnapshot state() const { return {text_, caret_, anchor_}; }
    std::size_t column_of(std::size_t offset) const;
    std::size_t offset_at_column(std::size_t line, std::uint64_t column) const;

    std::optional<std::uint64_t> goal_column_;
    std::string text_;
    SnapshotList undo_;
    SnapshotList redo_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t first_line_ = 0;
    std::size_t visible_lines_ = 1;
    float scroll_x_ = 0;
    bool reveal_caret_ = false;
    bool typing_run_ = false;
};

// Paints the lines of the viewport into `rect` (10 points inset), the selection in a 24 % mix
// of `subtle_fill` toward `accent` and the caret at the caller's blink phase; fits the viewport
// to the rectangle and scrolls the caret into view when an edit or move asked for it. A
// rectangle with a NaN or infinite edge paints nothing and changes nothing.
void paint_text_area(TextArea& area, Painter& p, const Rect& rect, bool caret_shown);

}  // namespace morv::ui
