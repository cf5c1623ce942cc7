// Scripts: over- and underbars, accents, limits above and below, and ordinary sub- and
// superscripts, on the MATH constants of the math font.
#include <algorithm>

#include "base/utf8.hpp"
#include "view/math/box.hpp"

namespace morv {

namespace {

// Lays out a base with its sub- and superscript as one MathBox. layout_scripts picks the builder
// from the placement, the math style and, for a lone script of one character, that character: a
// bar, an accent, limits or ordinary scripts. The builders lay out the base first, then derive
// offsets from its metrics and from font constants multiplied by context.size(). Heights count
// upwards from the base's baseline, so a lowered script is appended at a negative y. Boxes are
// moved into the result, so metrics needed afterwards are copied out before the append.
bool one_of(char32_t c, std::initializer_list<char32_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }

// The stretchy flag is what makes it a bar: a plain U+00AF is not in is_accent's list either and
// ends up in limits() as an upper script. A null atom gives false.
bool is_overbar(const MathNode::Atom* a, char32_t c) { return a && a->stretchy && one_of(c, {0x00AF, 0x0305, 0x203E}); }

bool is_underbar(const MathNode::Atom* a, char32_t c) {
    return a && a->stretchy && one_of(c, {0x0332, 0x0333, 0x2017, 0x005F});
}

// Unlike the bar tests this ignores stretchy; accent() reads that flag later to decide whether the
// glyph may be widened.
bool is_accent(char32_t c) {
    return one_of(c, {0x005E, 0x0060, 0x007E, 0x00A8, 0x00B4, 0x02C6, 0x02C7, 0x02C9, 0x02D8, 0x02D9, 0x02DC, 0x0300,
                      0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308, 0x030C, 0x20D7, 0x2190, 0x2192, 0x2194});
}

// The spacing form an accent is drawn with.
char32_t spacing_accent(char32_t c) {
    // Combining marks and the ASCII ^ and ~ become standalone characters, so U+0302 and U+005E
    // both give U+02C6. U+20D7 turns into U+2192, the value accent() tests for its smaller arrow.
    switch (c) {
    case 0x005E:
    case 0x0302: return 0x02C6;
    case 0x007E:
    case 0x0303: return 0x02DC;
    case 0x0300: return 0x0060;
    case 0x0301: return 0x00B4;
    case 0x0304: return 0x02C9;
    case 0x0306: return 0x02D8;
    case 0x0307: return 0x02D9;
    case 0x0308: return 0x00A8;
    case 0x030C: return 0x02C7;
    case 0x20D7: return 0x2192;
    default: return c;
    }
}

MathBox overbar(const MathNode::Scripts& node, const LayoutContext& context) {
    const MathConstants& k = context.font.constants();
    const float v = context.size();
    // The style is kept but the base is cramped, so superscripts under the bar use the cramped
    // shift.
    MathBox box = layout_math(*node.base, context.with(context.style, true));
    // The floor keeps the rule visible at small sizes: 12 * 0.04 = 0.48 becomes 0.75.
    const float t = std::max(v * k.overbar_rule_thickness, 0.75f);
    // y is the top edge of the rule, hence the added thickness; the rule's lower edge then clears
    // the base by exactly the gap.
    const float y = box.height + v * k.overbar_vertical_gap + t;
    box.rules.push_back(BoxRule::bar(0, y, std::max(box.width, 1.0f), t));
    box.height = std::max(box.height, y + v * k.overbar_extra_ascender);
    return box;
}

MathBox underbar(const MathNode::Scripts& node, const LayoutContext& context) {
    const MathConstants& k = context.font.constants();
    const float v = context.size();
    MathBox box = layout_math(*node.base, context);
    const float t = std::max(v * k.underbar_rule_thickness, 0.75f);
    const float base_depth = box.depth;
    // The top edge lies one gap below the base and the thickness extends downwards from it. With
    // depth 2, gap 1, thickness 0.75 and extra descender 0.5, the rule starts at -3 and the depth
    // becomes 4.25.
    box.rules.push_back(BoxRule::bar(0, -(v * k.underbar_vertical_gap + base_depth), std::max(box.width, 1.0f), t));
    box.depth = std::max(box.depth, t + v * k.underbar_vertical_gap + base_depth + v * k.underbar_extra_descender);
    return box;
}

MathBox accent(const MathNode::Scripts& node, const MathNode::Atom& atom, char32_t c, const LayoutContext& context) {
    const MathFont& font = context.font;
    const float v = context.size();
    MathBox base = layout_math(*node.base, context.with(context.style, true));
    const char32_t shown = spacing_accent(c);
    std::uint16_t glyph = font.glyph_id(shown);
    if (glyph == 0 && (shown == 0x00A0 || shown == 0x2061 || shown == 0x2062))
        glyph = font.glyph_id(U' ');
    if (glyph == 0 && shown == 0x2032)
        glyph = font.glyph_id(U'\'');
    // Glyph 0 counts as missing: the base is returned without an accent rather than with a
    // placeholder glyph.
    if (glyph == 0)
        return base;
    GlyphMetrics m;
    // Narrow bases keep the normal glyph even when stretching is allowed. The wanted width is
    // passed as a fraction of the size: at size 20 a base 30 wide asks for 1.5.
    if (atom.stretchy && base.width > 0.65f * v) {
        auto stretched = font.stretch_horizontal(glyph, base.width / v);
        glyph = stretched.first;
        m = stretched.second;
    } else {
        m = font.glyph_metrics(glyph);
    }
    const float s = shown == 0x2192 && !atom.stretchy ? 0.72f * v : v;
    // The two attachment points are brought together horizontally, with the middle as fallback.
    // The base's is in box units, the accent's still has to be scaled by s.
    const float base_attach = base.has_top_accent ? base.top_accent_x : base.width / 2;
    const float accent_attach = m.has_top_accent ? m.top_accent_x : (m.x_min + m.x_max) / 2;
    float x = base_attach - s * accent_attach;
    // An accent starting left of the origin pushes the whole construction right: attachment points
    // 3 and 5 give x = -2, so the base moves to 2 and the accent to 0.
    const float shift = std::max(-x, 0.0f);
    x += shift;
    // Subtracting the scaled y_min puts the bottom of the ink, not the glyph's origin, 0.07 of the
    // size above the base. Bases lower than accent_base_height are treated as that high, so
    // accents over short letters line up.
    const float y = 0.07f * v + std::max(base.height, v * font.constants().accent_base_height) - s * m.y_min;

    MathBox box;
    box.append(std::move(base), shift, 0);
    box.glyphs.push_back({shown, x, y, s, glyph, TONE_INK});
    box.width = std::max(box.width, x + s * m.x_max);
    box.height = std::max(box.height, y + s * m.y_max);
    return box;
}

MathBox limits(const MathNode::Scripts& node, const LayoutContext& context, MathStyle script_style) {
    const MathConstants& k = context.font.constants();
    const float v = context.size();
    MathBox base = layout_math(*node.base, context);
    std::optional<MathBox> sup, sub;
    if (node.superscript)
        sup = layout_math(*node.superscript, context.with(script_style, context.cramped));
    if (node.subscript)
        sub = layout_math(*node.subscript, context.with(script_style, true));
    float w = base.width;
    if (sup)
        w = std::max(w, sup->width);
    if (sub)
        w = std::max(w, sub->width);
    // Without the font's italic correction the ink's overhang shifts the limits instead.
    const float i = base.italic_correction > 0 ? base.italic_correction : base.ink_overhang;
    // Copied here because base is moved away by the append below.
    const float base_height = base.height;
    const float base_depth = base.depth;
    const float base_width = base.width;

    MathBox box;
    box.append(std::move(base), (w - base_width) / 2, 0);
    if (sup) {
        // Half the correction moves the upper limit right, and the lower one goes left by as much.
        // With w = 20, a limit 10 wide and i = 4, they start at 7 and 3.
        const float x = std::max((w - sup->width) / 2 + i / 2, 0.0f);
        // The larger of two demands wins: clear space between the boxes, or a minimum baseline
        // distance. Height 10, gap 2 and script depth 1 give 13, but a minimum rise of 4 gives 14.
        const float rise = std::max(base_height + v * k.upper_limit_gap_min + sup->depth,
                                    base_height + v * k.upper_limit_baseline_rise_min);
        box.append(std::move(*sup), x, rise);
    }
    if (sub) {
        const float x = std::max((w - sub->width) / 2 - i / 2, 0.0f);
        const float drop = std::max(base_depth + v * k.lower_limit_gap_min + sub->height,
                                    base_depth + v * k.lower_limit_baseline_drop_min);
        box.append(std::move(*sub), x, -drop);
    }
    box.width = std::max(box.width, w);
    return box;
}

// Looks at the first code point of an operator atom; an integral wrapped in a row or another node
// is not recognised.
bool is_integral(const MathNode& base) {
    auto* atom = std::get_if<MathNode::Atom>(&base.value);
    if (atom == nullptr || atom->atom_class != AtomClass::Op || atom->text.empty())
        return false;
    const char32_t c = utf8::decode(atom->text, 0).cp;
    return c >= 0x222B && c <= 0x2233;
}

MathBox ordinary_scripts(const MathNode::Scripts& node, const LayoutContext& context, MathStyle script_style) {
    const MathConstants& k = context.font.constants();
    const float v = context.size();
    MathBox base = layout_math(*node.base, context);
    std::optional<MathBox> sup, sub;
    if (node.superscript)
        sup = layout_math(*node.superscript, context.with(script_style, context.cramped));
    if (node.subscript)
        sub = layout_math(*node.subscript, context.with(script_style, true));

    float u = v * (context.cramped ? k.superscript_shift_up_cramped : k.superscript_shift_up);
    // The shift starts from the font's default and grows for a tall base, or for a script whose
    // depth would bring it too near the baseline.
    if (sup)
        u = std::max({u, base.height - v * k.superscript_baseline_drop_max, v * k.superscript_bottom_min + sup->depth});
    float d = v * k.subscript_shift_down;
    if (sub)
        d = std::max({d, base.depth + v * k.subscript_baseline_drop_min, sub->height - v * k.subscript_top_max});
    if (sup && sub) {
        // Distance from the bottom of the superscript to the top of the subscript; negative when
        // they overlap. With u = 8, depth 1, height 6 and d = 2 it is 3; a minimum of 4 then moves
        // them to 8.55 and 2.45, which gives exactly 4.
        const float gap = (u - sup->depth) - (sub->height - d);
        const float minimum = v * k.sub_superscript_gap_min;
        if (gap < minimum) {
            const float shortfall = minimum - gap;
            u += 0.55f * shortfall;
            d += 0.45f * shortfall;
        }
    }

    const float i = base.italic_correction;
    const float bw = base.width;
    float sup_x = bw + i / 2;
    float sub_x = bw;
    if (is_integral(*node.base)) {
        sup_x = bw;
        // The subscript tucks under the slanted sign but never starts before half its width: for
        // bw = 10, i = 4 gives 7 and i = 8 stops at 5.
        sub_x = std::max(bw - 0.75f * i, 0.5f * bw);
    }
    // An operator whose ink reaches past its advance and that the font gives no italic
    // correction (a slanted integral sign): both scripts start where the ink ends.
    if (base.ink_overhang > 0) {
        sup_x = std::max(sup_x, bw + base.ink_overhang);
        sub_x = std::max(sub_x, bw + base.ink_overhang);
    }
    MathBox box;
    float right = bw;
    box.append(std::move(base), 0, 0);
    if (sup) {
        right = std::max(right, sup_x + sup->width);
        box.append(std::move(*sup), sup_x, u);
    }
    if (sub) {
        right = std::max(right, sub_x + sub->width);
        box.append(std::move(*sub), sub_x, -d);
    }
    box.width = std::max(box.width, right + v * k.space_after_script);
    return box;
}

}  // namespace

MathBox layout_scripts(const MathNode::Scripts& node, const LayoutContext& context) {
    // Movable limits go above and below in display style; in the other styles they become ordinary
    // scripts.
    const bool as_limits = node.placement == ScriptPlacement::AboveBelow ||
                           (node.placement == ScriptPlacement::Movable && context.style == MathStyle::Display);
    const MathStyle script_style = context.style == MathStyle::Display || context.style == MathStyle::Text
                                       ? MathStyle::Script
                                       : MathStyle::ScriptScript;
    if (!as_limits)
        return ordinary_scripts(node, context, script_style);

    const MathNode::Atom* sup = single_atom(node.superscript.get());
    const MathNode::Atom* sub = single_atom(node.subscript.get());
    // Bars and accents need to be the sole script; with both scripts present the characters are
    // set as limits.
    if (!node.subscript && sup) {
        const char32_t c = *single_char(*node.superscript);
        if (is_overbar(sup, c))
            return overbar(node, context);
        if (is_accent(c))
            return accent(node, *sup, c, context);
    }
    if (!node.superscript && sub && is_underbar(sub, *single_char(*node.subscript)))
        return underbar(node, context);
    return limits(node, context, script_style);
}

}  // namespace morv
