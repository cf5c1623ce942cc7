// The model's table as the column-width estimate reads it: row 0 the header, then the body rows,
// each cell's runs with their bold, code and atom flags.
#pragma once

#include "core/model/block_kind.hpp"
#include "view/tables.hpp"

namespace morv {

class TableDataCells final : public layout::TableCellSource {
public:
    explicit TableDataCells(const TableData& table) : table_(table) {}

    std::size_t alignment_count() const override { return table_.alignments.size(); }
    std::size_t body_row_count() const override { return table_.rows.size(); }
    std::size_t cell_count(std::size_t row) const override { return cells(row).size(); }
    void cell_runs(std::size_t row, std::size_t column, std::vector<layout::CellRun>& out) const override;

    // Row 0 is the header; a row past the last has no cells.
    const std::vector<RichText>& cells(std::size_t row) const;

private:
    const TableData& table_;
};

}  // namespace morv
