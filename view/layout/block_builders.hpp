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

}  // namespace morv::block_layout
