// layout_math for rows, atoms, spaces, fractions, radicals, fences and style changes, with the
// inter-atom spacing of TeX and the stretched delimiters.
#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "view/math/alphabets.hpp"
#include "view/math/box.hpp"

namespace morv {

namespace {

constexpr char32_t RADICAL_SIGN = 0x221A;
// layout_atom caps its index at 3, so a longer table needs that cap raised as well.
constexpr float DELIMITER_SIZES[] = {1.2f, 1.8f, 2.4f, 3.0f};  // em, for \big to \Bigg

// Spacing in mu between the class before and the class after: 0 none, 1 thin, 2 medium, 3 thick.
constexpr std::uint8_t SPACING[8][8] = {
    // Ord Op Bin Rel Open Close Punct Inner
    {0, 1, 2, 3, 0, 0, 0, 1},  // Ord
    {1, 1, 0, 3, 0, 0, 0, 1},  // Op
    {2, 2, 0, 0, 2, 0, 0, 2},  // Bin
    {3, 3, 0, 0, 3, 0, 0, 3},  // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},  // Open
    {0, 1, 2, 3, 0, 0, 0, 1},  // Close
    {1, 1, 0, 1, 1, 1, 1, 1},  // Punct
    {1, 1, 2, 3, 1, 0, 1, 1},  // Inner
};

// The class values index the table directly, so they must be 0 to 7 in the order of its headings.
// Text, Number and Function have no row here; node_class turns them into Ord or Op first. In
// script styles the medium and thick spaces vanish and the thin one stays at 3 mu.
float spacing_mu(AtomClass before, AtomClass after, MathStyle style) {
    const bool script = style == MathStyle::Script || style == MathStyle::ScriptScript;
    switch (SPACING[std::size_t(before)][std::size_t(after)]) {
    case 1: return 3;
    case 2: return script ? 0 : 4;
    case 3: return script ? 0 : 5;
    default: return 0;
    }
}

// Counts code points, not bytes. The loop relies on decode reporting a size of at least one, or it
// would not move on.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < s.size(); ++n)
        at += utf8::decode(s, at).size;
    return n;
}

// An empty string gives 0, so callers need no check of their own before asking for a glyph.
char32_t first_char(std::string_view s) { return s.empty() ? 0 : utf8::decode(s, 0).cp; }

// Works in two passes, because whether a binary operator keeps its class depends on the neighbour
// after it as well, which must be known before anything is placed.
MathBox layout_row(const MathNode::Row& row, const LayoutContext& context) {
    const std::size_t n = row.children.size();
    std::vector<AtomClass> classes(n);
    // A space gets Ord as a placeholder, so a binary operator next to one is not demoted on its
    // account.
    for (std::size_t i = 0; i < n; ++i)
        classes[i] = std::holds_alternative<MathNode::Space>(row.children[i].value) ? AtomClass::Ord
                                                                                     : node_class(row.children[i]);
    // Going from left to right lets a demotion affect the next operator. In "a + - b" the plus
    // stays Bin, and the minus follows a Bin and becomes Ord, so it is set as a sign, close to b.
    for (std::size_t i = 0; i < n; ++i) {
        if (classes[i] != AtomClass::Bin)
            continue;
        // An operator at either end lacks an operand. Settling this first also keeps i - 1 and i +
        // 1 below within the vector.
        bool ord = i == 0 || i + 1 == n;
        if (!ord) {
            AtomClass before = classes[i - 1];
            AtomClass after = classes[i + 1];
            ord = before == AtomClass::Op || before == AtomClass::Bin || before == AtomClass::Rel ||
                  before == AtomClass::Open || before == AtomClass::Punct || after == AtomClass::Rel ||
                  after == AtomClass::Close || after == AtomClass::Punct;
        }
        if (ord)
            classes[i] = AtomClass::Ord;
    }

    MathBox box;
    // One em is 18 mu, so at size 36 a mu is 2 and the thick space of 5 mu is 10.
    const float mu = context.size() / 18;
    float pen = 0;
    // Stays empty until the first child that is not a space, so no spacing is put before it.
    std::optional<AtomClass> previous;
    for (std::size_t i = 0; i < n; ++i) {
        const MathNode& child = row.children[i];
        if (std::holds_alternative<MathNode::Space>(child.value)) {
            // a space moves the pen, never before the row's start, and is no neighbour
            pen = std::max(pen + layout_math(child, context).width, 0.0f);
            // The width keeps the furthest point reached, so a later negative space moves the pen
            // back without shrinking the box.
            box.width = std::max(box.width, pen);
            continue;
        }
        if (previous)
            pen += spacing_mu(*previous, classes[i], context.style) * mu;
        MathBox b = layout_math(child, context);
        // Read before the box is moved from in the next line.
        const float w = b.width;
        box.append(std::move(b), pen, 0);
        pen += w;
        box.width = std::max(box.width, pen);
        previous = classes[i];
    }
    return box;
}

// The chosen character of a glyph run and the glyph that draws it.
struct RunGlyph {
    char32_t ch = 0;
    std::uint16_t glyph = 0;
};

// Tries the styled character by glyph_id, then by glyph_for_char, and at last the plain character,
// so a font without, say, a bold variant still shows the letter. Glyph 0 means not found, and the
// last step may return it too.
RunGlyph run_glyph(const MathFont& font, const MathNode::Atom& atom, char32_t c) {
    char32_t chosen = c;
    switch (atom.atom_class) {
    case AtomClass::Text:
    case AtomClass::Number:
    case AtomClass::Function: chosen = styled_char(c, atom.font, false); break;
    // A hyphen typed in a formula is drawn as the minus sign U+2212. In Text, Number and Function
    // atoms it stays a hyphen.
    case AtomClass::Bin: chosen = styled_char(c == U'-' ? 0x2212 : c, atom.font, false); break;
    case AtomClass::Ord:
        chosen = c == U'-' ? 0x2212 : c;
        // Only ordinary atoms ask for italics, which is why x slants and the letters of "sin" do
        // not.
        chosen = styled_char(chosen, atom.font, is_italic_letter(chosen));
        break;
    default: break;
    }
    if (std::uint16_t g = font.glyph_id(chosen))
        return {chosen, g};
    if (std::uint16_t g = font.glyph_for_char(chosen))
        return {chosen, g};
    return {c, font.glyph_for_char(c)};
}

// Sets the characters side by side by their advances, without the inter-atom spacing of
// layout_row.
MathBox glyph_run(const MathNode::Atom& atom, const LayoutContext& context) {
    const MathFont& font = context.font;
    const float v = context.size();
    MathBox box;
    float pen = 0;
    const bool single = char_count(atom.text) == 1;
    for (std::size_t at = 0; at < atom.text.size();) {
        utf8::Decoded d = utf8::decode(atom.text, at);
        at += d.size;
        RunGlyph r = run_glyph(font, atom, d.cp);
        GlyphMetrics m = font.glyph_metrics(r.glyph);
        // White space and missing glyphs add no ink, but the pen still moves by their advance
        // below.
        if (r.glyph != 0 && !is_white_space(d.cp)) {
            box.glyphs.push_back({r.ch, pen, 0, v, r.glyph, TONE_INK});
            box.height = std::max(box.height, m.y_max * v);
            box.depth = std::max(box.depth, -m.y_min * v);
        }
        // Italic correction and accent position belong to one glyph, so a longer run leaves them
        // at their defaults.
        if (single) {
            box.italic_correction = m.italic_correction * v;
            // If the font gives an operator no italic correction, the ink that sticks out past the
            // advance is recorded instead.
            if (atom.atom_class == AtomClass::Op && m.italic_correction == 0)
                box.ink_overhang = std::max((m.x_max - m.advance) * v, 0.0f);
            box.has_top_accent = m.has_top_accent;
            box.top_accent_x = m.top_accent_x * v;
        }
        pen += m.advance * v;
    }
    box.width = pen;
    // The slash runs from 15% to 85% of the width and is centred on the axis. With size 20 and
    // height 8, h is max(8, 10) * 0.55 = 5.5, so it reaches 5.5 above and below. An empty atom
    // gets none.
    if (atom.negated && box.width > 0) {
        const float axis = v * font.constants().axis_height;
        const float h = std::max(std::max(box.height, 0.5f * v) * 0.55f, 0.25f * v);
        box.rules.push_back(BoxRule::line(0.15f * box.width, axis - h, 0.85f * box.width, axis + h,
                                          std::max(v * font.constants().fraction_rule_thickness, 0.8f)));
    }
    return box;
}

// An explicit delimiter size comes first, then the large display operators, and the rest is a
// plain glyph run.
MathBox layout_atom(const MathNode::Atom& atom, const LayoutContext& context) {
    const float v = context.size();
    if (atom.delimiter_size)
        return delimiter_box(first_char(atom.text), context, DELIMITER_SIZES[std::min<std::size_t>(*atom.delimiter_size, 3)] * v);
    // Only one-character Op atoms grow in display style. Names such as "lim" have class Function,
    // and \smallint sets small, so both go to glyph_run.
    if (atom.atom_class == AtomClass::Op && !atom.small && context.style == MathStyle::Display &&
        char_count(atom.text) == 1) {
        const MathFont& font = context.font;
        const char32_t c = first_char(atom.text);
        // stretch_vertical takes its height in em, so the font constant is passed without the
        // size; centred_glyph_box then scales the result.
        StretchedGlyph g = font.stretch_vertical(font.glyph_for_char(c), font.constants().display_operator_min_height);
        MathBox box = centred_glyph_box(g, c, v, v * font.constants().axis_height);
        // An assembly is made of several parts, so the metrics of a single glyph do not apply to
        // it.
        if (!g.is_assembly && g.metrics.italic_correction == 0)
            box.ink_overhang = std::max(v * g.metrics.x_max - box.width, 0.0f);
        return box;
    }
    return glyph_run(atom, context);
}

MathBox layout_fraction(const MathNode::Fraction& f, const LayoutContext& context) {
    const MathConstants& k = context.font.constants();
    const float v = context.size();
    const float a = v * k.axis_height;
    const bool display = context.style == MathStyle::Display;
    // Each fraction goes one style down and stops at ScriptScript, so nested fractions do not
    // shrink without end.
    const MathStyle inner = display                             ? MathStyle::Text
                            : context.style == MathStyle::Text ? MathStyle::Script
                                                                : MathStyle::ScriptScript;
    MathBox num = layout_math(*f.numerator, context.with(inner, context.cramped));
    // The denominator is cramped whatever the context, while the numerator takes over the caller's
    // setting.
    MathBox den = layout_math(*f.denominator, context.with(inner, true));
    float t = 0;
    // A thickness of zero or less draws no rule, as for \binom. Other rules are at least 0.75
    // thick so that they stay visible at small sizes.
    if (f.explicit_thickness)
        t = f.thickness <= 0 ? 0 : std::max(v * f.thickness, 0.75f);
    else
        t = std::max(v * k.fraction_rule_thickness, 0.75f);

    float u = v * (display ? k.fraction_numerator_display_style_shift_up : k.fraction_numerator_shift_up);
    const float num_gap = v * (display ? k.fraction_num_display_style_gap_min : k.fraction_numerator_gap_min);
    // Raises the numerator until its lowest ink clears the rule by the gap. With axis 5, rule 1,
    // gap 2 and depth 3, u is at least 5 + 0.5 + 2 + 3 = 10.5.
    u = std::max(u, a + t / 2 + num_gap + num.depth);
    float d = v * (display ? k.fraction_denominator_display_style_shift_down : k.fraction_denominator_shift_down);
    const float den_gap = v * (display ? k.fraction_denom_display_style_gap_min : k.fraction_denominator_gap_min);
    // The mirror case below the rule: with the same values and a denominator 8 high, d is at least
    // 8 - (5 - 0.5 - 2) = 5.5.
    d = std::max(d, den.height - (a - t / 2 - den_gap));

    const float p = 0.1f * v;
    const float w = std::max(num.width, den.width);
    MathBox box;
    // Both offsets centre their part over the wider one. They are worked out before the boxes are
    // moved from.
    const float nx = p + (w - num.width) / 2;
    const float dx = p + (w - den.width) / 2;
    box.append(std::move(num), nx, u);
    box.append(std::move(den), dx, -d);
    box.width = w + 2 * p;
    // The bar extends past the wider part by 0.6 p on each side. At size 20 with w = 30, p is 2,
    // so it runs from 0.8 to 33.2 in a box 34 wide.
    if (t > 0)
        box.rules.push_back(BoxRule::bar(0.4f * p, a + t / 2, std::max(w + 1.2f * p, 1.0f), t));
    return box;
}

// The radicand is laid out first, since its height and depth decide how tall the sign must be.
MathBox layout_radical(const MathNode::Radical& r, const LayoutContext& context) {
    const MathFont& font = context.font;
    const MathConstants& k = font.constants();
    const float v = context.size();
    MathBox radicand = layout_math(*r.radicand, context.with(context.style, true));
    const float t = std::max(v * k.radical_rule_thickness, 0.75f);
    const float g = v * (context.style == MathStyle::Display ? k.radical_display_style_vertical_gap
                                                             : k.radical_vertical_gap);
    // This is the upper edge of the bar, and the sign is aligned to it.
    const float top = radicand.height + g + t;
    StretchedGlyph sign = font.stretch_vertical(font.glyph_id(RADICAL_SIGN), (radicand.depth + top) / v);

    MathBox sign_box;
    float k_width = 0, j_edge = 0, bottom = 0;
    if (!sign.is_assembly) {
        // Shifts the glyph so that its ink ends at the bar. A sign taller than asked for hangs
        // lower and does not rise above the bar.
        const float y = top - v * sign.metrics.y_max;
        k_width = v * sign.metrics.advance;
        // The bar is to meet the sign where its ink ends, but not beyond its advance.
        j_edge = std::min(v * sign.metrics.x_max, k_width);
        bottom = y + v * sign.metrics.y_min;
        if (sign.glyph != 0)
            sign_box.glyphs.push_back({RADICAL_SIGN, 0, y, v, sign.glyph, TONE_INK});
    } else {
        // An assembly also hangs from the bar, with its parts stacked upwards from the bottom.
        bottom = top - v * sign.height;
        for (const StretchedGlyph::Part& part : sign.parts)
            sign_box.glyphs.push_back({RADICAL_SIGN, 0, bottom + v * part.offset, v, part.glyph, TONE_INK});
        k_width = j_edge = v * sign.width;
    }

    MathBox box;
    float left = 0;
    if (r.index) {
        MathBox index = layout_math(*r.index, context.with(MathStyle::ScriptScript, false));
        const float ix = std::max(v * k.radical_kern_before_degree, 0.0f);
        // The index is raised by a share of the sign's height, at least 64%. With size 10, bottom
        // -5 and top 15 that is 0.6 - 5 + 12.8 = 8.4. Its own depth is added so that its lower
        // edge and not its baseline sits there.
        const float iy = 0.06f * v + bottom + (top - bottom) * std::max(k.radical_degree_bottom_raise, 0.64f) + index.depth;
        const float iw = index.width;
        box.append(std::move(index), ix, iy);
        // The kern after the index is usually negative and tucks the index into the sign. It is
        // held to -0.36 em, and the sign starts no earlier than 45% of the index width.
        left = std::max(ix + iw + std::max(v * k.radical_kern_after_degree, -0.36f * v), 0.45f * iw);
    }
    const float radicand_width = radicand.width;
    box.append(std::move(sign_box), left, 0);
    box.append(std::move(radicand), left + k_width, 0);
    const float w = left + k_width + radicand_width + 0.08f * v;
    box.width = w;
    // The sign can reach below the radicand, so the box must cover it too.
    box.depth = std::max(box.depth, std::max(-bottom, 0.0f));
    box.height = std::max(box.height, top + v * k.radical_extra_ascender);

    // Starts half a rule thickness before the ink ends so that bar and sign overlap without a gap,
    // but not left of the sign.
    const float bar_x = std::max(left + j_edge - t / 2, left);
    box.rules.push_back(BoxRule::bar(bar_x, top, std::max(w - bar_x, 1.0f), t));
    return box;
}

MathBox layout_fenced(const MathNode::Fenced& f, const LayoutContext& context) {
    const float v = context.size();
    const float a = v * context.font.constants().axis_height;
    MathBox body = layout_math(*f.body, context);
    // The fences are centred on the axis, so the target is twice the larger reach from it, plus
    // 4%. At size 20 with axis 5, height 25 and depth 7, the reaches are 20 and 12, which gives
    // 41.6. The lower bound is 1.12 em.
    const float target =
        std::max(std::max(std::max(body.height - a, body.depth + a), 0.0f) * 2 * 1.04f, 1.12f * v);
    MathBox box;
    float pen = 0;
    // A side written as "." has no delimiter and takes neither width nor gap.
    if (f.left) {
        MathBox l = delimiter_box(*f.left, context, target);
        const float w = l.width;
        box.append(std::move(l), 0, 0);
        pen = w + 0.06f * v;
    }
    const float bw = body.width;
    box.append(std::move(body), pen, 0);
    pen += bw;
    if (f.right) {
        pen += 0.06f * v;
        MathBox r = delimiter_box(*f.right, context, target);
        const float w = r.width;
        box.append(std::move(r), pen, 0);
        pen += w;
    }
    box.width = pen;
    return box;
}

}  // namespace

