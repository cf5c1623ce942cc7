// Word tables: fixed-layout tables whose columns follow the widths the editor shows, converted
// to whole twips that add up exactly to the text width. The header row repeats on every page
// and no row breaks across pages.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/docx_export/context.hpp"
#include "app/docx_export/relationships.hpp"
#include "core/model/block_kind.hpp"

namespace morv::docx {

// Most columns a table's remembered widths may have.
inline constexpr std::size_t MAX_REMEMBERED_COLUMNS = 64;

// The grid in twips for column widths in pixels and a text width of `text_width` twips: by
// largest remainders, so the columns add up to the text width exactly (ties to the lower
// column). Every column gets at least 1; with as many columns as twips or more, each gets 1.
std::vector<long> docx_grid_widths(std::span<const double> widths, long text_width);

// The left and right cell margin in twips: min((narrowest − 1) / 2, 150), 0 without columns.
long docx_cell_margin(std::span<const long> grid);

// Whether remembered widths fit a table of `columns` columns: one positive finite width per
// column, 1 to 64 columns.
bool remembered_widths_fit(std::span<const double> widths, std::size_t columns);

// The table and the spacer paragraph after it. `remembered` are used when they fit the table;
// otherwise the widths come from the content as the editor estimates them.
void write_table(DocxContext& context, std::string& body, RelationshipList& rels, const TableData& table,
                 std::optional<std::span<const double>> remembered);

}  // namespace morv::docx
