// Formula layout: placeholders, the minimum box, spacing, fractions, delimiters, scripts,
// limits, accents, tables and cases, each against the math font's own constants and metrics;
// and the whole TeX corpus laid out with every box finite, every glyph in the font and every
// glyph and rule inside its box.
#include <gtest/gtest.h>

#include <cmath>

#include "base/utf8.hpp"
#include "platform/text/builtin_fonts.hpp"
#include "view/math/alphabets.hpp"
#include "view/math/box.hpp"
#include "view/math/testing/tex_corpus.hpp"
#include "view/math/testing/ttx.hpp"

namespace morv {
namespace {

// Expected values come from the shared font's constants, which are in em, so a test multiplies
// them by the font size to get points. Replacing the font moves the expectations along with the
// layout.
const MathFont& font() { return MathFont::shared(); }
const MathConstants& k() { return font().constants(); }

// The gtest ASSERT macros need a function returning void, so a source that does not parse throws
// here instead; gtest reports the exception as a failure of the running test, with the source and
// the parser's message in it. The tree is moved out of the result.
MathNode parse(std::string_view tex) {
    auto tree = parse_tex(tex);
    if (!tree)
        throw std::runtime_error("does not parse: " + std::string(tex) + ": " + tree.error().text);
    return std::move(*tree);
}

// Goes past layout_formula straight to layout_math, so the box has no minimum ascent or descent
// and no placeholder. Its coordinates also differ: y runs upwards from the baseline, while in a
// MathLayout it runs downwards from the top edge. A null f selects the shared font.
MathBox box_of(std::string_view tex, float size, MathStyle style = MathStyle::Text, const MathFont* f = nullptr) {
    return layout_math(parse(tex), LayoutContext{f ? *f : font(), size, style, false});
}

// Looks the glyph up in the shared font. A box laid out with another font has to ask that font for
// its metrics, as the integral test does.
GlyphMetrics metrics(const BoxGlyph& g) { return font().glyph_metrics(g.glyph_id); }
// Metrics are in em, so the glyph's own size scales them and a script glyph comes out right as
// well: an advance of 0.5 em at size 14 is 7 points.
float advance(const BoxGlyph& g) { return metrics(g).advance * g.size; }

// The character is compared first, so nth counts down on matches alone: nth = 1 gives the second
// match. The result is null when there are too few matches, and it points into l, which must
// outlive it.
const BoxGlyph* find_glyph(const MathLayout& l, char32_t ch, std::size_t nth = 0) {
    for (const BoxGlyph& g : l.glyphs)
        if (g.ch == ch && nth-- == 0)
            return &g;
    return nullptr;
}

// Joins the characters in the order of the glyph list, after the alphabet mapping, so an italic x
// reads as U+1D465. Spaces leave no glyph and do not show up.
std::string text_of(const MathLayout& l) {
    std::string out;
    for (const BoxGlyph& g : l.glyphs)
        utf8::append(out, g.ch);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Placeholders

TEST(MathLayoutPlaceholder, EmptyAndBlankSourcesSayEmptyFormula) {
    struct Case {
        const char* source;
        float size;
        float text_size;
    };
    // The text is 0.85 of the formula size but at least 11: 20 gives 17, 16.5 gives 14.025, and 10
    // would give 8.5 and is raised to 11.
    for (Case c : {Case{"", 20, 17}, Case{"   ", 20, 17}, Case{"\n\t \r\n", 16.5f, 14.025f}, Case{" ", 10, 11}}) {
        auto l = layout_formula(c.source, c.size, true);
        EXPECT_FALSE(l->error) << c.source;
        ASSERT_TRUE(l->fallback_text);
        EXPECT_EQ(*l->fallback_text, "Empty formula");
        ASSERT_FALSE(l->glyphs.empty());
        for (const BoxGlyph& g : l->glyphs) {
            EXPECT_EQ(g.tone, TONE_PLACEHOLDER);
            EXPECT_FLOAT_EQ(g.size, c.text_size);
        }
        // drawn in the monospace alphabet, the space skipped
        EXPECT_EQ(text_of(*l), "𝙴𝚖𝚙𝚝𝚢𝚏𝚘𝚛𝚖𝚞𝚕𝚊");
        EXPECT_TRUE(l->rules.empty());
        // The placeholder has its own minimum box, 0.78 and 0.22 em of the text size and not of
        // the formula size: 13.26 and 3.74 points for text of 17.
        EXPECT_GE(l->ascent, 0.78f * c.text_size - 1e-4f);
        EXPECT_GE(l->descent, 0.22f * c.text_size - 1e-4f);
        // The axis is measured down from the top: the baseline lies at ascent, and the axis lies
        // axis_height above that.
        EXPECT_FLOAT_EQ(l->axis, l->ascent - c.text_size * k().axis_height);
    }
}

// An error layout carries two texts: the parser's message in error, and a shortened copy of the
// source in fallback_text, which is what gets drawn.
TEST(MathLayoutPlaceholder, AFailingSourceShowsItsExcerptAndTheParsersMessage) {
    const std::string hundred = "\\frac{" + std::string(94, 'a');  // 100 characters, no closing brace
    ASSERT_EQ(hundred.size(), 100u);
    struct Case {
        std::string source;
        std::string excerpt;
    };
    // The limit of 64 counts the command too: "\\sqrt{" takes 6 characters, which leaves 58 of the
    // 70 é. At two bytes each the kept part is 6 + 116 = 122 bytes, so a cut by bytes would give a
    // different excerpt.
    const Case cases[] = {
        {hundred, hundred.substr(0, 64) + "…"},
        {"  \\frac{a}{", "\\frac{a}{"},  // trimmed, nothing cut
        {"\\frac{x\ny}{", "\\frac{x y}{"},  // a line feed becomes a space
        // 64 characters of two bytes each, then more: cut by characters, not bytes
        {"\\sqrt{" + [] { std::string s; for (int i = 0; i < 70; ++i) s += "é"; return s; }(),
         "\\sqrt{" + [] { std::string s; for (int i = 0; i < 58; ++i) s += "é"; return s; }() + "…"},
        {std::string(64, '{'), std::string(64, '{')},  // exactly 64: no ellipsis
    };
    for (const Case& c : cases) {
        // The source is parsed separately to obtain the message that the layout must pass on
        // unchanged. The assertion after it guards the read of the error, which exists only for a
        // failed parse.
        auto parsed = parse_tex(c.source);
        ASSERT_FALSE(parsed) << c.source;
        auto l = layout_formula(c.source, 20, false);
        ASSERT_TRUE(l->error) << c.source;
        EXPECT_EQ(*l->error, parsed.error().text);
        ASSERT_TRUE(l->fallback_text);
        EXPECT_EQ(*l->fallback_text, c.excerpt);
        for (const BoxGlyph& g : l->glyphs) {
            EXPECT_EQ(g.tone, TONE_ERROR);
            // The excerpt is drawn at 0.86 of the formula size, 17.2 here, a slightly larger share
            // than the 0.85 of the empty placeholder.
            EXPECT_FLOAT_EQ(g.size, 20 * 0.86f);
        }
        EXPECT_GT(l->width, 0);
    }
    // small sizes draw the excerpt at 11
    auto small = layout_formula("\\frac{", 8, false);
    // 8 * 0.86 is 6.88, below the floor of 11 that both kinds of placeholder share. The assertion
    // protects the index on the next line.
    ASSERT_FALSE(small->glyphs.empty());
    EXPECT_FLOAT_EQ(small->glyphs[0].size, 11);
}

TEST(MathLayoutPlaceholder, SizesThatCannotBeDrawnLayOutAtTheTextPlaceholderSize) {
    // Zero, negative, NaN and infinite sizes must act as 11 for a good, an empty and a failing
    // source alike. The comparisons are exact because both calls should do the same arithmetic,
    // and a NaN that leaked into a box would fail them, since NaN equals nothing.
    for (float size : {0.0f, -4.0f, NAN, INFINITY, -INFINITY}) {
        for (const char* source : {"x^2", "", "\\frac{"}) {
            auto l = layout_formula(source, size, false);
            auto at11 = layout_formula(source, 11, false);
            EXPECT_EQ(l->width, at11->width) << size << " " << source;
            EXPECT_EQ(l->ascent, at11->ascent);
            EXPECT_EQ(l->descent, at11->descent);
            EXPECT_EQ(l->glyphs.size(), at11->glyphs.size());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The formula box

TEST(MathLayoutBox, AFormulaHasAMinimumAscentAndDescent) {
    for (float size : {11.0f, 16.5f, 40.0f}) {
        // The last source is a bare thin space, which has no ink at all, so its box can come only
        // from the minimum. At 16.5 points that is 11.22 above the baseline and 2.64 below it.
        for (const char* source : {"x", ".", "-", "\\,"}) {
            auto l = layout_formula(source, size, false);
            EXPECT_GE(l->ascent, 0.68f * size) << source;
            EXPECT_GE(l->descent, 0.16f * size) << source;
        }
        // a small letter stays inside the minimum box, so the box is exactly the minimum
        auto x = layout_formula("x", size, false);
        // Equality here, where the loop above checks a lower bound, also catches a box that grows
        // without need.
        EXPECT_FLOAT_EQ(x->ascent, 0.68f * size);
        EXPECT_FLOAT_EQ(x->descent, 0.16f * size);
        ASSERT_EQ(x->glyphs.size(), 1u);
        EXPECT_FLOAT_EQ(x->glyphs[0].y, x->ascent) << "the baseline lies ascent below the top";
        EXPECT_FLOAT_EQ(x->axis, x->ascent - size * k().axis_height);
        // a tall formula grows past it
        auto tall = layout_formula("\\frac{\\frac{a}{b}}{\\frac{c}{d}}", size, true);
        EXPECT_GT(tall->ascent, 0.68f * size);
        EXPECT_GT(tall->descent, 0.16f * size);
    }
}

TEST(MathLayoutBox, CharactersTheFontLacksCountOnlyTheirAdvance) {
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows, and b is one: joined, the last escape would read as \x80b.
    auto l = layout_formula("\\text{a\xEE\x80\x80" "b}", 20, false);  // U+E000 between a and b
    // The test needs a character without a glyph, and id 0 is the font's "not defined" glyph. If a
    // new font covered U+E000, this precondition would fail first and show why.
    ASSERT_EQ(font().glyph_for_char(0xE000), 0);
    ASSERT_EQ(l->glyphs.size(), 2u);
    // The missing character adds no glyph to the list, hence two glyphs for three characters, yet
    // the pen still moves on by the advance of glyph 0. The b therefore stands that much further
    // right than it would directly after the a.
    const float notdef = font().glyph_metrics(0).advance * 20;
    EXPECT_FLOAT_EQ(l->glyphs[1].x - l->glyphs[0].x, advance(l->glyphs[0]) + notdef);
}

// ---------------------------------------------------------------------------------------------
// Rows and spacing

TEST(MathLayoutRow, TheMinusAndItsSpacingFollowTheStyle) {
    const float size = 18;  // 1 mu = 1 point
    auto l = layout_formula("x-y", size, false);
    ASSERT_EQ(l->glyphs.size(), 3u);
    // The hyphen typed in the source becomes the true minus sign, and both the recorded character
    // and the drawn glyph have to change with it.
    EXPECT_EQ(l->glyphs[1].ch, U'\u2212');
    EXPECT_EQ(l->glyphs[1].glyph_id, font().glyph_id(0x2212));
    // medium spaces, 4 mu, on both sides
    EXPECT_NEAR(l->glyphs[1].x - (l->glyphs[0].x + advance(l->glyphs[0])), 4, 1e-4);
    EXPECT_NEAR(l->glyphs[2].x - (l->glyphs[1].x + advance(l->glyphs[1])), 4, 1e-4);

    // in script style none
    auto s = layout_formula("a^{x-y}", size, false);
    // Letters are looked up by their mathematical italic characters, since the list holds what is
    // drawn. The base letter a has another character, so it cannot be found by mistake.
    const BoxGlyph* x = find_glyph(*s, U'𝑥');
    const BoxGlyph* minus = find_glyph(*s, U'\u2212');
    const BoxGlyph* y = find_glyph(*s, U'𝑦');
    ASSERT_TRUE(x && minus && y);
    // The same x-y as above, now one script level down: the letters shrink by script_scale and the
    // medium spaces vanish, so each glyph starts where the one before it ends.
    EXPECT_FLOAT_EQ(x->size, size * k().script_scale);
    EXPECT_NEAR(minus->x, x->x + advance(*x), 1e-4);
    EXPECT_NEAR(y->x, minus->x + advance(*minus), 1e-4);
}

// A binary operator gets its medium spaces only between two operands. Anywhere else it is treated
// as ordinary, and the space that remains comes from its neighbours alone.
TEST(MathLayoutRow, BinaryOperatorsWithoutAnOperandAreOrdinary) {
    const float size = 18;
    struct Case {
        const char* source;
        // An index into the drawn glyphs, not the source: "\\sin -x" draws s, i and n first, so
        // its minus is glyph 3.
        std::size_t bin;    // the operator's glyph
        float before, after;  // space in mu
    };
    // At size 18 the mu values can be compared as points. In "x+-y" the plus keeps its role and
    // puts 4 on its right, which shows up as the space before the minus; the minus itself has
    // become ordinary and adds nothing before the y.
    const Case cases[] = {
        {"-x", 0, 0, 0},         // first
        {"x-", 1, 0, 0},         // last
        {"x=-y", 2, 5, 0},       // after a relation: thick after the relation, none after it
        {"(-x)", 1, 0, 0},       // after an opening
        {"x+-y", 2, 4, 0},       // after a binary operator
        {"x-=y", 1, 0, 5},       // before a relation: ordinary, then thick
        {"x-,y", 1, 0, 0},       // before punctuation
        {"x+y", 1, 4, 4},        // a true one
        {"\\sin -x", 3, 3, 0},   // after an operator name: ordinary, a thin space after the Op
    };
    for (const Case& c : cases) {
        auto l = layout_formula(c.source, size, false);
        ASSERT_GT(l->glyphs.size(), c.bin) << c.source;
        const BoxGlyph& b = l->glyphs[c.bin];
        // A first glyph has no neighbour to measure from, so it must stand exactly at the left
        // edge, with no leading space.
        if (c.bin > 0) {
            const BoxGlyph& p = l->glyphs[c.bin - 1];
            EXPECT_NEAR(b.x - (p.x + advance(p)), c.before, 1e-3) << c.source;
        } else {
            EXPECT_EQ(b.x, 0) << c.source;
        }
        // For an operator at the end, as in "x-", there is no next glyph and the after column is
        // not consulted.
        if (c.bin + 1 < l->glyphs.size()) {
            const BoxGlyph& n = l->glyphs[c.bin + 1];
            EXPECT_NEAR(n.x - (b.x + advance(b)), c.after, 1e-3) << c.source;
        }
    }
}

TEST(MathLayoutRow, NegativeSpacesNeverMoveThePenBeforeTheRowStart) {
    const float size = 20;
    struct Case {
        const char* source;
        float x;  // of the letter's glyph, in em
    };
    // The pen is held at 0 when the spaces would take it further left. Three \! are −9 mu, or −0.5
    // em, and still leave the x at 0; after a \quad one \! takes back 3 of 18 mu, so the x stands
    // at 5/6 em, 16.67 points.
    for (Case c : {Case{"\\!\\!\\!x", 0}, Case{"\\hspace{-5em}x", 0}, Case{"\\quad\\!x", 1 - 1.0f / 6}}) {
        auto l = layout_formula(c.source, size, false);
        ASSERT_EQ(l->glyphs.size(), 1u) << c.source;
        EXPECT_NEAR(l->glyphs[0].x, c.x * size, 1e-3) << c.source;
    }
    // a large negative space inside a row is clamped to −2 em
    auto l = layout_formula("a\\hspace{-5em}b", size, false);
    ASSERT_EQ(l->glyphs.size(), 2u);
    // With the clamp, −5 em counts as −2 em, which is −40 points here. For a letter narrower than
    // 40 points the pen would then pass the row start, so the floor of 0 applies as well.
    EXPECT_NEAR(l->glyphs[1].x, std::max(advance(l->glyphs[0]) - 2 * size, 0.0f), 1e-3);
}

// ---------------------------------------------------------------------------------------------
// Fractions and delimiters

TEST(MathLayoutFraction, BarsAreAtLeastThreeQuartersThickAndAnExplicitZeroDrawsNone) {
    struct Case {
        const char* source;
        float size;
        std::optional<float> thickness;  // none: no bar
    };
    // The width given to \genfrac is read as tenths of an em: 2pt is 0.2 em, 4 points at size 20.
    // 0.01pt is 0.02 points and is raised to 0.75, but an explicit 0pt is not raised: it means no
    // bar. \frac at size 5 also meets the 0.75 floor.
    const Case cases[] = {
        {"\\frac{a}{b}", 20, 20 * k().fraction_rule_thickness},
        {"\\frac{a}{b}", 5, 0.75f},
        {"\\genfrac{}{}{0pt}{}{a}{b}", 20, std::nullopt},
        {"\\binom{n}{k}", 20, std::nullopt},
        {"\\genfrac{}{}{0.01pt}{}{a}{b}", 20, 0.75f},
        {"\\genfrac{}{}{2pt}{}{a}{b}", 20, 20 * 0.2f},
    };
    for (const Case& c : cases) {
        auto l = layout_formula(c.source, c.size, true);
        // Rules can be bars or slanted lines, so the bars are picked out by kind before they are
        // counted.
        std::vector<const BoxRule*> bars;
        for (const BoxRule& r : l->rules)
            if (r.kind == BoxRule::Kind::Bar)
                bars.push_back(&r);
        if (!c.thickness) {
            EXPECT_TRUE(bars.empty()) << c.source;
            continue;
        }
        ASSERT_EQ(bars.size(), 1u) << c.source;
        EXPECT_FLOAT_EQ(bars[0]->thickness, *c.thickness) << c.source;
        // centred on the axis
        EXPECT_NEAR(bars[0]->y + bars[0]->thickness / 2, l->axis, 1e-3) << c.source;
    }
}

TEST(MathLayoutFraction, NumeratorAndDenominatorClearTheBar) {
    for (bool display : {true, false}) {
        const float v = 20;
        auto l = layout_formula("\\frac{x_1^2}{\\sqrt{y}}", v, display);
        // The denominator's own overline is added to the list before the fraction's bar, which
        // makes the last rule the one to measure against.
        ASSERT_EQ(l->rules.size(), 2u);  // the radical's overline, the bar
        const BoxRule& bar = l->rules.back();
        // The font has separate gap constants for display style and for the other styles, so the
        // loop goes through both.
        const float num_gap = v * (display ? k().fraction_num_display_style_gap_min : k().fraction_numerator_gap_min);
        const float den_gap = v * (display ? k().fraction_denom_display_style_gap_min : k().fraction_denominator_gap_min);
        // the numerator's glyphs end above the bar by the gap, the denominator's start below it
        float num_bottom = -INFINITY, den_top = INFINITY;
        for (const BoxGlyph& g : l->glyphs) {
            // Font metrics point upwards while the layout's y points downwards. The top of the ink
            // is therefore y minus the scaled y_max, and its bottom is y minus the scaled y_min.
            // The split by character works because the radical sign and the y occur in the
            // denominator alone.
            const GlyphMetrics m = metrics(g);
            if (g.ch == U'√' || g.ch == U'𝑦')
                den_top = std::min(den_top, g.y - g.size * m.y_max);
            else
                num_bottom = std::max(num_bottom, g.y - g.size * m.y_min);
        }
        // The gaps are minimums: the parts may stand further from the bar, so these are
        // inequalities with a small allowance for rounding.
        EXPECT_LE(num_bottom, bar.y - num_gap + 1e-3) << display;
        EXPECT_GE(den_top, bar.y + bar.thickness + den_gap - 1e-3) << display;
    }
}

// The visible extent of a glyph or assembly in a box, y upwards: bottom and top.
std::pair<float, float> extent(const MathBox& b) {
    // The infinite starting values let the first glyph set both ends. A box without glyphs would
    // return them unchanged, bottom above top, so callers need at least one glyph. Here y is
    // added, not subtracted, because a MathBox counts upwards.
    float lo = INFINITY, hi = -INFINITY;
    for (const BoxGlyph& g : b.glyphs) {
        const GlyphMetrics m = metrics(g);
        lo = std::min(lo, g.y + g.size * m.y_min);
        hi = std::max(hi, g.y + g.size * m.y_max);
    }
    return {lo, hi};
}

TEST(MathLayoutDelimiter, SizedDelimitersAreTheirSizesTallAndNeverUnderAnEm) {
    const float v = 20;
    // The same font, size and style as box_of uses below, so that delimiter_box and the parsed
    // command can be compared glyph for glyph.
    const LayoutContext context{font(), v, MathStyle::Text, false};
    const char* const commands[] = {"\\big(", "\\Big(", "\\bigg(", "\\Bigg("};
    // In em, for \big to \Bigg. The check allows 0.02 em less, so at size 20 a \big parenthesis
    // may measure 23.6 points instead of 24.
    const float heights[] = {1.2f, 1.8f, 2.4f, 3.0f};
    float previous = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        MathBox b = box_of(commands[i], v);
        auto [lo, hi] = extent(b);
        EXPECT_GE(hi - lo, (heights[i] - 0.02f) * v) << commands[i];
        EXPECT_GT(hi - lo, previous) << commands[i];
        previous = hi - lo;
        // the same as delimiter_box at the size's height, centred on the axis
        MathBox d = delimiter_box(U'(', context, heights[i] * v);
        ASSERT_EQ(d.glyphs.size(), b.glyphs.size());
        // An equal first glyph together with an equal count shows that the command went through
        // the same choice of variant or assembly as the direct call.
        EXPECT_EQ(d.glyphs[0].glyph_id, b.glyphs[0].glyph_id);
        EXPECT_NEAR((lo + hi) / 2, v * k().axis_height, 0.02f * v) << commands[i];
    }
    // a target under an em stretches to an em
    for (float target : {0.0f, 0.3f * v, -5.0f}) {
        // Zero, 6 points and a negative height all have to choose the glyph that a target of one
        // em chooses.
        MathBox d = delimiter_box(U'(', context, target);
        EXPECT_EQ(d.glyphs[0].glyph_id, delimiter_box(U'(', context, v).glyphs[0].glyph_id) << target;
    }
}

TEST(MathLayoutDelimiter, FencesGrowWithTheirBodyAndReachPastItOnBothSides) {
    const float v = 20;
    const LayoutContext context{font(), v, MathStyle::Display, false};
    // In a box the axis lies this far above the baseline, and fences are sized from there, not
    // from the baseline.
    const float a = v * k().axis_height;
    float previous = 0;
    for (const char* body : {"x", "\\frac{a}{b}", "\\frac{\\frac{a}{b}}{\\frac{c}{d}}",
                             "\\frac{\\frac{\\frac{a}{b}}{c}}{\\frac{\\frac{c}{d}}{e}}"}) {
        const std::string tex = std::string("\\left(") + body + "\\right)";
        MathBox fenced = box_of(tex, v, MathStyle::Display);
        MathBox inner = box_of(body, v, MathStyle::Display);
        // The body's reach is taken above and below the axis, and the larger one is doubled with 4
        // percent added. With height 30, depth 15 and the axis at 5, the reaches are 25 and 20, so
        // the target is 25 * 2.08 = 52. Small bodies get 1.12 em, 22.4 points.
        const float target = std::max(std::max(std::max(inner.height - a, inner.depth + a), 0.0f) * 2.08f, 1.12f * v);
        // A tall parenthesis may be built from several glyphs that share the same character.
        // Collecting them gives the extent of the whole; the bodies contain no parenthesis of
        // their own.
        MathBox left;
        for (const BoxGlyph& g : fenced.glyphs)
            if (g.ch == U'(')
                left.glyphs.push_back(g);
        auto [lo, hi] = extent(left);
        EXPECT_GE(hi - lo, target - 0.02f * v) << body;
        EXPECT_LE(lo, -inner.depth + 0.02f * v) << body << ": below the body";
        EXPECT_GE(hi, inner.height - 0.02f * v) << body << ": above the body";
        EXPECT_GT(hi - lo, previous) << body;
        previous = hi - lo;
        // both delimiters, each 0.06 em from the body
        const float w = delimiter_box(U'(', context, target).width;
        // Twice the left delimiter's width stands for both, as the pair is expected to be equally
        // wide. The 0.12 em is the 0.06 em gap on each side, 2.4 points in total.
        EXPECT_NEAR(fenced.width, inner.width + 2 * w + 0.12f * v, 1e-3) << body;
    }
}

TEST(MathLayoutAtom, NegatedAtomsGetASlashAcrossTheAxis) {
    const float v = 20;
    auto l = layout_formula("a \\not= b", v, false);
    ASSERT_EQ(l->rules.size(), 1u);
    const BoxRule& slash = l->rules[0];
    EXPECT_EQ(slash.kind, BoxRule::Kind::Line);
    // The slash takes the fraction bar's thickness, but with a floor of 0.8 and not the 0.75 of
    // bars.
    EXPECT_FLOAT_EQ(slash.thickness, std::max(v * k().fraction_rule_thickness, 0.8f));
    const BoxGlyph* eq = find_glyph(*l, U'=');
    ASSERT_TRUE(eq);
    // The slash covers the middle 70 percent of the sign's advance: for a sign 10 points wide it
    // runs from 1.5 to 8.5.
    EXPECT_NEAR(slash.x, eq->x + 0.15f * advance(*eq), 1e-3);
    EXPECT_NEAR(slash.x1, eq->x + 0.85f * advance(*eq), 1e-3);
    // In a layout the larger y is the lower point, so the line starts at the bottom.
    EXPECT_GT(slash.y, slash.y1) << "from the lower left to the upper right";
    EXPECT_NEAR((slash.y + slash.y1) / 2, l->axis, 1e-3);
}

TEST(MathLayoutAtom, LettersAreItalicAndAlphabetsMap) {
    struct Case {
        const char* source;
        const char* drawn;
    };
    // The expected strings are the mapped characters in drawing order. "\\mathbf{x}1" shows that
    // the alphabet ends with its braces, and "h" that the italic h, for which Unicode left a hole
    // in the italic alphabet, is drawn with U+210E.
    const Case cases[] = {
        {"xA\\alpha\\Gamma", "𝑥𝐴𝛼Γ"},  // Greek capitals stay upright
        {"\\mathbf{x}1", "𝐱1"},
        {"\\mathbb{R}\\mathbb{Z}x", "ℝℤ𝑥"},
        {"\\mathcal{L}", "ℒ"},
        {"\\mathfrak{g}", "𝔤"},
        {"h", "ℎ"},
        {"\\imath\\jmath", "𝚤𝚥"},
        {"\\varphi\\vartheta", "𝜑𝜗"},
        {"\\sin x", "sin𝑥"},
        {"\\text{if}", "if"},
        {"12", "12"},
        {"\\mathrm{d}", "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(*layout_formula(c.source, 20, false)), c.drawn) << c.source;
    EXPECT_EQ(styled_char(U'a', MathAlphabet::BoldSymbol, true), U'𝒂');
    EXPECT_EQ(styled_char(U'1', MathAlphabet::BoldSymbol, true), U'𝟏');
    // Unicode placed some letters outside the block of mathematical alphabets, as it did with ℂ, ℯ
    // and ℨ. A mapping by plain offset would land on reserved code points there, so these need
    // exceptions.
    EXPECT_EQ(styled_char(U'C', MathAlphabet::DoubleStruckItalic, false), U'ℂ');
    EXPECT_EQ(styled_char(U'e', MathAlphabet::Script, false), U'ℯ');
    EXPECT_EQ(styled_char(U'Z', MathAlphabet::Fraktur, false), U'ℨ');
    EXPECT_EQ(styled_char(U'Ω', MathAlphabet::Bold, false), U'𝛀');
    EXPECT_EQ(styled_char(U'ω', MathAlphabet::Italic, false), U'𝜔');
    EXPECT_EQ(styled_char(U'7', MathAlphabet::Fraktur, false), U'7') << "an alphabet without digits";
    // The upright alphabet wins even with the last argument true, the same argument that goes with
    // the bold italic a above.
    EXPECT_EQ(styled_char(U'x', MathAlphabet::Upright, true), U'x');
}

// ---------------------------------------------------------------------------------------------
// Scripts and limits

float baseline_shift(const MathLayout& l, const BoxGlyph& g) { return l.ascent - g.y; }

TEST(MathLayoutScripts, LimitsGoAboveAndBelowInDisplayStyleAndToTheRightInText) {
    const float v = 20;
    auto display = layout_formula("\\sum_{i=1}^{n}", v, true);
    auto text = layout_formula("\\sum_{i=1}^{n}", v, false);
    const BoxGlyph* big = find_glyph(*display, U'∑');
    const BoxGlyph* small = find_glyph(*text, U'∑');
    ASSERT_TRUE(big && small);
    EXPECT_NE(big->glyph_id, small->glyph_id) << "display style enlarges the operator";
    const GlyphMetrics bm = metrics(*big);
    // Both sides are in em, so no font size enters. The small allowance lets the font's variant
    // fall just short of its own constant.
    EXPECT_GE(bm.y_max - bm.y_min, k().display_operator_min_height - 0.02f);

    // display: both limits centred on the operator (which has no italic correction)
    const float centre = big->x + advance(*big) / 2;
    // The upper limit is one glyph, so its middle can be compared directly. The lower limit has
    // three glyphs and is measured as a group below.
    const BoxGlyph* n = find_glyph(*display, U'𝑛');
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->x + advance(*n) / 2, centre, 1e-3);
    // Collects the left and right ends of "i=1". Limits are smaller than v, which leaves out the
    // operator, and the n is skipped because it belongs to the upper limit.
    float lo = INFINITY, hi = -INFINITY;
    for (const BoxGlyph& g : display->glyphs)
        if (g.size < v) {
            if (g.ch == U'𝑛')
                continue;
            lo = std::min(lo, g.x);
            hi = std::max(hi, g.x + advance(g));
        }
    EXPECT_NEAR((lo + hi) / 2, centre, 0.01f * v);
    EXPECT_GT(baseline_shift(*display, *n), v * k().upper_limit_baseline_rise_min) << "n above";

    // text: ordinary scripts right of the operator
    const BoxGlyph* tn = find_glyph(*text, U'𝑛');
    const BoxGlyph* ti = find_glyph(*text, U'𝑖');
    ASSERT_TRUE(tn && ti);
    // Both scripts start right at the operator's advance; the superscript gets no extra shift
    // because the embedded font has no italic corrections.
    EXPECT_NEAR(tn->x, small->x + advance(*small), 1e-3);
    EXPECT_NEAR(ti->x, small->x + advance(*small), 1e-3);
    // baseline_shift is positive above the formula's baseline and negative below it.
    EXPECT_GT(baseline_shift(*text, *tn), 0);
    EXPECT_LT(baseline_shift(*text, *ti), 0);

    // \limits in text style still stacks; \nolimits in display does not
    auto limits = layout_formula("\\sum\\limits_{i}", v, false);
    auto nolimits = layout_formula("\\sum\\nolimits_{i}", v, true);
    // Stacked, the i begins before the operator's right edge; as a script it begins at that edge
    // or beyond it. The command must win over the style in both directions.
    EXPECT_LT(find_glyph(*limits, U'𝑖')->x, advance(*find_glyph(*limits, U'∑')));
    EXPECT_GE(find_glyph(*nolimits, U'𝑖')->x, advance(*find_glyph(*nolimits, U'∑')) - 1e-3);
}

// Each script is first laid out alone to learn its natural shift, then both together. The
// differences show how the missing gap was shared between them.
TEST(MathLayoutScripts, AGapShortfallMovesTheSuperscript55AndTheSubscript45Percent) {
    const float v = 20;
    for (const char* base : {"x", "f", "A"}) {
        auto sup = layout_formula(std::string(base) + "^{2}", v, false);
        auto sub = layout_formula(std::string(base) + "_{2}", v, false);
        auto both = layout_formula(std::string(base) + "_{2}^{2}", v, false);
        auto shift = [&](const MathLayout& l, std::size_t nth) {
            const BoxGlyph* g = find_glyph(l, U'2', nth);
            return baseline_shift(l, *g);
        };
        // The subscript's shift is negated, so u0 and d0 are both distances away from the
        // baseline, up and down.
        const float u0 = shift(*sup, 0), d0 = -shift(*sub, 0);
        // in the layout of both the superscript comes first
        const float u = shift(*both, 0), d = -shift(*both, 1);
        const BoxGlyph two = *find_glyph(*both, U'2');
        const GlyphMetrics m = metrics(two);
        // Both scripts are the same digit at the same size, so one set of metrics serves for the
        // two. A digit whose ink ends above its baseline counts as having no depth.
        const float sup_depth = std::max(-m.y_min * two.size, 0.0f), sub_height = m.y_max * two.size;
        // The gap runs from the bottom of the superscript to the top of the subscript. With u0 =
        // 7, no depth, a digit 9 high and d0 = 3 it is 7 − (9 − 3) = 1. Against a minimum of 4 the
        // shortfall is 3, which raises the superscript by 1.65 and lowers the subscript by 1.35.
        const float gap0 = (u0 - sup_depth) - (sub_height - d0);
        const float minimum = v * k().sub_superscript_gap_min;
        // Without a shortfall nothing would move and the 55 to 45 split could not be observed, so
        // the test insists on one.
        ASSERT_LT(gap0, minimum) << base << ": no shortfall to split";
        const float shortfall = minimum - gap0;
        EXPECT_NEAR(u - u0, 0.55f * shortfall, 1e-3) << base;
        EXPECT_NEAR(d - d0, 0.45f * shortfall, 1e-3) << base;
        EXPECT_NEAR((u - sup_depth) - (sub_height - d), minimum, 1e-3) << base;
    }
}

TEST(MathLayoutScripts, IntegralSubscriptsArePulledUnderTheSign) {
    // the embedded font has no italic corrections: give the integral one
    auto bytes = testing::patch_font(text::math_font_data().bytes(), "MATH", [](std::string math) {
        // The values are in thousandths of an em: 300 becomes the 0.3 em expected below. The
        // ordinary and the display integral get different values, so the test can tell which of
        // them was drawn.
        return testing::with_italic_corrections(std::move(math),
                                                {{"uni222B", 300}, {"uni222B.dsp", 400}, {"uni2211", 200}});
    });
    ASSERT_TRUE(bytes) << "ttx could not rebuild the font (Debian package fonttools)";
    auto italic = MathFont::load(text::FontData::from_bytes(*bytes));
    ASSERT_TRUE(italic.has_value());
    // Refers into the loaded font, so italic has to stay alive as long as f and the boxes are in
    // use.
    const MathFont& f = **italic;
    const float v = 20;
    struct Case {
        const char* source;
        float sup_x, sub_x;  // in units of the base's width w and italic correction i
        bool integral;
    };
    for (bool text : {true, false}) {
        // The metrics below are read from f as well. The helpers metrics and advance ask the
        // shared font, which lacks the patched corrections.
        MathBox b = box_of("\\int_0^1", v, text ? MathStyle::Text : MathStyle::Display, &f);
        ASSERT_EQ(b.glyphs.size(), 3u);
        const BoxGlyph& sign = b.glyphs[0];
        const GlyphMetrics m = f.glyph_metrics(sign.glyph_id);
        const float w = m.advance * v, i = m.italic_correction * v;
        // Confirms that the patched table took effect and that display style chose the display
        // variant: 6 points in text style and 8 in display style.
        ASSERT_FLOAT_EQ(i, (text ? 0.3f : 0.4f) * v);
        EXPECT_NEAR(b.glyphs[1].x, w, 1e-3) << "the superscript at the sign's width";
        // The subscript moves left by three quarters of the italic correction, 4.5 points in text
        // style and 6 in display style, but not past the middle of the sign. The superscript comes
        // first in the glyph list although the source names the subscript first.
        EXPECT_NEAR(b.glyphs[2].x, std::max(w - 0.75f * i, 0.5f * w), 1e-3) << "the subscript pulled left";
        EXPECT_LT(b.glyphs[2].x, w);
    }
    // other operators put the superscript past half the italic correction, the subscript at w
    MathBox s = box_of("\\sum\\nolimits_0^1", v, MathStyle::Text, &f);
    const GlyphMetrics m = f.glyph_metrics(s.glyphs[0].glyph_id);
    // The patch gives the sum 0.2 em, 4 points here, so the superscript stands 2 points past the
    // sign's advance.
    EXPECT_NEAR(s.glyphs[1].x, m.advance * v + m.italic_correction * v / 2, 1e-3);
    EXPECT_NEAR(s.glyphs[2].x, m.advance * v, 1e-3);
    // limits shift by half the italic correction each way
    MathBox lim = box_of("\\sum_0^1", v, MathStyle::Display, &f);
    // The correction is read from the glyph actually drawn, since display style may choose another
    // variant than text style.
    const float li = f.glyph_metrics(lim.glyphs[0].glyph_id).italic_correction * v;
    const float centre = lim.glyphs[0].x + f.glyph_metrics(lim.glyphs[0].glyph_id).advance * v / 2;
    // Uses each glyph's own size, because the limits are smaller than the operator.
    auto mid = [&](const BoxGlyph& g) { return g.x + f.glyph_metrics(g.glyph_id).advance * g.size / 2; };
    // The upper limit moves right and the lower one left by the same amount, which follows the
    // slant of the operator.
    EXPECT_NEAR(mid(lim.glyphs[1]), centre + li / 2, 1e-3);
    EXPECT_NEAR(mid(lim.glyphs[2]), centre - li / 2, 1e-3);
}

TEST(MathLayoutAccent, AccentsSitOnTheirBaseAndNarrowBasesMoveRight) {
    const float v = 20;
    for (const char* source : {"\\hat{.}", "\\vec{\\imath}", "\\tilde{,}", "\\hat{x}", "\\ddot{W}"}) {
        MathBox b = box_of(source, v);
        // The base comes first in the list and the accent second, and the indexes below depend on
        // that order.
        ASSERT_EQ(b.glyphs.size(), 2u) << source;
        const BoxGlyph& base = b.glyphs[0];
        const BoxGlyph& accent = b.glyphs[1];
        EXPECT_GE(accent.x, -1e-4) << source << ": the accent never starts left of the box";
        EXPECT_GE(base.x, 0) << source;
        const GlyphMetrics am = font().glyph_metrics(accent.glyph_id);
        // the shift moves the base just far enough
        if (base.x > 0) {
            // If the base was moved, the accent must start exactly at the left edge; a larger
            // shift would leave empty space beside it.
            EXPECT_NEAR(accent.x, 0, 1e-4) << source;
        }
        // the accent's lowest point is 0.07 em above the base or the accent base height
        const GlyphMetrics bm = metrics(base);
        // The accent rests on the higher of the base's ink and accent_base_height, so low bases
        // such as a full stop still get it at letter height. The 0.07 em is 1.4 points here.
        const float floor = 0.07f * v + std::max(bm.y_max * v, v * k().accent_base_height);
        EXPECT_NEAR(accent.y + accent.size * am.y_min, floor, 1e-3) << source;
        // the box holds the accent
        EXPECT_GE(b.width + 1e-3, accent.x + accent.size * am.x_max) << source;
        EXPECT_GE(b.height + 1e-3, accent.y + accent.size * am.y_max) << source;
    }
    // a narrow base really is shifted
    EXPECT_GT(box_of("\\hat{.}", v).glyphs[0].x, 0);
    // \vec draws a smaller arrow than \overrightarrow
    EXPECT_FLOAT_EQ(box_of("\\vec{x}", v).glyphs[1].size, 0.72f * v);
}

TEST(MathLayoutAccent, WideAccentsStretchOnlyOverWideBases) {
    const float v = 20;
    // The accent's own, unstretched glyph. A stretched accent uses another glyph id, so comparing
    // ids with this one and the tilde's tells the two cases apart.
    const std::uint16_t hat = font().glyph_id(0x02C6);
    struct Case {
        const char* source;
        bool stretched;
    };
    // "\\hat{xyz}" has the same wide base as the second case but must keep its plain glyph: the
    // command permits the stretching, the width alone does not.
    for (Case c : {Case{"\\widehat{x}", false}, Case{"\\widehat{xyz}", true}, Case{"\\hat{xyz}", false},
                   Case{"\\widetilde{abcdef}", true}}) {
        MathBox b = box_of(c.source, v);
        const BoxGlyph& accent = b.glyphs.back();
        const bool own = accent.glyph_id == hat || accent.glyph_id == font().glyph_id(0x02DC);
        EXPECT_EQ(!own, c.stretched) << c.source;
    }
    // a stretched accent is as wide as the base at least (or the widest variant)
    MathBox wide = box_of("\\widehat{xyz}", v);
    // Variants come in fixed widths, so the accent may fall short of the base by 0.05 em, one
    // point here.
    EXPECT_GE(metrics(wide.glyphs.back()).advance * v, box_of("xyz", v).width - 0.05f * v);
}

TEST(MathLayoutBars, OverAndUnderlinesClearTheirBase) {
    const float v = 20;
    MathBox over = box_of("\\overline{x+y}", v);
    MathBox plain = box_of("x+y", v);
    ASSERT_EQ(over.rules.size(), 1u);
    const BoxRule& o = over.rules[0];
    const float t = std::max(v * k().overbar_rule_thickness, 0.75f);
    EXPECT_FLOAT_EQ(o.thickness, t);
    // In a box a bar's y is its top edge and the bar hangs down from it, so y − t is the bottom
    // edge, where the gap to the base ends.
    EXPECT_NEAR(o.y - t, plain.height + v * k().overbar_vertical_gap, 1e-3) << "the gap below the bar";
    EXPECT_NEAR(o.width, plain.width, 1e-3);
    EXPECT_NEAR(over.height, o.y + v * k().overbar_extra_ascender, 1e-3);

    MathBox under = box_of("\\underline{y}", v);
    MathBox y = box_of("y", v);
    ASSERT_EQ(under.rules.size(), 1u);
    const BoxRule& u = under.rules[0];
    // The bar lies below the baseline and its y is negative. Negated, it is the depth of the bar's
    // top edge: the base's depth plus the gap.
    EXPECT_NEAR(-u.y, y.depth + v * k().underbar_vertical_gap, 1e-3);
    // From the top edge the depth goes on through the bar's thickness and then the extra
    // descender.
    EXPECT_NEAR(under.depth, -u.y + u.thickness + v * k().underbar_extra_descender, 1e-3);
    // an empty base still gets a visible bar
    EXPECT_FLOAT_EQ(box_of("\\overline{}", v).rules[0].width, 1);
    // a plain macron is no bar: it stands above as a limit
    EXPECT_TRUE(box_of("\\bar{x}", v).rules.empty());
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST(MathLayoutTable, OneSmallCellStillHasTheMinimumRowCentredOnTheAxis) {
    const float v = 20;
    const float a = v * k().axis_height;
    for (const char* source : {"\\begin{matrix} . \\end{matrix}", "\\begin{pmatrix}\\end{pmatrix}",
                               "\\begin{array}{c} , \\end{array}"}) {
        MathNode tree = parse(source);
        // Points into tree, which must stay in scope. The pmatrix parses as a fenced node around
        // its table, so the test steps into the body; otherwise the parentheses would add to the
        // measured height.
        const MathNode* table = &tree;
        if (auto* f = std::get_if<MathNode::Fenced>(&tree.value))
            table = f->body.get();
        ASSERT_TRUE(std::holds_alternative<MathNode::Table>(table->value)) << source;
        MathBox b = layout_math(*table, LayoutContext{font(), v, MathStyle::Text, false});
        // A row is at least 0.96 em high, 19.2 points here, and this holds even for the pmatrix
        // with nothing in it.
        EXPECT_NEAR(b.height + b.depth, 0.96f * v, 1e-3) << source;
        // Half of height minus depth is the middle of the box above the baseline, which has to
        // fall on the axis.
        EXPECT_NEAR((b.height - b.depth) / 2, a, 1e-3) << source;
    }
}

TEST(MathLayoutTable, ColumnGapsByKind) {
    const float v = 18;
    struct Case {
        const char* source;
        // A negative entry is no gap to check: it marks the space inside the "= b" cell and is
        // skipped by the loop below.
        std::vector<float> gaps;  // in em, between consecutive cells' glyphs
    };
    const Case cases[] = {
        // align: 0.12 after the first and third column, 1.1 after the second
        {"\\begin{aligned} a &= b & c &= d \\end{aligned}", {0.12f, -1, 1.1f, 0.12f}},
        {"\\begin{matrix} a & b & c \\end{matrix}", {0.85f, 0.85f}},
        {"\\begin{array}{lll} a & b & c \\end{array}", {0.85f, 0.85f}},
    };
    for (const Case& c : cases) {
        auto l = layout_formula(c.source, v, false);
        // cells of one glyph each, or "= b" (two glyphs with a thick space) in align
        std::vector<std::pair<float, float>> cells;  // left and right of each cell's ink
        for (std::size_t i = 0; i < l->glyphs.size(); ++i) {
            const BoxGlyph& g = l->glyphs[i];
            if (g.ch == U'=') {
                // Takes the glyph after the equals sign into the same cell and moves i past it, so
                // the thick space between them is not mistaken for a column gap.
                const BoxGlyph& next = l->glyphs[++i];
                cells.push_back({g.x, next.x + advance(next)});
            } else {
                cells.push_back({g.x, g.x + advance(g)});
            }
        }
        // The align case has four entries, one of them the marker, and four cells; the other cases
        // have one cell more than gaps.
        ASSERT_EQ(cells.size(), c.gaps.size() + (c.gaps.size() == 4 ? 0 : 1)) << c.source;
        std::size_t gap = 0;
        for (std::size_t i = 0; i + 1 < cells.size(); ++i, ++gap) {
            // gap runs ahead of i by one after the marker. For align the three pairs of cells read
            // the entries 0.12, 1.1 and 0.12, which are 2.16, 19.8 and 2.16 points at size 18.
            if (c.gaps[gap] < 0)
                ++gap;
            EXPECT_NEAR(cells[i + 1].first - cells[i].second, c.gaps[gap] * v, 1e-3) << c.source << " cell " << i;
        }
    }
}

TEST(MathLayoutTable, CellsAlignByColumn) {
    const float v = 18;
    // two rows, a narrow and a wide cell per column
    struct Case {
        const char* source;
        float shift;  // of the narrow cell in its column, as a share of the spare width
    };
    for (Case c : {Case{"\\begin{array}{l} x \\\\ xxx \\end{array}", 0},
                   Case{"\\begin{array}{c} x \\\\ xxx \\end{array}", 0.5f},
                   Case{"\\begin{array}{r} x \\\\ xxx \\end{array}", 1},
                   Case{"\\begin{matrix} x \\\\ xxx \\end{matrix}", 0.5f},
                   Case{"\\begin{cases} x \\\\ xxx \\end{cases}", 0}}) {
        auto l = layout_formula(c.source, v, false);
        // The first x is the narrow cell and the next three are the wide one, as rows are drawn in
        // order. Filtering by character also drops the brace of the cases environment.
        std::vector<const BoxGlyph*> xs;
        for (const BoxGlyph& g : l->glyphs)
            if (g.ch == U'𝑥')
                xs.push_back(&g);
        ASSERT_EQ(xs.size(), 4u) << c.source;
        // The wide cell is three letters and the narrow one a single letter, so two advances are
        // spare. The second x marks the column's left edge; a centred narrow cell stands one
        // advance to its right, a right-aligned one two.
        const float spare = 2 * advance(*xs[0]);
        EXPECT_NEAR(xs[0]->x - xs[1]->x, c.shift * spare, 1e-3) << c.source;
        EXPECT_LT(xs[0]->y, xs[1]->y) << "rows go down";
    }
}

TEST(MathLayoutTable, CasesBracesSpanTheTable) {
    const float v = 20;
    for (const char* rows : {"a \\\\ b \\\\ c", "1 & x > 0 \\\\ 0 & x \\le 0", "x"}) {
        const std::string cases = std::string("\\begin{cases}") + rows + "\\end{cases}";
        const std::string matrix = std::string("\\begin{matrix}") + rows + "\\end{matrix}";
        MathBox c = box_of(cases, v);
        MathBox m = box_of(matrix, v);  // the same rows
        // The matrix has the same rows without a brace, so its full height is the height that the
        // brace has to span.
        const float total = m.height + m.depth;
        MathBox brace;
        for (const BoxGlyph& g : c.glyphs)
            if (g.ch == U'{')
                brace.glyphs.push_back(g);
        ASSERT_FALSE(brace.glyphs.empty());
        auto [lo, hi] = extent(brace);
        // The brace is 6 percent taller than the table but at least 1.4 em. A table of 50 points
        // asks for 53; one of 19.2 would ask for about 20.4 and gets 28.
        const float target = std::max(1.06f * total, 1.4f * v);
        EXPECT_GE(hi - lo, target - 0.02f * v) << rows;
        // A ready-made glyph may be taller than asked for, so it is held to the lower bound alone.
        // An assembly can be adjusted in length and has to meet the target from both sides.
        if (brace.glyphs.size() > 1) {
            EXPECT_NEAR(hi - lo, target, 0.02f * v) << rows << ": an assembly meets the target";
        }
        // the table follows the brace after 0.14 em
        float brace_right = 0;
        for (const BoxGlyph& g : brace.glyphs)
            brace_right = std::max(brace_right, g.x + advance(g));
        // The leftmost origin of the glyphs other than the brace, over all rows, since the first
        // row need not hold the widest cell.
        float table_left = INFINITY;
        for (const BoxGlyph& g : c.glyphs)
            if (g.ch != U'{')
                table_left = std::min(table_left, g.x);
        EXPECT_NEAR(table_left, brace_right + 0.14f * v, 1e-3) << rows;
    }
    // rcases: the brace on the right
    MathBox r = box_of("\\begin{rcases} a \\\\ b \\end{rcases}", v);
    // The right brace is added after the table, so it is the last glyph in the list.
    EXPECT_EQ(r.glyphs.back().ch, U'}');
    EXPECT_GT(r.glyphs.back().x, r.glyphs.front().x);
}

TEST(MathLayoutTable, TablesWithoutCellsAreEmpty) {
    // Built by hand to get a table with no rows at all. Its box is zero in size, unlike the parsed
    // empty pmatrix above, which keeps a minimum row.
    MathNode::Table none;
    MathBox b = layout_math(MathNode{std::move(none)}, LayoutContext{font(), 20, MathStyle::Text, false});
    EXPECT_TRUE(b.glyphs.empty());
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    MathNode::Table empty_rows;
    // Three rows without a single cell: the check for emptiness has to look at the cells and not
    // just at the number of rows.
    empty_rows.rows.resize(3);
    empty_rows.kind = TableKind::CasesLeft;
    MathBox e = layout_math(MathNode{std::move(empty_rows)}, LayoutContext{font(), 20, MathStyle::Text, false});
    EXPECT_TRUE(e.glyphs.empty()) << "not even the brace";
    auto l = layout_formula("\\begin{matrix}\\end{matrix}", 20, false);
    EXPECT_FALSE(l->error);
    EXPECT_TRUE(l->glyphs.empty());
}

// ---------------------------------------------------------------------------------------------
// Radicals

TEST(MathLayoutRadical, TheSignCoversTheRadicandAndTheIndexSitsOnIt) {
    const float v = 20;
    for (const char* body : {"x", "\\frac{a}{b}", "\\frac{\\frac{a}{b}}{\\frac{c}{d}}"}) {
        MathBox r = box_of(std::string("\\sqrt{") + body + "}", v, MathStyle::Display);
        // The reference radicand is laid out with the context's last flag set to true, which
        // box_of leaves false, so layout_math is called directly. The heights compared below
        // belong to that setting.
        MathBox inner = layout_math(parse(body), LayoutContext{font(), v, MathStyle::Display, true});
        ASSERT_FALSE(r.rules.empty());
        const BoxRule& bar = r.rules.back();  // after the radicand's own
        const float t = std::max(v * k().radical_rule_thickness, 0.75f);
        // The bar's y is its top edge: the radicand's height, then the gap, then the thickness.
        // The gap constant is the display one because the loop lays out in display style.
        EXPECT_NEAR(bar.y, inner.height + v * k().radical_display_style_vertical_gap + t, 1e-3) << body;
        // Collects every part of the sign, which may be one glyph or an assembly for tall
        // radicands.
        MathBox sign;
        for (const BoxGlyph& g : r.glyphs)
            if (g.ch == U'√')
                sign.glyphs.push_back(g);
        auto [lo, hi] = extent(sign);
        EXPECT_LE(lo, -inner.depth + 0.03f * v) << body << ": the sign reaches below the radicand";
        EXPECT_NEAR(hi, bar.y, 0.03f * v) << body << ": and up to the overline";
        EXPECT_GE(r.height, bar.y + v * k().radical_extra_ascender - 1e-3);
    }
    MathBox root = box_of("\\sqrt[3]{x}", v);
    // The index is added before the sign, so it is glyph 0 and the sign is glyph 1.
    const BoxGlyph& three = root.glyphs[0];
    EXPECT_EQ(three.ch, U'3');
    // The index goes straight to the second script size, although the root itself is in text
    // style.
    EXPECT_FLOAT_EQ(three.size, v * k().scriptscript_scale);
    EXPECT_GE(three.x, 0);
    const BoxGlyph& sign = root.glyphs[1];
    EXPECT_GT(sign.x, 0) << "the sign moves right of the index";
    EXPECT_GT(three.y, 0) << "the index is raised";
}

// ---------------------------------------------------------------------------------------------
// The corpus

// Every glyph's ink and every rule lie inside the formula box. Italic letters lean past their
// advance (up to about a tenth of an em in this font), so glyph ink may cross the sides by
// 0.15 em; nothing crosses the top or the bottom, and rules stay inside.
void expect_inside(const MathLayout& l, const std::string& what, float size) {
    // Allows for rounding only: 0.0165 points at size 16.5.
    const float exact = 1e-3f * size;
    const float lean = 0.15f * size;
    const float bottom = l.ascent + l.descent;
    // sides is the allowance to the left and right, while the top and bottom use the exact one
    // whatever the caller passes.
    auto inside = [&](float x, float y, float sides) {
        return x >= -sides && x <= l.width + sides && y >= -exact && y <= bottom + exact;
    };
    for (const BoxGlyph& g : l.glyphs) {
        const GlyphMetrics m = font().glyph_metrics(g.glyph_id);
        // Two opposite corners of the ink rectangle are enough: if both lie inside the box, so
        // does everything between them.
        EXPECT_TRUE(inside(g.x + g.size * m.x_min, g.y - g.size * m.y_max, lean) &&
                    inside(g.x + g.size * m.x_max, g.y - g.size * m.y_min, lean))
            << what << ": glyph U+" << std::hex << unsigned(g.ch);
        // Ink may lean out at the sides, but the pen position itself gets only the rounding
        // allowance.
        EXPECT_TRUE(inside(g.x, g.y, exact)) << what << ": the origin of U+" << std::hex << unsigned(g.ch);
    }
    for (const BoxRule& r : l.rules) {
        // A bar is given by its top left corner, width and thickness, a line by its two end
        // points, so each kind is checked through its own fields.
        if (r.kind == BoxRule::Kind::Bar)
            EXPECT_TRUE(inside(r.x, r.y, exact) && inside(r.x + r.width, r.y + r.thickness, exact)) << what << ": bar";
        else
            EXPECT_TRUE(inside(r.x, r.y, exact) && inside(r.x1, r.y1, exact)) << what << ": line";
    }
}

TEST(MathLayoutCorpus, EveryFormulaLaysOutFiniteInsideItsBoxWithGlyphsOfTheFont) {
    auto face = text::MathFace::open(text::math_font_data());
    ASSERT_TRUE(face.has_value());
    // Glyph ids run from 0 to one less than this count, hence the strict comparison below.
    const std::uint32_t glyphs = face->glyph_count();
    std::size_t laid_out = 0;
    for (const char* tex : testing::TEX_CORPUS) {
        for (bool display : {true, false}) {
            for (float size : {11.0f, 16.5f, 32.0f}) {
                auto l = layout_formula(tex, size, display);
                const std::string what = std::string(tex) + (display ? " (display)" : " (text)");
                // gtest evaluates the streamed message only when the assertion fails, so the error
                // is read just when there is one.
                ASSERT_FALSE(l->error) << what << ": " << *l->error;
                EXPECT_FALSE(l->empty()) << what;
                for (float f : {l->width, l->ascent, l->descent, l->axis})
                    ASSERT_TRUE(std::isfinite(f)) << what;
                EXPECT_GE(l->width, 0);
                EXPECT_GE(l->ascent, 0.68f * size);
                EXPECT_GE(l->descent, 0.16f * size);
                for (const BoxGlyph& g : l->glyphs) {
                    ASSERT_TRUE(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.size)) << what;
                    // Id 0 is the "not defined" glyph, so this fails if a corpus formula draws a
                    // character that the font lacks.
                    EXPECT_GT(g.glyph_id, 0) << what;
                    EXPECT_LT(g.glyph_id, glyphs) << what;
                    EXPECT_GT(g.size, 0) << what;
                    // Any other tone would mean that a placeholder or an error text was drawn in
                    // place of the formula.
                    EXPECT_EQ(g.tone, TONE_INK) << what;
                }
                for (const BoxRule& r : l->rules) {
                    // The fields are checked whatever the kind, so a bar must have finite end
                    // points and a line a finite width too.
                    ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                                std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.thickness))
                        << what;
                    EXPECT_GT(r.thickness, 0) << what;
                    EXPECT_EQ(r.tone, TONE_INK) << what;
                }
                expect_inside(*l, what, size);
                ++laid_out;
            }
        }
    }
    // Two styles times three sizes make six layouts for each formula; the count shows that the
    // loops really went through the whole corpus.
    EXPECT_EQ(laid_out, std::size(testing::TEX_CORPUS) * 6);
}

}  // namespace
}  // namespace morv