// Calls itself through the helpers once or more for each level of the tree, so stack use grows
// with the nesting of the formula.
MathBox layout_math(const MathNode& node, const LayoutContext& context) {
    return std::visit(
        [&](const auto& n) -> MathBox {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, MathNode::Row>) {
                return layout_row(n, context);
            } else if constexpr (std::is_same_v<T, MathNode::Atom>) {
                return layout_atom(n, context);
            } else if constexpr (std::is_same_v<T, MathNode::Space>) {
                MathBox box;
                // The width may be negative, down to -2 em; layout_row then moves its pen back.
                box.width = std::max(n.width * context.size(), -2 * context.size());
                return box;
            } else if constexpr (std::is_same_v<T, MathNode::Fraction>) {
                return layout_fraction(n, context);
            } else if constexpr (std::is_same_v<T, MathNode::Radical>) {
                return layout_radical(n, context);
            } else if constexpr (std::is_same_v<T, MathNode::Scripts>) {
                return layout_scripts(n, context);
            } else if constexpr (std::is_same_v<T, MathNode::Fenced>) {
                return layout_fenced(n, context);
            } else if constexpr (std::is_same_v<T, MathNode::Table>) {
                return layout_table(n, context);
            } else {
                // The last branch takes Styled: it adds nothing of its own and lays out the body
                // in the new style, still cramped if the context was. A new node type would land
                // here and needs its own branch above.
                return layout_math(*n.body, context.with(n.style, context.cramped));
            }
        },
        node.value);
}

