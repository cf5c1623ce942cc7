// A block's baked drawing, kept with its layout: the four instance lists in block-local pixels,
// the keys they were baked for and the range they cover, and a stamp that names this content
// (a new one with every rebuild, 0 while it is being built).
#pragma once

#include <cstdint>
#include <optional>

#include "view/scene/decorations.hpp"
#include "view/scene/instances.hpp"

namespace morv {

struct BakedBlock {
    bool valid = false;
    std::uint64_t stamp = 0;
    std::uint64_t atlas_generation = 0;
    std::uint64_t paint_revision = 0;
    float scale = 0;
    BakeLayers layers;
    std::optional<DecorationIndex> decoration_index;
    float baked_top = 0, baked_bottom = 0;
};

}  // namespace morv
