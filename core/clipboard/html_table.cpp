// The first table of clipboard HTML as a text matrix, for pasting into table cells.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/html/html.hpp"
#include "core/clipboard/paste_read.hpp"

namespace morv::clipboard {
namespace {

// Keeps one string per cell, empty cells included, so column positions survive.
std::vector<std::string> row_texts(const std::vector<RichText>& cells) {
    std::vector<std::string> row;
    row.reserve(cells.size());
    for (const RichText& cell : cells)
        row.push_back(cell.text());
    return row;
}

}  // namespace

std::optional<TextMatrix> html_table_matrix(std::string_view html) {
    // The whole HTML is parsed before the search. Only the returned blocks themselves are tested,
    // not blocks nested inside them, and the first table ends the loop.
    for (const BlockKind& block : parse_html(html)) {
        const auto* table = block.as<BlockKind::Table>();
        if (!table)
            continue;
        TextMatrix matrix;
        // One more than the body rows, for the header.
        matrix.reserve(table->data.rows.size() + 1);
        matrix.push_back(row_texts(table->data.header));
        for (const auto& row : table->data.rows)
            matrix.push_back(row_texts(row));
        return matrix;
    }
    return std::nullopt;
}

}  // namespace morv::clipboard