// The target is in the same units as the context's size, so it is divided by that size to get em.
// Anything below 1 em is raised to 1 em.
MathBox delimiter_box(char32_t c, const LayoutContext& context, float target) {
    const MathFont& font = context.font;
    const float v = context.size();
    StretchedGlyph g = font.stretch_vertical(font.glyph_for_char(c), std::max(target / v, 1.0f));
    return centred_glyph_box(g, c, v, v * font.constants().axis_height);
}

MathBox centred_glyph_box(const StretchedGlyph& g, char32_t c, float s, float a) {
    MathBox box;
    if (!g.is_assembly) {
        // Puts the middle of the ink on the axis. With s = 10, y_min -0.2, y_max 0.8 and a = 2.5,
        // y is -0.5, so the ink runs from -2.5 to 7.5, with its middle at 2.5.
        const float y = a - s * (g.metrics.y_min + g.metrics.y_max) / 2;
        if (g.glyph != 0)
            box.glyphs.push_back({c, 0, y, s, g.glyph, TONE_INK});
        box.width = s * g.metrics.advance;
        box.height = std::max(s * g.metrics.y_max + y, 0.0f);
        box.depth = std::max(-(s * g.metrics.y_min + y), 0.0f);
        box.italic_correction = s * g.metrics.italic_correction;
        return box;
    }
    // An assembly is centred by its total height, and the offsets of its parts count up from this
    // lower end.
    const float bottom = a - s * g.height / 2;
    for (const StretchedGlyph::Part& part : g.parts)
        box.glyphs.push_back({c, 0, bottom + s * part.offset, s, part.glyph, TONE_INK});
    box.width = s * g.width;
    box.height = std::max(a + s * g.height / 2, 0.0f);
    box.depth = std::max(s * g.height / 2 - a, 0.0f);
    box.italic_correction = s * g.italic_correction;
    return box;
}

// The result indexes the spacing table, so Text, Number and Function must not get out of here.
AtomClass node_class(const MathNode& node) {
    return std::visit(
        [](const auto& n) -> AtomClass {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, MathNode::Atom>) {
                switch (n.atom_class) {
                case AtomClass::Text:
                case AtomClass::Number: return AtomClass::Ord;
                case AtomClass::Function: return AtomClass::Op;
                default: return n.atom_class;
                }
            } else if constexpr (std::is_same_v<T, MathNode::Scripts>) {
                // Scripts take the class of their base, so a sum with limits is still spaced as an
                // operator.
                return node_class(*n.base);
            } else if constexpr (std::is_same_v<T, MathNode::Styled>) {
                return node_class(*n.body);
            } else if constexpr (std::is_same_v<T, MathNode::Fraction> || std::is_same_v<T, MathNode::Fenced> ||
                                 std::is_same_v<T, MathNode::Table>) {
                return AtomClass::Inner;
            } else {
                // Rows, spaces and radicals count as ordinary atoms.
                return AtomClass::Ord;
            }
        },
        node.value);
}

}  // namespace morv
