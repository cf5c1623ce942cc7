// One rasterised glyph blended into a canvas: the raster sink's runs and the formula pictures.
#pragma once

#include <cstdint>

#include "app/docx_export/raster/raster.hpp"
#include "platform/glyphs/glyphs.hpp"

namespace morv {

// Glyph `id` of `face` with its pen at canvas pixel (px, py), fractions of a pixel kept on both
// axes. Written inside the canvas and the innermost clip taken outward to whole pixels;
// coverage masks take `color` (its alpha scaling), colour glyphs keep their own colours.
void blend_glyph(RasterCanvas& canvas, const glyphs::GlyphFace& face, std::uint32_t id, float px, float py,
                 Color color);

}  // namespace morv
