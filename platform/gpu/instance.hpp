// The scene shader's inputs as plain data: the 28-byte quad instance, its kinds and the 80-byte
// globals uniform. Shared by the GPU layer (which declares the matching vertex layout) and by
// everything that builds instances.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace morv::gpu {

// What the fragment stage paints in a quad. Any other number is painted as Rect.
enum class InstanceKind : std::uint16_t {
    Rect = 0,            // solid colour, rounded when radius > 0
    MaskGlyph = 1,       // text colour × coverage from the mask atlas at uv
    ColorGlyph = 2,      // premultiplied colour-atlas pixels at uv, faded by the colour's alpha
    StraightColor = 3,   // straight-alpha colour-atlas pixels at uv, faded by the colour's alpha
    SoftShadow = 4,      // uv.x blur; the quad is the caster grown by the blur on every side
    Segment = 5,         // uv.x thickness in 1/16 px; uv.y 1 = rising
    BackdropRect = 6,    // Rect with the figure holes left out
    BackdropShadow = 7,  // SoftShadow with the figure holes left out
    Figure = 8,          // uv.x border width, uv.y non-zero = focus ring; always opaque
    WavyUnderline = 9,   // uv.x period, uv.y thickness, both in 1/16 px
    CircleOutline = 10,  // uv.x ring thickness in 1/16 px
};

// One quad. Positions and sizes are physical pixels relative to the viewport, y downwards;
// colour is straight sRGB-encoded RGBA.
struct Instance {
    float pos[2] = {0, 0};
    float size[2] = {0, 0};
    std::uint16_t uv[2] = {0, 0};
    std::uint16_t kind = 0;
    std::uint16_t radius = 0;
    std::uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(Instance) == 28);
static_assert(offsetof(Instance, size) == 8 && offsetof(Instance, uv) == 16 &&
              offsetof(Instance, kind) == 20 && offsetof(Instance, radius) == 22 &&
              offsetof(Instance, color) == 24);

// The uniform of bind group 0, binding 0 (std140, every component a 32-bit float).
struct Globals {
    float size[2] = {0, 0};    // viewport width and height in physical pixels
    float origin[2] = {0, 0};  // viewport top-left in the target
    float paper[4] = {0, 0, 0, 0};
    float shade[4] = {0, 0, 0, 0};  // shown where an image is transparent or not yet drawn
    float edge[4] = {0, 0, 0, 0};   // image border
    float ring[4] = {0, 0, 0, 0};   // focus ring; alpha is its opacity
};
static_assert(sizeof(Globals) == 80);

}  // namespace morv::gpu
