// The interface overlay as quad instances: its rectangles, shadows, lines, labels and formulas
// converted from window points to device pixels relative to the viewport origin.
#pragma once

#include <span>
#include <vector>

#include "platform/gpu/instance.hpp"
#include "view/atlas/atlas.hpp"
#include "view/overlay.hpp"

namespace morv {

// Where the overlay lands: the display scale and the viewport's top-left corner in pixels.
struct OverlayPlacement {
    float scale = 1;
    float origin_x = 0, origin_y = 0;
};

// Appends the instances of `prims` in painting order. A primitive whose coordinates are not
// finite, or whose quad would have no area, draws nothing. Stops at the first full atlas and
// returns it; what was appended until then is incomplete.
AtlasPush convert_overlay(std::span<const Prim> prims, const OverlayPlacement& placement, GlyphAtlas& atlas,
                          AtlasUpload& upload, AtlasFonts& fonts, std::vector<gpu::Instance>& out);

}  // namespace morv
