// Projecting a block's misspelled ranges onto its current layout: the underline pieces on its
// visible lines, from the view's wave cache (made or refreshed on the way).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "view/editor/view_state.hpp"
#include "view/layout/block_record.hpp"

namespace morv {

// The pieces of block `block` to draw in the vertical window [lo, hi) of block coordinates.
// A range that a point of `points` (the selection ends in the block) lies in or at the edge
// of is left out, and so is every range of the field `composing`. `out` is cleared first.
void project_block_waves(const SpellingState& state, BlockId block, const CachedBlockLayout& layout, float lo,
                         float hi, std::span<const std::pair<SubTarget, std::size_t>> points,
                         const std::optional<SubTarget>& composing, std::vector<WaveSegment>& out);

}  // namespace morv
