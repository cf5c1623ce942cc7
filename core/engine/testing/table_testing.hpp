// Tables for the table tests: built from texts, read back as texts.
#pragma once

#include <string>
#include <vector>

#include "core/engine/testing/engine_testing.hpp"

namespace morv::testing {

using TextRows = std::vector<std::vector<std::string>>;

// The first row is the header.
inline BlockKind table_of(const TextRows& rows) {
    // rows needs at least a header row, since rows.at(0) throws otherwise. Each header cell adds
    // one alignment, which keeps the two lists equally long; body rows are taken as given and not
    // padded to the header's width.
    TableData t;
    for (const std::string& h : rows.at(0)) {
        t.header.push_back(rt(h));
        t.alignments.push_back(ColumnAlign::None);
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::vector<RichText> row;
        for (const std::string& c : rows[r])
            row.push_back(rt(c));
        t.rows.push_back(std::move(row));
    }
    return BlockKind::Table{std::move(t)};
}

// The block at position must be a table, as the pointer is dereferenced unchecked. The reference
// points into the engine's own document, so fetch it again after a command.
inline const TableData& table_at(const EditorEngine& e, std::size_t position = 0) {
    return e.document().blocks().at(position).kind.as<BlockKind::Table>()->data;
}

// Header first.
inline TextRows texts_of(const TableData& t) {
    // Reverses table_of for texts only: marks and alignments are dropped, and body row r lands at
    // index r + 1.
    TextRows out;
    std::vector<std::string> header;
    for (const RichText& c : t.header)
        header.push_back(c.text());
    out.push_back(std::move(header));
    for (const auto& row : t.rows) {
        std::vector<std::string> texts;
        for (const RichText& c : row)
            texts.push_back(c.text());
        out.push_back(std::move(texts));
    }
    return out;
}

inline TextPoint cell(std::uint64_t block, std::size_t row, std::size_t col, std::size_t offset) {
    return at(block, SubTarget::table_cell(row, col), offset);
}

}  // namespace morv::testing
