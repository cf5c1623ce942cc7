// Stand-in for the block height estimate until the per-kind estimate lands.
#pragma once

#include "core/model/block_kind.hpp"
#include "view/layout/block_record.hpp"

namespace morv {

float estimate_block_height(float width, float zoom, const BlockKind& kind, ImageStatus status);

}  // namespace morv
