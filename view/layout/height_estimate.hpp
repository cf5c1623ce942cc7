// Quick block heights for scrolling before layout: counted from the bytes of a block's text
// with fixed character-width factors (0.52 for prose, 0.6 for code), never shaped, with the
// spacing and type sizes of the real layout. Every result is finite, including the space after
// the block.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/model/block_kind.hpp"
#include "view/layout/block_record.hpp"
#include "view/layout/style.hpp"

namespace morv {

// `status` matters for image blocks only (callers pass Unknown for the rest); a scale that is
// not a positive finite number counts as 1. For a table, `table_widths` (if given) receives the
// automatic column widths the estimate used when they are those of `width` and `scale` exactly,
// else nothing, so that the table's layout need not work them out again.
float estimate_block_height(const BlockKind& kind, const ImageStatus& status, float width, float scale,
                            std::vector<float>* table_widths = nullptr);

// A code-like block: `label_bytes` is the byte length of its badge text (0 for none).
float estimate_code_height(std::string_view text, std::size_t label_bytes, const LayoutMetrics& metrics, float width);

// The rows of a table, header first, with the content width of each column.
float estimate_table_rows(const TableData& table, std::span<const float> content_widths, const LayoutMetrics& metrics);
// One of those rows: its height with its padding and top rule.
float estimate_table_row(const std::vector<RichText>& cells, std::span<const float> content_widths,
                         const LayoutMetrics& metrics);

}  // namespace morv
