// Long fields laid out by the view's needs: a paragraph of megabytes shapes its lines from the
// start down to the band around the viewport and past the caret, and goes on from there (the
// text layout keeps its pieces) as a scroll or a caret move reaches further. What lies beyond
// keeps the estimated height of its text, so opening a one-line file costs what its first
// screen shows.
#include <algorithm>

#include "view/editor/editor_view.hpp"

namespace morv {
namespace {

constexpr double TOP_PADDING = 72;
constexpr double BAND = 400;  // laid out below the viewport, as whole blocks are
// Laid out past the caret, so that the lines a caret motion goes to (a line or a page down)
// are there when it moves.
constexpr std::size_t PAST_FOCUS = 8192;

bool partial(const Field& field) { return field.layout.laid_out() < field.layout.text().size(); }

}  // namespace

std::optional<FieldStopRequest> EditorView::field_stop_for(std::size_t display_index,
                                                           const CachedBlockLayout* previous) const {
    if (layout_mode_ == LayoutMode::Classic)
        return std::nullopt;
    const double bottom = scroll_ - TOP_PADDING + viewport_.height + BAND - height_index_.top_at(display_index);
    FieldStopRequest stop{float(std::max(bottom, 0.0)), field_reach_};
    // What was laid out stays laid out: the layout goes on from those pieces at no cost, and a
    // caret or a search hit placed there keeps its line.
    if (previous)
        for (const Field& field : previous->fields)
            if (partial(field))
                stop.offset = std::max(stop.offset, field.layout.laid_out());
    return stop;
}

bool EditorView::field_lines_missing(std::size_t display_index, const CachedBlockLayout& layout) const {
    if (layout_mode_ == LayoutMode::Classic)
        return false;
    const double bottom = scroll_ - TOP_PADDING + viewport_.height + BAND - height_index_.top_at(display_index);
    return std::ranges::any_of(layout.fields, [&](const Field& field) {
        return partial(field) && (field.box.y + field.layout.height() < bottom || field_reach_ >= field.layout.laid_out());
    });
}

void EditorView::reach_field(const Document& document, std::size_t display_index, const TextPoint& focus) {
    const CachedBlockLayout* layout = layout_of(display_id_at(display_index));
    if (!layout)
        return;
    const auto field = std::ranges::find_if(layout->fields, [&](const Field& f) { return f.sub == focus.sub; });
    if (field == layout->fields.end() || !partial(*field) || focus.offset + PAST_FOCUS < field->layout.laid_out())
        return;
    const auto anchor = scroll_anchor(document);
    field_reach_ = focus.offset + PAST_FOCUS;
    shape_block(document, display_index);
    field_reach_ = 0;
    restore_anchor(anchor);
    scroll_to(scroll_);
}

}  // namespace morv
