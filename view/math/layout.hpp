// A laid-out formula: glyphs of the built-in math font and rules, measured from the top-left
// corner of the formula box (x to the right, y downwards), in the unit of the size it was laid
// out at. Shared by reference count and never changed once built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

struct BoxGlyph {
    char32_t ch = 0;  // the character it stands for, after alphabet mapping
    float x = 0, y = 0;  // origin on its baseline
    float size = 0;
    std::uint16_t glyph_id = 0;  // in the math font
    std::uint8_t tone = 0;       // colour index: the drawing side maps it to a palette colour
};

struct BoxRule {
    enum class Kind : std::uint8_t { Bar, Line };
    Kind kind = Kind::Bar;
    std::uint8_t tone = 0;
    float x = 0, y = 0;    // a bar's top-left corner; a line's first end point
    float width = 0;       // a bar's; it extends `thickness` downwards from y
    float x1 = 0, y1 = 0;  // a line's second end point
    float thickness = 0;

    static BoxRule bar(float x, float y, float width, float thickness, std::uint8_t tone = 0) {
        return {Kind::Bar, tone, x, y, width, 0, 0, thickness};
    }
    static BoxRule line(float x0, float y0, float x1, float y1, float thickness, std::uint8_t tone = 0) {
        return {Kind::Line, tone, x0, y0, 0, x1, y1, thickness};
    }
};

struct MathLayout {
    std::vector<BoxGlyph> glyphs;
    std::vector<BoxRule> rules;
    std::optional<std::string> error;          // the parser's message for a source that failed
    std::optional<std::string> fallback_text;  // drawn instead of the formula
    float width = 0;
    float ascent = 0;   // the baseline lies this far below the top
    float descent = 0;
    float axis = 0;     // from the top down to the math axis

    bool empty() const { return glyphs.empty() && rules.empty(); }
};

// Lays out one formula at `size`, in display style when `display` is set. Never fails: a source
// that cannot be laid out still gives a layout that stands for the failure.
std::shared_ptr<const MathLayout> layout_formula(std::string_view source, float size, bool display);

}  // namespace morv
