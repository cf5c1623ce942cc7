// Themes, palettes and canvas geometry: the colours every painter reads, where the text column
// lies in the viewport, and the ordered-list marker formatter. Pure computation on values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "view/pagination/page_setup.hpp"

namespace morv {

// Straight (not premultiplied) RGBA bytes.
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    // 0xRRGGBB, opaque.
    static constexpr Color rgb(std::uint32_t v) {
        return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

enum class Theme : std::uint8_t { PaperLight, WarmSepia, QuietDark };

// A colour of the palette by role, as decorations and text name it. The set is closed: a role
// past SYNTAX_FUNCTION is a broken invariant.
using ColorRole = std::uint8_t;
namespace color_role {
inline constexpr ColorRole PAPER = 0;
inline constexpr ColorRole INK = 1;
inline constexpr ColorRole MUTED = 2;
inline constexpr ColorRole BORDER = 3;
inline constexpr ColorRole SHADE = 4;
inline constexpr ColorRole ACCENT = 5;
inline constexpr ColorRole ACCENT_WASH = 6;
inline constexpr ColorRole SURFACE = 7;
inline constexpr ColorRole BORDER_STRONG = 8;
inline constexpr ColorRole CALLOUT = 9;         // 9 to 13: note, tip, important, warning, caution
inline constexpr ColorRole CALLOUT_FILL = 14;   // 14 to 18, same order
inline constexpr ColorRole SYNTAX = 19;         // 19 to 24: comment ... function
inline constexpr ColorRole SYNTAX_FUNCTION = 24;
}  // namespace color_role

struct CalloutColors {
    Color note, tip, important, warning, caution;
    friend bool operator==(const CalloutColors&, const CalloutColors&) = default;
};

struct SyntaxColors {
    Color comment, string, keyword, number, type, function;
    friend bool operator==(const SyntaxColors&, const SyntaxColors&) = default;
};

// The 24-bit base colours a built-in theme is made from.
struct BaseTones {
    std::uint32_t paper, surface, ink, muted, border, shade, accent, matte;
};
struct FindTones {
    std::uint32_t find, find_active;
};
struct CalloutTones {
    std::uint32_t note, tip, important, warning, caution;
};
struct SyntaxTones {
    std::uint32_t comment, string, keyword, number, type, function;
};

// 31 colours, a plain value. Custom themes fill one field by field.
struct Palette {
    Color paper, surface, ink, muted, border, shade, matte, sheet, accent, border_strong;
    Color selection, find, find_active;
    CalloutColors callouts, callout_fills;
    SyntaxColors syntax;
    Color spell_error, accent_wash;

    // Copies the base colours (opaque), makes `sheet` the paper and mixes the derived ones.
    static Palette from_base(const BaseTones& base, const FindTones& find, const CalloutTones& callouts,
                             const SyntaxTones& syntax, std::uint32_t spelling);

    // Field by field, in declared order.
    bool eq(const Palette& other) const;
    friend bool operator==(const Palette& a, const Palette& b) { return a.eq(b); }

    Color role(ColorRole role) const;
};

// PaperLight for 0, WarmSepia for 1, QuietDark for every other value.
Palette base_palette(Theme theme);
// What a view draws with: the custom palette as given when there is one, else the theme's
// palette, with QuietDark's pages a shade lighter than its paper.
Palette effective_palette(Theme theme, const std::optional<Palette>& custom);

// Where the text column lies. Responsive: all in viewport points, scale 1. Classic: content_x
// in viewport points, content_width in page points, scale the page scale.
struct CanvasGeometry {
    float canvas_width = 0;
    float content_x = 0;
    float content_width = 0;
    float scale = 1;

    static CanvasGeometry responsive(float viewport_width, float side_inset);
    static CanvasGeometry classic(const pagination::PageSetup& page, float viewport_width, float side_inset, float pan);

    friend bool operator==(const CanvasGeometry&, const CanvasGeometry&) = default;
};

enum class ListNumbering : std::uint8_t { Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

// The marker of an ordered-list item, the number followed by "."; written into `buffer`, which
// the longest marker (3888 in Roman numerals) fills exactly.
std::string_view roman_numeral(ListNumbering kind, std::uint32_t number, std::span<char, 16> buffer);

}  // namespace morv
