// Table editing helpers shared by the table commands and table insertion.
#pragma once

#include <cstddef>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"

namespace morv {

class EditState;

// Pasting and table insertion grow a table to at most this many rows (header included) and
// columns; a table that already has more keeps its size.
inline constexpr std::size_t MAX_TABLE_ROWS = 10000;
inline constexpr std::size_t MAX_TABLE_COLUMNS = 256;

// n empty cells: one row of a table n columns wide, or one column of a table with n rows.
std::vector<RichText> fill_table_rows(std::size_t n);

// Collapses the caret at the end of the text of cell (row, col) of the table block (offset 0 when
// there is no such cell), clearing stored marks and link.
void select_cell_end(EditState& engine, BlockId block, std::size_t row, std::size_t col);

}  // namespace morv
