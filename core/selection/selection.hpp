// The selection of one editor: where it started (anchor) and where it ends now (focus, the
// caret), in either document order, with the marks and link that the next text typed at a
// collapsed caret takes. The engine keeps one per document and leaves it on live points after
// every command; clamped() repairs a selection whose blocks or fields went away.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/model/marks.hpp"
#include "core/model/text_point.hpp"

namespace morv {

// A rectangle of table cells, all bounds inclusive, rows numbered as SubTarget::TableCell
// (row 0 the header).
struct TableCellRange {
    BlockId block;
    std::size_t first_row = 0;
    std::size_t last_row = 0;
    std::size_t first_col = 0;
    std::size_t last_col = 0;

    friend bool operator==(const TableCellRange&, const TableCellRange&) = default;
};

struct Selection {
    TextPoint anchor;
    TextPoint focus;
    std::optional<MarkSet> stored_marks;
    std::optional<std::string> stored_link;

    static Selection caret(TextPoint point) { return Selection{point, point, std::nullopt, std::nullopt}; }

    // Anchor and focus at the same place (affinity ignored).
    bool is_collapsed() const { return TextPoint::same_place(anchor, focus); }
    // The two ends in document order: (start, end).
    std::pair<TextPoint, TextPoint> ordered(const Document& document) const;
    // Present when both ends are different cells of one table.
    std::optional<TableCellRange> table_cell_range() const;
    // Both ends clamped; when one end is gone the selection collapses onto the other, when both
    // are gone onto the document start; when the ends would lie in a note and outside it (or in
    // two notes) it collapses onto the end outside the note (or the focus). Stored marks and
    // link are kept.
    Selection clamped(const Document& document) const;

    // Equal ends (affinity included), stored marks and stored link.
    friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace morv
