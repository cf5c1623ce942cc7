// What the export painters receive from the decoration painter: one ScenePrimitive per shape,
// handed to a sink, and the painter state (sink, palette, origin, scale) that maps block
// coordinates into the sink's units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/footnote_index.hpp"
#include "platform/text/fonts.hpp"
#include "view/export/targets.hpp"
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

// Intersects the clip with a rectangle until the matching PopClip.
struct PushClip {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const PushClip&, const PushClip&) = default;
};
struct PopClip {
    friend bool operator==(const PopClip&, const PopClip&) = default;
};

// One axis of a variable face at a user-space value.
struct AxisValue {
    std::uint32_t tag = 0;
    float value = 0;
    friend bool operator==(const AxisValue&, const AxisValue&) = default;
};

// One glyph of a run: the bytes of the run's text it shows (start == end: none), its id, its
// position in the sink's units (offsets included) with its advance, and its offsets from the pen.
struct RunGlyph {
    std::size_t start = 0, end = 0;
    std::uint32_t id = 0;
    float x = 0, y = 0, advance = 0;
    float x_offset = 0, y_offset = 0;
    friend bool operator==(const RunGlyph&, const RunGlyph&) = default;
};

// Glyphs of one face at one size and colour. `text` is what the glyphs' byte ranges point into;
// it borrows from the layout being painted.
struct GlyphRun {
    std::optional<int> skew;  // synthetic slant in whole degrees
    text::FontFace face;
    std::vector<AxisValue> variations;
    std::vector<RunGlyph> glyphs;
    std::string_view text;
    float size = 0;
    Color color;
    float origin_x = 0, origin_y = 0;  // the baseline origin
    bool bold = false;                 // synthetic emboldening
    friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

// An image the layout loaded, drawn into a rectangle with rounded corners.
struct Image {
    std::string_view source;
    float x = 0, y = 0, w = 0, h = 0;
    float radius = 0;
    friend bool operator==(const Image&, const Image&) = default;
};

// An inline image the painter loads itself and fits, centred, into the rectangle.
struct ImageBySource {
    std::string_view source;
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const ImageBySource&, const ImageBySource&) = default;
};

// A clickable area: a URL, a footnote's destination, or the place of a footnote reference.
using LinkTarget = std::variant<std::string_view, FootnoteTarget, TargetKey::Reference>;
struct Link {
    LinkTarget target;
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Link&, const Link&) = default;
};

// The record a sink paints. The decoration painter makes only shapes; the export walker sends
// every kind. Shapes stay first so that a decoration primitive converts to the variant as is.
using ScenePrimitive = std::variant<ShapePrimitive, PushClip, PopClip, GlyphRun, Image, ImageBySource, Link>;
using ExportPrimitive = ScenePrimitive;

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
