// The style record every shaping call takes, the brush of shaped runs and the spacing constants
// of block layout.
#pragma once

#include <cmath>
#include <cstdint>

#include "view/layout/fonts.hpp"
#include "view/layout/settings.hpp"
#include "view/theme.hpp"

namespace morv {

struct TextStyle {
    float size = 16;         // points
    float line_height = 26;  // absolute, points
    float weight = 400;      // 400 regular, 590 semibold, 700 bold
    ColorRole color = color_role::INK;
    FontChoice font = FontChoice::HelveticaNeue;  // TextLayout::shape_styled puts the layout's own here
    FontRole family = FontRole::Text;
    bool italic = false;
    bool strike = false;
    bool builtin_only = false;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Body paragraphs: 16 / 26, regular, ink, role Text.
inline constexpr TextStyle BODY_STYLE{};

// The brush of a shaped run, carried through the text layer as its opaque brush value.
struct Ink {
    bool code = false;  // inline code, drawn over a code background
    ColorRole color = color_role::INK;

    constexpr std::uint32_t brush() const { return std::uint32_t(color) | (code ? 0x100u : 0u); }
    static constexpr Ink from_brush(std::uint32_t b) { return {(b & 0x100u) != 0, ColorRole(b & 0xffu)}; }
    friend bool operator==(const Ink&, const Ink&) = default;
};

// A scale that is not a positive finite number counts as 1.
inline float usable_scale(float scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.f; }

// The spacing of block layout in points, all multiplied by `scale`; rule and chart heights are
// rounded to whole points.
struct LayoutMetrics {
    float scale = 1;
    float block_gap = 14;
    float item_gap = 4;
    float list_indent = 26;
    float list_step = 22;
    float quote_indent = 16;
    float quote_pad = 2;
    float callout_pad_x = 16;
    float callout_pad_y = 12;
    float callout_title_gap = 6;
    float code_pad_x = 14;
    float code_pad_y = 12;
    float label_pad_x = 7;
    float label_pad_y = 2;
    float label_gap = 6;
    float cell_pad_x = 10;
    float cell_pad_y = 6;
    float rule_height = 41;
    float chart_height = 248;
    float chart_pad = 16;

    static LayoutMetrics for_scale(float scale);
    friend bool operator==(const LayoutMetrics&, const LayoutMetrics&) = default;
};

}  // namespace morv
