// Font subsetting over HarfBuzz's hb-subset: a font file of chosen glyphs, with its variation
// axes pinned to one instance.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace morv::pdf::detail {

struct AxisPin {
    hb_tag_t tag;
    float value;  // user value, inside the axis
};

// The subset of `glyphs` (glyph 0 always kept, with its outline) with glyph ids unchanged,
// hinting and layout tables dropped, and every axis in `pins` pinned: a static instance when
// every axis is pinned. None when the subsetter refuses the face.
std::optional<std::string> subset_font(hb_face_t* face, std::span<const AxisPin> pins,
                                       std::span<const std::uint32_t> glyphs);

}  // namespace morv::pdf::detail
