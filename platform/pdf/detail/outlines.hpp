// The scaler's side of instancing: comparing a subset instance's outlines with FreeType's own at
// the same coordinates, and the second way of embedding an instance, a static TrueType font
// built from FreeType's outlines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morv::pdf::detail {

// The face of `original` at design coordinates `axis_values` (one per axis, in the font's axis
// order) and the static font `instance` draw every glyph of `glyphs` with the same points,
// within two font units, and the same advances.
bool outlines_match(std::span<const std::byte> original, std::uint32_t index, std::span<const float> axis_values,
                    std::string_view instance, std::span<const std::uint32_t> glyphs);

// A TrueType font holding `glyphs` (ids kept, the others empty) as FreeType draws them at
// `axis_values`, in font units, with their advances. None for a face whose outlines are not
// quadratic or that FreeType cannot read.
std::optional<std::string> static_truetype_instance(std::span<const std::byte> original, std::uint32_t index,
                                                    std::span<const float> axis_values,
                                                    std::span<const std::uint32_t> glyphs);

}  // namespace morv::pdf::detail
