// What the export painters receive from the decoration painter: one ScenePrimitive per shape,
// handed to a sink, and the painter state (sink, palette, origin, scale) that maps block
// coordinates into the sink's units.
#pragma once

#include <cstdint>
#include <variant>

#include "view/theme.hpp"

namespace morv {

enum class PrimitiveShape : std::uint8_t { Rect, RoundedRect, EllipseOutline, Line };

// A shape in the sink's units. values: Rect X, Y, W, H (the fifth carries nothing); RoundedRect
// R, X, Y, W, H; EllipseOutline S (stroke), X, Y, W, H (the ellipse inscribed in the box); Line
// S, X0, Y0, X1, Y1.
struct ShapePrimitive {
    PrimitiveShape shape = PrimitiveShape::Rect;
    float values[5] = {0, 0, 0, 0, 0};
    Color color;
    friend bool operator==(const ShapePrimitive&, const ShapePrimitive&) = default;
};

// The record a sink paints. The decoration painter makes only shapes; the exports' own
// primitives join this variant.
using ScenePrimitive = std::variant<ShapePrimitive>;

// A sink is anything that paints one primitive; the painter relies on nothing it returns.
template <class S>
concept PrimitiveSink = requires(S& sink, const ScenePrimitive& primitive) { sink(primitive); };

// The export walker's state as the decoration painter reads it.
template <PrimitiveSink Sink>
struct ExportPainter {
    Sink& sink;
    Palette palette;
    float x = 0, y = 0;  // where block (0, 0) lands, in the sink's units
    float scale = 1;     // sink units per block point
};

}  // namespace morv
