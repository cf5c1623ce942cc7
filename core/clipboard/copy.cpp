/*
 * Turns a selection into the plain text and HTML for the clipboard. A range of table cells goes
 * through cell_matrix, whose one matrix feeds both the tab-separated text and the HTML table. If
 * that yields no rows, or the selection is of another kind, the blocks from selection_fragment
 * feed both forms instead.
 */
#include "core/clipboard/copy.hpp"

#include <algorithm>

namespace morv::clipboard {
namespace {

// The alignments of the range's columns that the table has.
std::vector<ColumnAlign> range_alignments(const TableData& data, const TableCellRange& range) {
    std::vector<ColumnAlign> out;
    for (std::size_t c = range.first_col; c <= range.last_col && c < data.columns(); ++c)
        out.push_back(data.alignments[c]);
    return out;
}

}  // namespace

std::vector<std::string> cells_to_text(const std::vector<RichText>& cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const RichText& cell : cells)
        out.push_back(cell.accessible_text());
    return out;
}

std::optional<std::vector<std::vector<RichText>>> cell_matrix(const Document& document, const TableCellRange& range) {
    const Block* block = document.block(range.block);
    const auto* table = block ? block->kind.as<BlockKind::Table>() : nullptr;
    if (!table)
        return std::nullopt;
    const TableData& data = table->data;
    std::vector<std::vector<RichText>> rows;
    // This must come before columns() - 1 below, which would wrap around at zero. The caller gets
    // an empty matrix here, not none.
    if (data.columns() == 0)
        return rows;
    // Row 0 is the header and body row r is data.rows[r - 1], so the last valid row number is
    // rows.size() itself: a table with 3 body rows has rows 0 to 3.
    std::size_t last_row = std::min(range.last_row, data.rows.size());
    std::size_t last_col = std::min(range.last_col, data.columns() - 1);
    for (std::size_t r = range.first_row; r <= last_row; ++r) {
        const std::vector<RichText>& source = r == 0 ? data.header : data.rows[r - 1];
        std::vector<RichText>& row = rows.emplace_back();
        for (std::size_t c = range.first_col; c <= last_col; ++c)
            row.push_back(c < source.size() ? source[c] : RichText{});
    }
    return rows;
}

std::optional<ClipboardPayload> copy_selection(const Document& document, const Selection& selection) {
    if (selection.is_collapsed())
        return std::nullopt;
    if (std::optional<TableCellRange> range = selection.table_cell_range()) {
        std::optional<std::vector<std::vector<RichText>>> rows = cell_matrix(document, *range);
        // A range that holds no row is copied as a fragment (an empty table would be no table).
        if (rows && !rows->empty()) {
            std::vector<std::vector<std::string>> texts;
            texts.reserve(rows->size());
            for (const auto& row : *rows)
                texts.push_back(cells_to_text(row));
            // The block is known to be a table here, since cell_matrix has returned rows for it.
            const TableData& data = document.block(range->block)->kind.as<BlockKind::Table>()->data;
            std::string html(HTML_PREFIX);
            // Only a range that starts in the table's header row tells table_html that its first
            // row is a header.
            html += table_html(*rows, range->first_row == 0, range_alignments(data, *range));
            return ClipboardPayload{matrix_to_tsv(texts), std::move(html)};
        }
    }
    std::vector<BlockKind> fragment = selection_fragment(document, selection);
    ClipboardPayload payload{fragment_to_plain(fragment), std::nullopt};
    if (!document.plain())
        payload.html = std::string(HTML_PREFIX) + fragment_to_html(fragment);
    return payload;
}

}  // namespace morv::clipboard
