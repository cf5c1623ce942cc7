// Table column widths.
//
// A table always spans the whole text column; these routines decide how that width is shared
// among its columns. Without user input each column's natural width is estimated from its cell
// text by character classes (no shaping), very wide columns are compressed, the columns grow or
// shrink to the available width, and the result is snapped to half points so that the widths add
// up exactly. Widths the user dragged are used as proportions instead.
//
// The estimate reads a table through `TableCellSource`, so that the model's table type stays out
// of this header and a long table is read only as far as the estimate needs: the header row and
// at most the first 128 body rows, whatever the table's length.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morv {

namespace layout {

// One inline run of a table cell, as the width estimate sees it.
struct CellRun {
    std::string_view text;  // UTF-8; line feeds end a line of the cell
    bool bold = false;      // the run is BOLD
    bool code = false;      // the run is CODE or VERBATIM
    bool atom = false;      // the run carries an inline atom (image, footnote reference, math)
};

// Read access to the cells of one table. Row 0 is the header row, rows 1 to body_row_count()
// the body rows. A row may hold fewer or more cells than the table has columns.
class TableCellSource {
public:
    virtual ~TableCellSource() = default;
    // The number of column alignments; 0 is treated as one column.
    virtual std::size_t alignment_count() const = 0;
    virtual std::size_t body_row_count() const = 0;
    virtual std::size_t cell_count(std::size_t row) const = 0;
    // Appends the runs of the cell at (row, column), column < cell_count(row), to `out`.
    virtual void cell_runs(std::size_t row, std::size_t column, std::vector<CellRun>& out) const = 0;
};

// One width per column, in points, adding up to max(width - 1, 0) rounded down to a half point
// (the table's outer rule takes the remaining point). `user_widths` are used as proportions when
// there is one per column and every one is positive and finite; otherwise the content decides.
// `scale` is the zoom the text is shown at.
std::vector<float> table_column_widths(const TableCellSource& table,
                                       std::optional<std::span<const float>> user_widths,
                                       float width, float scale);

}  // namespace layout

// Snaps `widths` to half points so that they add up to `total` rounded down to a half point,
// none below `minimum` (as far as the total allows). Empty input gives an empty result.
std::vector<float> snap_widths(std::span<const float> widths, float total, float minimum);

// The horizontal padding of each column: min(cell_pad_x, max((w - 2) / 2, 0)). `cell_pad_x` is
// the scaled cell padding of the layout metrics; a negative one stops the program.
std::vector<float> cell_padding(std::span<const float> widths, float cell_pad_x);

// Column widths from the column edges of a laid-out table (first edge at 0, one edge more than
// columns). Fewer than two edges stops the program.
std::vector<float> column_widths_from_edges(std::span<const float> edges);

// The running sums of column widths: where each column ends.
std::vector<float> column_edges(std::span<const float> widths);

}  // namespace morv
