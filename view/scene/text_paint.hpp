// Text and formula painting: shaped text (fields, labels and the labels inside inline chips),
// laid-out formulas, and a whole block's drawing, as instances of a block's bake. Everything is
// written in block-local physical pixels at the bake scale k; glyphs go through the glyph atlas.
#pragma once

#include <optional>
#include <span>

#include "platform/text/layout.hpp"
#include "view/atlas/atlas.hpp"
#include "view/layout/block_record.hpp"
#include "view/math/layout.hpp"
#include "view/scene/decorations.hpp"
#include "view/scene/instances.hpp"

namespace morv {

// What the painters of one bake draw with: the scene palette, the bake scale k (fragment scale ×
// display scale), and the glyph atlas with the frame's upload and the fonts' bytes.
struct PaintContext {
    const Palette& palette;
    float k = 1;
    GlyphAtlas& atlas;
    AtlasUpload& upload;
    AtlasFonts& fonts;
};

// A shaped text: a field's layout with its inline chips, or a label's without.
struct TextPiece {
    const text::Layout& layout;
    std::span<const InlineChip> chips = {};
};

// The code background of inline code and of image chips: shade at this alpha.
inline constexpr std::uint8_t CODE_BACKGROUND_ALPHA = 0xa4;
// Footnote chips: accent_wash (with a definition) or shade (without) at this alpha.
inline constexpr std::uint8_t FOOTNOTE_CHIP_ALPHA = 0xe0;

// Paints the lines of `piece` that meet the block-local range [top, bottom] (points), plus one
// line above and one below, with the layout's top-left corner at (x, y) in block points. Stops
// at the first atlas full and returns it.
AtlasPush emit_text_layout(BakeLayers& bake, const TextPiece& piece, PaintContext& paint, float x, float y,
                           float top, float bottom);

// Paints a formula with its box's top-left corner at (x, y) in block points and fit scale `fit`:
// rules into stroke_layer, glyphs of the math font into glyph_layer.
AtlasPush paint_math_layout(BakeLayers& bake, const MathLayout& math, PaintContext& paint, float x, float y,
                            float fit);

// A block's own drawing over the block-local range [top, bottom], in the order of a bake:
// decorations (all of them when `whole_block` or there are at most 64, else through `index`,
// built here when missing), the fields that meet the range, the labels that meet it, and the
// block's formula. `bake` is appended to; clear it first for a new bake.
AtlasPush paint_block_layout(BakeLayers& bake, std::optional<DecorationIndex>& index, const CachedBlockLayout& block,
                             float top, float bottom, bool whole_block, PaintContext& paint);

}  // namespace morv
