// The per-kind builders behind TextLayout::shape; each writes into the record being built and
// returns the block's height.
#pragma once

#include "core/model/block_kind.hpp"
#include "view/layout/block_record.hpp"
#include "view/layout/text_layout.hpp"

namespace morv::block_layout {

// The context every field of the block is shaped with, at `width`.
FieldContext field_context(const ShapeContext& context, float width);

float paragraph(TextLayout& layout, const BlockKind::Paragraph& kind, CachedBlockLayout& out, const ShapeContext& context, float width);
float heading(TextLayout& layout, const BlockKind::Heading& kind, CachedBlockLayout& out, const ShapeContext& context, float width);
float quote(TextLayout& layout, const BlockKind::BlockQuote& kind, CachedBlockLayout& out, const ShapeContext& context, float width);
float callout(TextLayout& layout, const BlockKind::Callout& kind, CachedBlockLayout& out, const ShapeContext& context, float width);
float thematic_break(TextLayout& layout, CachedBlockLayout& out, float width);
// Bullet, ordered and task lists; any other kind stops the program.
float list(TextLayout& layout, const BlockKind& kind, CachedBlockLayout& out, const ShapeContext& context, float width);
float table(TextLayout& layout, const TableData& table, CachedBlockLayout& out, const ShapeContext& context, float width);
float image(TextLayout& layout, const BlockKind::Image& kind, CachedBlockLayout& out, const ShapeContext& context, float width);
float math_block(TextLayout& layout, const BlockKind::MathBlock& kind, CachedBlockLayout& out, float width);

// Where a display formula goes in its box at column width `width`, and the box's height (without
// the gap after the block).
struct FormulaPlacement {
    MathPlacement placement;
    float box_height = 0;
};
FormulaPlacement place_formula(std::shared_ptr<const MathLayout> formula, float width, float scale);

// Any kind, dispatched to its builder; `width` is at least 1. Returns the block's height.
float build(TextLayout& layout, const BlockKind& kind, CachedBlockLayout& out, const ShapeContext& context, float width);

// The number of fields the layout of a kind has: what the reuse pool is told.
std::size_t laid_out_field_count(const BlockKind& kind);
std::size_t laid_out_field_count(const FootnoteDef& note);
// The fields of a table laid out with only the rows `shaped` (header first) shaped.
std::size_t table_field_count(const TableData& table, const std::vector<bool>& shaped);

}  // namespace morv::block_layout
