// Table rows, columns, cell navigation and pasting cell matrices.
#include "core/engine/tables.hpp"

#include <algorithm>
#include <optional>

#include "core/engine/commands.hpp"
#include "core/engine/primitives.hpp"
#include "core/model/sanitize.hpp"

namespace morv {
namespace {

using K = BlockKind;

// The focus cell of a table command: its table and its place.
struct FocusCell {
    BlockId block;
    // Row 0 is the header, so row k above 0 is rows[k - 1] in the table data.
    std::size_t row = 0;
    std::size_t col = 0;
    std::size_t columns = 0;  // C
    // Doesn't count the header, which makes it the number of the last row too. Like `columns`, it
    // is read once and does not follow later edits.
    std::size_t body_rows = 0;  // R
};

// The block must be a table. The reference points into the live document, so callers fetch it
// again after an edit instead of holding on to it.
const TableData& table_data(const EditState& engine, BlockId block) {
    return block_kind_of(engine.document, block).as<K::Table>()->data;
}

// Maps a table row to the header or a body row: row 2 reads rows[1]. A place outside the table, or
// past the end of a row shorter than the table is wide, gives null.
const RichText* cell_of(const TableData& table, std::size_t row, std::size_t col) {
    if (col >= table.columns())
        return nullptr;
    if (row == 0)
        return col < table.header.size() ? &table.header[col] : nullptr;
    if (row - 1 >= table.rows.size() || col >= table.rows[row - 1].size())
        return nullptr;
    return &table.rows[row - 1][col];
}

std::optional<FocusCell> focus_cell(const EditState& engine) {
    if (engine.document.plain())
        return std::nullopt;
    const TextPoint& focus = engine.selection.focus;
    const BlockKind& kind = block_kind_of(engine.document, focus.block);
    // The focus must be a cell of a top-level table. A cell inside a note has a note address, so
    // these commands do nothing there.
    const auto* cell = focus.sub.as<SubTarget::TableCell>();
    const auto* table = kind.as<K::Table>();
    if (!cell || !table)
        return std::nullopt;
    return FocusCell{focus.block, cell->row, cell->col, table->data.columns(), table->data.rows.size()};
}

// The rows and columns a command covers: the selected cell range, else the focus cell.
struct CellSpan {
    // Both ends are inclusive, and rows count the header as 0.
    std::size_t first_row, last_row, first_col, last_col;
};

CellSpan covered_cells(const EditState& engine, const FocusCell& at) {
    if (std::optional<TableCellRange> range = engine.selection.table_cell_range())
        return {range->first_row, range->last_row, range->first_col, range->last_col};
    return {at.row, at.row, at.col, at.col};
}

void insert_body_rows(EditState& engine, PendingEdit& edit, BlockId block, std::size_t index,
                      std::vector<std::vector<RichText>> rows) {
    // `index` counts body rows, so 0 is the place right below the header.
    apply_deltas(edit, engine.document, DeltaOp::InsertRows{std::move(rows), block, index});
}

void insert_empty_body_row(EditState& engine, PendingEdit& edit, BlockId block, std::size_t index,
                           std::size_t columns) {
    std::vector<std::vector<RichText>> rows;
    rows.push_back(fill_table_rows(columns));
    insert_body_rows(engine, edit, block, index, std::move(rows));
}

void insert_empty_column(EditState& engine, PendingEdit& edit, BlockId block, std::size_t index,
                         std::size_t body_rows) {
    // One cell more than there are body rows, because the column needs a header cell as well.
    apply_deltas(edit, engine.document,
                 DeltaOp::InsertColumn{TableColumn{fill_table_rows(body_rows + 1), ColumnAlign::None}, block, index});
}

// Copies of columns [start, end), header cell first, with their alignments.
std::vector<TableColumn> snapshot_columns(const TableData& table, std::size_t start, std::size_t end) {
    std::vector<TableColumn> out;
    for (std::size_t c = start; c < end; ++c) {
        TableColumn column{{}, table.alignments[c]};
        column.cells.reserve(table.rows.size() + 1);
        // Runs up to and including rows.size(), since r = 0 is the header. A missing cell is
        // stored as an empty one, so each column comes out with the same number of cells.
        for (std::size_t r = 0; r <= table.rows.size(); ++r) {
            const RichText* cell = cell_of(table, r, c);
            column.cells.push_back(cell ? *cell : RichText{});
        }
        out.push_back(std::move(column));
    }
    return out;
}

// (column, old alignment) for each column of [first, last] whose alignment is not `align`.
std::vector<std::pair<std::size_t, ColumnAlign>> column_align_changes(ColumnAlign align, const TableData& table,
                                                                      std::size_t first, std::size_t last) {
    std::vector<std::pair<std::size_t, ColumnAlign>> out;
    // `last` is inclusive, and the second test keeps a range that is too wide inside the table.
    for (std::size_t c = first; c <= last && c < table.columns(); ++c)
        if (table.alignments[c] != align)
            out.emplace_back(c, table.alignments[c]);
    return out;
}

// A pasted text as a cell takes it: cleaned, unstyled, on one line.
RichText pasted_cell(std::string text) {
    return RichText::flatten_breaks(RichText::plain(clean_text(std::move(text))));
}

}  // namespace

// Used for rows and columns alike: the caller passes the column count for a row, or the body rows
// plus one for a column.
std::vector<RichText> fill_table_rows(std::size_t n) { return std::vector<RichText>(n); }

// Call it after the edits of a command, since it reads the cell's current length. If the cell
// isn't there, the offset is 0.
void select_cell_end(EditState& engine, BlockId block, std::size_t row, std::size_t col) {
    std::size_t offset = 0;
    if (const auto* table = block_kind_of(engine.document, block).as<K::Table>())
        if (const RichText* cell = cell_of(table->data, row, col))
            offset = cell->size();
    collapse_caret_to(engine, TextPoint{block, SubTarget::table_cell(row, col), offset, Affinity::Downstream});
}

DispatchOutcome run_command(EditState& engine, EditCommand::MoveToCell& command) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        std::size_t c = at->columns;
        // Cells are numbered row by row from the first header cell. With three columns, row 1,
        // column 2 is 5, and the next cell, 6, is row 2, column 0.
        std::size_t i = at->row * c + at->col;
        // There is nothing before the first header cell, and i - 1 would wrap around.
        if (command.backward && i == 0)
            return;
        std::size_t target = command.backward ? i - 1 : i + 1;
        // One past the last cell means the row doesn't exist yet. With three columns and one body
        // row that is 3 * 2 = 6, and an empty row is added so that the caret has somewhere to go.
        if (target == c * (at->body_rows + 1)) {
            insert_empty_body_row(engine, edit, at->block, at->body_rows, c);
        }
        select_cell_end(engine, at->block, target / c, target % c);
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertRow& command) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // Nothing goes above the header: "above" in the header inserts right below it.
        std::size_t index = command.above ? (at->row == 0 ? 0 : at->row - 1) : at->row;
        // In row 2, "above" gives body index 1 and "below" gives 2.
        insert_empty_body_row(engine, edit, at->block, index, at->columns);
        // Body index back to table row: the header adds one.
        select_cell_end(engine, at->block, index + 1, at->col);
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::DeleteRow&) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    CellSpan span = covered_cells(engine, *at);
    // At most all body rows go. A range covering the header and two body rows has three rows, but
    // only two are removed, as the header row itself has to remain. A table with no body rows
    // gives 0 and nothing happens.
    std::size_t count = std::min(at->body_rows, span.last_row - span.first_row + 1);
    if (count == 0)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        std::size_t first = span.first_row;
        std::size_t start = first == 0 ? 0 : first - 1;
        // With header H and rows A, B, C, deleting the rows of H and A gives count 2 and start 0.
        // B is copied into the header, A and B are removed, and C is left below.
        if (first == 0) {
            // A table keeps its header: the last removed body row moves up into it.
            std::vector<RichText> promoted = table_data(engine, at->block).rows[start + count - 1];
            for (std::size_t c = 0; c < at->columns; ++c) {
                std::size_t len = table_data(engine, at->block).header[c].size();
                replace_field_range(engine, edit, at->block, SubTarget::table_cell(0, c), 0, len,
                                    c < promoted.size() ? std::move(promoted[c]) : RichText{});
            }
        }
        // Fetched after the header edits, and the rows are copied into the delta so that undo can
        // put them back.
        const TableData& table = table_data(engine, at->block);
        std::vector<std::vector<RichText>> removed(table.rows.begin() + static_cast<std::ptrdiff_t>(start),
                                                   table.rows.begin() + static_cast<std::ptrdiff_t>(start + count));
        apply_deltas(edit, engine.document, DeltaOp::RemoveRows{std::move(removed), at->block, start});
        // The caret goes to the row that moved up into the gap, or to the new last row. With three
        // body rows, deleting row 3 gives min(2, 3) = 2.
        select_cell_end(engine, at->block, std::min(at->body_rows - count, first), at->col);
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertColumn& command) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // A column added on the right takes the index after the focus, one on the left takes the
        // focus index and pushes that column over. Either way the caret lands in the new column.
        std::size_t index = command.left ? at->col : at->col + 1;
        insert_empty_column(engine, edit, at->block, index, at->body_rows);
        select_cell_end(engine, at->block, at->row, index);
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::DeleteColumn&) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    CellSpan span = covered_cells(engine, *at);
    // The last column is never deleted.
    std::size_t count = std::min(at->columns - 1, span.last_col - span.first_col + 1);
    // A table with one column ends here.
    if (count == 0)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        std::size_t first = span.first_col;
        // The columns are copied before the first removal. Each one is then removed at `first`,
        // because the next column slides into that place.
        for (TableColumn& column : snapshot_columns(table_data(engine, at->block), first, first + count))
            apply_deltas(edit, engine.document, DeltaOp::RemoveColumn{std::move(column), at->block, first});
        // With four columns, deleting the last two gives min(4 - 2 - 1, 2) = 1, the new last
        // column.
        select_cell_end(engine, at->block, at->row, std::min(at->columns - count - 1, first));
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetColumnAlign& command) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    CellSpan span = covered_cells(engine, *at);
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // The list of changes is a copy, so applying deltas can't disturb the loop. Columns that
        // already have this alignment get no delta.
        for (auto [c, old] : column_align_changes(command.align, table_data(engine, at->block), span.first_col,
                                                  span.last_col))
            apply_deltas(edit, engine.document, DeltaOp::SetColumnAlign{at->block, c, old, command.align});
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::DeleteTable&) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // The block stays in place with its id and becomes an empty paragraph. The caret must be
        // set again because its cell address has no meaning there.
        replace_block_kind_recorded(engine, edit, at->block, K::Paragraph{});
        collapse_caret_to(engine, TextPoint{at->block, SubTarget::body(), 0, Affinity::Downstream});
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::PasteCells& command) {
    std::optional<FocusCell> at = focus_cell(engine);
    if (!at)
        return {};
    std::vector<std::vector<std::string>>& matrix = command.cells;
    std::size_t start_row = at->row;
    std::size_t start_col = at->col;
    // A cell range is pasted into from its top left corner, wherever the focus is within it.
    if (std::optional<TableCellRange> range = engine.selection.table_cell_range()) {
        start_row = range->first_row;
        start_col = range->first_col;
    }
    std::size_t c = at->columns;
    // The limits below are the larger of the table's present size and the maximum, so a table
    // already over the maximum can still be pasted into but doesn't grow. Since the start cell
    // lies inside the table, the subtractions can't wrap.
    std::size_t r = at->body_rows;
    // What does not fit within the limits, measured from the start cell, is dropped.
    std::size_t used_rows = std::min(std::max(r + 1, MAX_TABLE_ROWS) - start_row, matrix.size());
    // Rows of the matrix may differ in length, and the longest one that is used sets the width.
    std::size_t widest = 0;
    for (std::size_t i = 0; i < used_rows; ++i)
        widest = std::max(widest, matrix[i].size());
    std::size_t used_cols = std::min(std::max(c, MAX_TABLE_COLUMNS) - start_col, widest);
    // Covers an empty matrix and one with only empty rows. Past this point there is at least one
    // row and one column, which the `- 1` in the last step relies on.
    if (used_cols == 0)
        return {};

    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // Missing columns are added at the right edge first, so the target cells exist before they
        // are filled. With three columns, start column 2 and three pasted columns, new ones go in
        // at 3 and 4.
        for (std::size_t col = c; col < start_col + used_cols; ++col)
            insert_empty_column(engine, edit, at->block, col, r);
        // The table's width after those insertions, 5 in that example. New rows have to be this
        // wide.
        std::size_t width = std::max(c, start_col + used_cols);

        // The pasted rows that land on rows already there. With two body rows, start row 1 and
        // four pasted rows, two overwrite rows 1 and 2 and the other two are appended.
        std::size_t existing = std::min(used_rows, r + 1 - start_row);
        for (std::size_t i = 0; i < existing; ++i) {
            // A short matrix row replaces only as many cells as it has and leaves the rest of the
            // table row as it was.
            std::size_t n = std::min(used_cols, matrix[i].size());
            for (std::size_t j = 0; j < n; ++j) {
                SubTarget cell = SubTarget::table_cell(start_row + i, start_col + j);
                std::size_t len = cell_of(table_data(engine, at->block), start_row + i, start_col + j)->size();
                replace_field_range(engine, edit, at->block, cell, 0, len, pasted_cell(std::move(matrix[i][j])));
            }
        }
        if (existing < used_rows) {
            std::vector<std::vector<RichText>> rows;
            rows.reserve(used_rows - existing);
            for (std::size_t i = existing; i < used_rows; ++i) {
                // A new row starts out full width and empty, so cells left of the start column, or
                // beyond a short matrix row, stay blank.
                std::vector<RichText> row = fill_table_rows(width);
                std::size_t n = std::min(used_cols, matrix[i].size());
                for (std::size_t j = 0; j < n; ++j)
                    row[start_col + j] = pasted_cell(std::move(matrix[i][j]));
                rows.push_back(std::move(row));
            }
            // No body row has been added so far, so `r` is still the index behind the last one.
            // All new rows go in as one delta.
            insert_body_rows(engine, edit, at->block, r, std::move(rows));
        }
        // The bottom right corner of the pasted area, even if the last matrix row was too short to
        // reach it.
        select_cell_end(engine, at->block, start_row + used_rows - 1, start_col + used_cols - 1);
    });
}

}  // namespace morv
