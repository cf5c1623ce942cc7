// The boxes of the formula layout's recursion: one node's glyphs and rules around its origin on
// the baseline, y upwards, with its width, height, depth, italic correction and top-accent
// attachment. Open to the layout's own tests; nothing outside the math layout uses them.
#pragma once

#include <optional>
#include <string_view>

#include "view/math/ast.hpp"
#include "view/math/font.hpp"
#include "view/math/layout.hpp"
#include "view/math/nodes.hpp"

namespace morv {

struct MathBox {
    std::vector<BoxGlyph> glyphs;  // y upwards from the baseline
    std::vector<BoxRule> rules;
    bool has_top_accent = false;
    float top_accent_x = 0;
    float width = 0;
    float height = 0;  // above the baseline
    float depth = 0;   // below it
    float italic_correction = 0;
    // How far a lone operator glyph's ink reaches past its advance on the right when the font
    // gives it no italic correction: its scripts and limits are placed by this instead.
    float ink_overhang = 0;

    // Moves the child's glyphs and rules by (dx, dy) into this box and grows the width, height
    // and depth to hold it; the accent attachment and italic correction stay this box's own.
    void append(MathBox&& child, float dx, float dy);
};

struct LayoutContext {
    const MathFont& font;
    float base_size = 0;
    MathStyle style = MathStyle::Text;
    bool cramped = false;

    // The base size, scaled down in script and scriptscript style.
    float size() const;
    LayoutContext with(MathStyle s, bool c) const { return {font, base_size, s, c}; }
};

MathBox layout_math(const MathNode& node, const LayoutContext& context);

// The character's glyph stretched to `target` (at least 1 em) and centred on the axis.
MathBox delimiter_box(char32_t c, const LayoutContext& context, float target);
// A glyph or assembly of `size` centred vertically on the axis `axis` above the baseline.
MathBox centred_glyph_box(const StretchedGlyph& glyph, char32_t c, float size, float axis);
// Plain text in the monospace alphabet, for the placeholders.
MathBox text_run(const MathFont& font, std::string_view text, float size, std::uint8_t tone);
// The spacing class of a node: Text and Number count as Ord, Function as Op.
AtomClass node_class(const MathNode& node);

// Scripts, limits, accents and bars; tables, matrices and cases.
MathBox layout_scripts(const MathNode::Scripts& node, const LayoutContext& context);
MathBox layout_table(const MathNode::Table& node, const LayoutContext& context);

// White space that a glyph run does not draw.
bool is_white_space(char32_t c);

}  // namespace morv
