// Formula layout: the TeX source of one formula, a font size and a display flag in, positioned
// glyphs of the math font and rules out, with the box metrics the view, the renderer, the
// export and the Word pictures place and draw them by.
//
// layout_formula never fails: a source that does not parse lays out as its excerpt in the error
// tone with the parser's message in `error`, an empty one as "Empty formula" in the placeholder
// tone. It is a pure function of its arguments and the shared math font, safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// Tones, the colour roles of glyphs and rules; the drawing side maps them to palette colours.
inline constexpr std::uint8_t TONE_INK = 0;
inline constexpr std::uint8_t TONE_PLACEHOLDER = 1;
inline constexpr std::uint8_t TONE_FOURTH = 2;  // a caller's own role; the layout makes none
inline constexpr std::uint8_t TONE_ERROR = 3;

// One glyph of the math font, its origin on its baseline.
struct BoxGlyph {
    char32_t ch = 0;  // the character it stands for, after alphabet mapping
    float x = 0;
    float y = 0;
    float size = 0;  // the font size of this glyph
    std::uint16_t glyph_id = 0;
    std::uint8_t tone = TONE_INK;
};

// A bar (a filled rectangle) or a line (a stroked segment).
struct BoxRule {
    enum class Kind : std::uint8_t { Bar = 0, Line = 1 };
    Kind kind = Kind::Bar;
    std::uint8_t tone = TONE_INK;
    // A bar: its top-left corner at (x, y), `width` wide and `thickness` tall downwards.
    // A line: from (x, y) to (x1, y1), stroked `thickness` wide.
    float x = 0;
    float y = 0;
    float width = 0;
    float x1 = 0;
    float y1 = 0;
    float thickness = 0;

    static BoxRule bar(float x, float y, float width, float thickness, std::uint8_t tone = TONE_INK) {
        return {Kind::Bar, tone, x, y, width, 0, 0, thickness};
    }
    static BoxRule line(float x0, float y0, float x1, float y1, float thickness, std::uint8_t tone = TONE_INK) {
        return {Kind::Line, tone, x0, y0, 0, x1, y1, thickness};
    }
};

// A laid-out formula, immutable once built. Positions are from the box's top-left corner, x to
// the right and y downwards, in the unit of the size given (view points).
struct MathLayout {
    std::vector<BoxGlyph> glyphs;
    std::vector<BoxRule> rules;
    std::optional<std::string> error;          // the parser's message for a source that failed
    std::optional<std::string> fallback_text;  // what is drawn instead: the excerpt, or "Empty formula"
    float width = 0;
    float ascent = 0;   // the baseline lies this far below the top
    float descent = 0;
    float axis = 0;     // from the top down to the math axis

    bool empty() const { return glyphs.empty() && rules.empty(); }
};

// Display starts in display style, otherwise text style. A size that is not a positive finite
// number lays out at the placeholder size (11).
std::shared_ptr<const MathLayout> layout_formula(std::string_view source, float size, bool display);

}  // namespace morv
