/*
 * Derives the ordered ends, the cell rectangle and a repaired copy from a selection's two ends,
 * leaving the selection itself unchanged.
 */
#include "core/selection/selection.hpp"

#include <algorithm>

#include "core/model/document.hpp"

namespace morv {

std::pair<TextPoint, TextPoint> Selection::ordered(const Document& document) const {
    // Only a focus strictly before the anchor swaps the two; ends that compare equal come back as
    // anchor, focus.
    if (TextPoint::cmp_in(focus, anchor, document) < 0)
        return {focus, anchor};
    return {anchor, focus};
}

std::optional<TableCellRange> Selection::table_cell_range() const {
    const auto* a = anchor.sub.as<SubTarget::TableCell>();
    const auto* f = focus.sub.as<SubTarget::TableCell>();
    if (!a || !f || anchor.block != focus.block || (a->row == f->row && a->col == f->col))
        return std::nullopt;
    // Rows and columns are sorted separately, as the ends may be any two corners: anchor (2, 0)
    // and focus (1, 3) give rows 1 to 2, columns 0 to 3.
    return TableCellRange{anchor.block, std::min(a->row, f->row), std::max(a->row, f->row), std::min(a->col, f->col),
                          std::max(a->col, f->col)};
}

Selection Selection::clamped(const Document& document) const {
    std::optional<TextPoint> a = anchor.clamped(document);
    std::optional<TextPoint> f = focus.clamped(document);
    // Carries the stored marks and link over; each branch below replaces both old ends.
    Selection out{anchor, focus, stored_marks, stored_link};
    if (a && f) {
        out.anchor = *a;
        out.focus = *f;
        // A selection never runs from a note to outside it, nor between two notes: it collapses
        // onto the end outside any note, or onto the focus.
        bool a_note = a->sub.in_note(), f_note = f->sub.in_note();
        if (a_note != f_note)
            out.anchor = out.focus = a_note ? *f : *a;
        else if (a_note && f_note && a->block != f->block)
            out.anchor = out.focus = *f;
    } else if (a || f) {
        out.anchor = out.focus = a ? *a : *f;
    } else {
        out.anchor = out.focus = TextPoint::doc_start(document);
    }
    return out;
}

}  // namespace morv
