// layout_formula: placeholders for empty and failing sources, the tree's box flipped into the
// top-left coordinates of the result; and the box primitives the node layouts share.
#include "view/math/layout.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "view/math/alphabets.hpp"
#include "view/math/box.hpp"

namespace morv {

namespace {

constexpr std::string_view EMPTY_FORMULA = "Empty formula";
constexpr std::size_t EXCERPT_CHARS = 64;
// Drawn when the size given cannot be drawn at: the smallest size the placeholders take.
constexpr float PLACEHOLDER_SIZE = 11;

// The first 64 characters of the trimmed source on one line, "…" after them when there is more.
std::string excerpt(std::string_view trimmed) {
    std::string out;
    std::size_t at = 0;
    std::size_t chars = 0;
    // The limit counts decoded characters, not bytes, so the cut falls between characters.
    while (at < trimmed.size() && chars < EXCERPT_CHARS) {
        utf8::Decoded d = utf8::decode(trimmed, at);
        utf8::append(out, d.cp == U'\n' ? U' ' : d.cp);
        at += d.size;
        ++chars;
    }
    if (at < trimmed.size())
        out += "…";
    return out;
}

// Flips the box into the result: y downwards from the top, the baseline at `ascent`.
MathLayout finish(MathBox box, float ascent, float descent, float axis_size, const MathFont& font) {
    // The box measures y upwards from the baseline. With an ascent of 12, a glyph raised by 3 ends
    // up at y = 9.
    MathLayout layout;
    layout.ascent = ascent;
    layout.descent = descent;
    layout.width = std::max(box.width, 0.0f);
    layout.axis = ascent - axis_size * font.constants().axis_height;
    for (BoxGlyph& g : box.glyphs)
        g.y = ascent - g.y;
    for (BoxRule& r : box.rules) {
        // A bar's y is its top edge before and after the flip, so its thickness plays no part.
        // Only a line has a second end to flip.
        r.y = ascent - r.y;
        if (r.kind == BoxRule::Kind::Line)
            r.y1 = ascent - r.y1;
    }
    layout.glyphs = std::move(box.glyphs);
    layout.rules = std::move(box.rules);
    return layout;
}

std::shared_ptr<const MathLayout> placeholder(std::string text, float size, std::uint8_t tone,
                                              std::optional<std::string> error) {
    const MathFont& font = MathFont::shared();
    // The text is measured here, before it is moved into `fallback_text` below; the run must be
    // built first.
    MathBox box = text_run(font, text, size, tone);
    float ascent = std::max(box.height, 0.0f);
    float descent = std::max(box.depth, 0.0f);
    MathLayout layout = finish(std::move(box), ascent, descent, size, font);
    layout.fallback_text = std::move(text);
    layout.error = std::move(error);
    return std::make_shared<const MathLayout>(std::move(layout));
}

}  // namespace

std::shared_ptr<const MathLayout> layout_formula(std::string_view source, float size, bool display) {
    // NaN, infinities, zero and negative sizes are replaced before any measure is derived from the
    // size.
    if (!std::isfinite(size) || !(size > 0))
        size = PLACEHOLDER_SIZE;
    const std::string_view trimmed = trim_ascii_space(source);
    // The placeholder is a little smaller than the formula but not below 11: size 20 gives 17,
    // while size 12 would give 10.2 and is raised to 11.
    if (trimmed.empty())
        return placeholder(std::string(EMPTY_FORMULA), std::max(size * 0.85f, 11.0f), TONE_PLACEHOLDER,
                           std::nullopt);
    // The parser gets the source untrimmed; the trimmed view serves the empty test and the
    // excerpt.
    Result<MathNode> tree = parse_tex(source);
    if (!tree)
        return placeholder(excerpt(trimmed), std::max(size * 0.86f, 11.0f), TONE_ERROR,
                           std::move(tree.error().text));
    const MathFont& font = MathFont::shared();
    LayoutContext context{font, size, display ? MathStyle::Display : MathStyle::Text, false};
    MathBox box = layout_math(*tree, context);
    // The floors keep low formulas from collapsing the line: at size 20 the result has at least
    // 13.6 above the baseline and 3.2 below. Both are read before the box is moved from.
    float ascent = std::max(box.height, size * 0.68f);
    float descent = std::max(box.depth, size * 0.16f);
    return std::make_shared<const MathLayout>(finish(std::move(box), ascent, descent, size, font));
}

// Both script scales apply to the base size and do not compound. With the default constants and a
// base of 20, script is 14 and scriptscript 11.
float LayoutContext::size() const {
    switch (style) {
    case MathStyle::Script: return base_size * font.constants().script_scale;
    case MathStyle::ScriptScript: return base_size * font.constants().scriptscript_scale;
    default: return base_size;
    }
}

// Moves the child's contents by (dx, dy), with positive dy upwards, and widens this box to enclose
// it. The extents never shrink.
void MathBox::append(MathBox&& child, float dx, float dy) {
    for (BoxGlyph& g : child.glyphs) {
        g.x += dx;
        g.y += dy;
        glyphs.push_back(g);
    }
    for (BoxRule& r : child.rules) {
        r.x += dx;
        r.y += dy;
        // The second end moves for both kinds of rule; bars leave it unused.
        r.x1 += dx;
        r.y1 += dy;
        rules.push_back(r);
    }
    width = std::max(width, child.width + dx);
    height = std::max(height, child.height + dy);
    // Raising a child lowers its depth: one of height 5 and depth 2 raised by 3 counts as height 8
    // and depth -1.
    depth = std::max(depth, child.depth - dy);
}

// Includes the no-break spaces. `text_run` uses this to advance over blanks without emitting
// glyphs for them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

MathBox text_run(const MathFont& font, std::string_view text, float size, std::uint8_t tone) {
    MathBox box;
    // The run starts from a nominal line box of one em, 0.78 above and 0.22 below, which taller or
    // deeper glyphs only enlarge.
    box.height = size * 0.78f;
    box.depth = size * 0.22f;
    float pen = 0;
    for (std::size_t at = 0; at < text.size();) {
        utf8::Decoded d = utf8::decode(text, at);
        at += d.size;
        char32_t ch = styled_char(d.cp, MathAlphabet::Monospace, false);
        std::uint16_t glyph = font.glyph_for_char(ch);
        // When the font lacks the monospace form, the plain character is tried instead, and `ch`
        // follows so that it matches the glyph drawn.
        if (glyph == 0) {
            ch = d.cp;
            glyph = font.glyph_for_char(ch);
        }
        GlyphMetrics m = font.glyph_metrics(glyph);
        // A character with no glyph in either form is not drawn, but the pen still moves by the
        // advance of glyph 0.
        if (glyph != 0 && !is_white_space(d.cp)) {
            box.glyphs.push_back({ch, pen, 0, size, glyph, tone});
            box.height = std::max(box.height, m.y_max * size);
            // y_min is negative below the baseline, hence the sign: -0.3 em at size 10 needs a
            // depth of 3.
            box.depth = std::max(box.depth, -m.y_min * size);
        }
        pen += m.advance * size;
    }
    box.width = pen;
    return box;
}

}  // namespace morv
