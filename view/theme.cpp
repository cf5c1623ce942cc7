/*
 * Builds colour palettes from short lists of tones, places the text column on the canvas and
 * formats list markers. Palette::from_base derives the mixed colours, base_palette feeds it the
 * tones of each theme, and effective_palette decides between that result and a custom palette.
 * Palette::role then finds a colour by number. The two CanvasGeometry functions take their canvas
 * width from the same helper and differ in whether the column adapts to the window or follows a
 * paper size.
 */
#include "view/theme.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/check.hpp"

namespace morv {
namespace {

// (wa × a + wb × b + round) / (wa + wb), per channel, truncating.
Color mix(Color a, unsigned wa, Color b, unsigned wb, unsigned round) {
    // Passing half the total as round gives the nearest value. As long as round is below the
    // total, the result is at most 255 and fits the byte. With card_fill, a paper channel of 255
    // and a colour channel of 26 give (5865 + 52 + 12) / 25 = 237. The inputs' alpha is ignored
    // and the result is opaque.
    const unsigned total = wa + wb;
    auto ch = [&](std::uint8_t x, std::uint8_t y) { return std::uint8_t((wa * x + wb * y + round) / total); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}

CalloutColors callout_colors(const CalloutTones& t) {
    return {Color::rgb(t.note), Color::rgb(t.tip), Color::rgb(t.important), Color::rgb(t.warning), Color::rgb(t.caution)};
}

// 8 % of the colour over the paper.
Color card_fill(Color paper, Color c) { return mix(paper, 23, c, 2, 12); }

// This floor keeps w - 32 positive in classic. A NaN viewport width also ends up here, because
// fmax returns its other argument.
constexpr float MIN_CANVAS = 200;

float canvas_width_of(float viewport_width, float side_inset) {
    const float inset = std::fmax(side_inset, 0.f);  // NaN counts as 0
    return std::fmax(viewport_width - inset, MIN_CANVAS);
}

}  // namespace

Palette Palette::from_base(const BaseTones& base, const FindTones& find, const CalloutTones& callouts,
                           const SyntaxTones& syntax, std::uint32_t spelling) {
    Palette p;
    p.paper = Color::rgb(base.paper);
    p.surface = Color::rgb(base.surface);
    p.ink = Color::rgb(base.ink);
    p.muted = Color::rgb(base.muted);
    p.border = Color::rgb(base.border);
    p.shade = Color::rgb(base.shade);
    p.matte = Color::rgb(base.matte);
    p.sheet = p.paper;
    p.accent = Color::rgb(base.accent);
    // The mixes read fields of p set above, so paper, accent, border and muted have to be assigned
    // before them. The selection is one quarter accent over three quarters paper.
    p.border_strong = mix(p.border, 3, p.muted, 2, 2);
    p.selection = mix(p.paper, 3, p.accent, 1, 2);
    p.find = Color::rgb(find.find);
    p.find_active = Color::rgb(find.find_active);
    p.callouts = callout_colors(callouts);
    p.callout_fills = {card_fill(p.paper, p.callouts.note), card_fill(p.paper, p.callouts.tip),
                       card_fill(p.paper, p.callouts.important), card_fill(p.paper, p.callouts.warning),
                       card_fill(p.paper, p.callouts.caution)};
    p.syntax = {Color::rgb(syntax.comment), Color::rgb(syntax.string), Color::rgb(syntax.keyword),
                Color::rgb(syntax.number),  Color::rgb(syntax.type),   Color::rgb(syntax.function)};
    p.spell_error = Color::rgb(spelling);
    p.accent_wash = card_fill(p.paper, p.accent);
    return p;
}

// A field added to Palette has to be added here as well, or palettes that differ only in it
// compare equal.
bool Palette::eq(const Palette& o) const {
    return paper == o.paper && surface == o.surface && ink == o.ink && muted == o.muted && border == o.border &&
           shade == o.shade && matte == o.matte && sheet == o.sheet && accent == o.accent &&
           border_strong == o.border_strong && selection == o.selection && find == o.find &&
           find_active == o.find_active && callouts == o.callouts && callout_fills == o.callout_fills &&
           syntax == o.syntax && spell_error == o.spell_error && accent_wash == o.accent_wash;
}

// The three arrays are indexed by the distance from the first role of their group, so their order
// has to follow the numbering in color_role. Reordering either side alone returns the wrong colour
// without any error.
Color Palette::role(ColorRole role) const {
    const Color callout[] = {callouts.note, callouts.tip, callouts.important, callouts.warning, callouts.caution};
    const Color fill[] = {callout_fills.note, callout_fills.tip, callout_fills.important, callout_fills.warning,
                          callout_fills.caution};
    const Color code[] = {syntax.comment, syntax.string, syntax.keyword, syntax.number, syntax.type, syntax.function};
    switch (role) {
    case color_role::PAPER: return paper;
    case color_role::INK: return ink;
    case color_role::MUTED: return muted;
    case color_role::BORDER: return border;
    case color_role::SHADE: return shade;
    case color_role::ACCENT: return accent;
    case color_role::ACCENT_WASH: return accent_wash;
    case color_role::SURFACE: return surface;
    case color_role::BORDER_STRONG: return border_strong;
    default: break;
    }
    check(role <= color_role::SYNTAX_FUNCTION, "colour role names a palette colour");
    // The groups are tested in rising order, CALLOUT, CALLOUT_FILL, SYNTAX, so each test needs
    // only an upper bound. The check above supplies the bound for the last group.
    if (role < color_role::CALLOUT_FILL)
        return callout[role - color_role::CALLOUT];
    if (role < color_role::SYNTAX)
        return fill[role - color_role::CALLOUT_FILL];
    return code[role - color_role::SYNTAX];
}

// Switching on the number sends each value other than 0 and 1 to the default, so a theme outside
// the enum still gets a palette. Tones are filled in by position; the last argument is the
// spelling colour.
Palette base_palette(Theme theme) {
    switch (static_cast<std::uint8_t>(theme)) {
    case 0:
        return Palette::from_base({0xffffff, 0xfaf9f6, 0x1c1c1a, 0x6b6b66, 0xe2e0d8, 0xf4f3ef, 0x1a5fb4, 0xefeee9},
                                  {0xf9e9a5, 0xf3cb66}, {0x1a5fb4, 0x1f7a4c, 0x6f42c1, 0xb26a00, 0xc0392b},
                                  {0x6a737d, 0x22863a, 0xb53864, 0xb35900, 0x1a5fb4, 0x6f42c1}, 0xb0563c);
    case 1:
        return Palette::from_base({0xf8f4ea, 0xf1ebdd, 0x2b241c, 0x7a6f62, 0xdfd6c5, 0xede6d6, 0x9a4d1e, 0xeae2d0},
                                  {0xf2dfa0, 0xeac071}, {0x245b8a, 0x2f6e44, 0x6d468c, 0xa86014, 0xb03a2e},
                                  {0x847768, 0x3b6e28, 0x9a3b48, 0xa35214, 0x245b8a, 0x6d468c}, 0xa85a32);
    default:
        return Palette::from_base({0x161615, 0x1d1d1b, 0xe8e6e0, 0x96948c, 0x2e2e2a, 0x222220, 0x6ea8fe, 0x0f0f0e},
                                  {0x5a4921, 0x826421}, {0x6ea8fe, 0x5cc98b, 0xb794f4, 0xf0b454, 0xf07178},
                                  {0x8b8980, 0x8ec07c, 0xe07b9a, 0xe5a96b, 0x7aa2f7, 0xc099ff}, 0xd98d7c);
    }
}

// A custom palette is returned as it is, with its own sheet; neither the theme nor the dark sheet
// colour below touches it.
Palette effective_palette(Theme theme, const std::optional<Palette>& custom) {
    if (custom)
        return *custom;
    Palette p = base_palette(theme);
    // from_base made the sheet equal to the paper. Only this function sets the dark sheet apart,
    // so base_palette alone still returns the two as equal.
    if (theme == Theme::QuietDark)
        p.sheet = Color::rgb(0x1c1c1a);
    return p;
}

// The column is centred, but never starts inside the margin. A canvas of 1000 gives margin 70,
// column 840 and left edge 80; at 200 the margin is 28 and the column is held at 180, so it starts
// at 28 and not at the centred 10.
CanvasGeometry CanvasGeometry::responsive(float viewport_width, float side_inset) {
    const float w = canvas_width_of(viewport_width, side_inset);
    const float margin = std::min(std::max(0.07f * w, 28.f), 88.f);
    const float column = std::min(std::max(w - 2 * margin, 180.f), 840.f);
    return {w, std::max((w - column) / 2, margin), column, 1.f};
}

CanvasGeometry CanvasGeometry::classic(const pagination::PageSetup& page, float viewport_width, float side_inset,
                                       float pan) {
    const float w = canvas_width_of(viewport_width, side_inset);
    const float paper = pagination::paper_dimensions(page.paper).width;
    // The 32 leaves 16 on each side of the page. Paper 600 wide on a canvas of 482 gets scale
    // 0.75, measures 450 and starts at 16.
    const float scale = std::min(std::max((w - 32) / paper, 0.55f), 1.f);
    const float scaled = paper * scale;
    // A page wider than the canvas (only at the smallest scale) starts 16 from the left and pans.
    const float left = scaled <= w ? std::max((w - scaled) / 2, 0.f) : 16 - (std::isfinite(pan) ? pan : 0.f);
    // The left edge is in canvas units, with the page margin scaled, while the column width stays
    // in unscaled page units. Code that draws the column has to apply the scale to it.
    return {w, left + scale * page.margin_left, paper - page.margin_left - page.margin_right, scale};
}

// The returned view points into the caller's buffer, so it lasts only until that buffer is reused
// or gone. The longest marker fills the 16 characters exactly: 3888 takes 15 Roman letters and the
// full stop. No terminating zero is written.
std::string_view roman_numeral(ListNumbering kind, std::uint32_t number, std::span<char, 16> buffer) {
    std::size_t n = 0;
    // Digits come out lowest first and are copied back in reverse. The do loop makes 0 print as
    // "0". number is captured by reference and is 0 afterwards.
    auto decimal = [&] {
        char digits[10];
        std::size_t d = 0;
        do {
            digits[d++] = char('0' + number % 10);
            number /= 10;
        } while (number != 0);
        while (d > 0)
            buffer[n++] = digits[--d];
    };
    switch (kind) {
    case ListNumbering::LowerAlpha:
    case ListNumbering::UpperAlpha: {
        if (number == 0) {
            decimal();
            break;
        }
        const char base = kind == ListNumbering::LowerAlpha ? 'a' : 'A';
        // Six letters reach only 321272406, so the largest 32-bit numbers need the seventh.
        char letters[7];
        std::size_t d = 0;
        // Taking 1 off before dividing makes the digits run from 1 to 26, with no zero: 26 is "z",
        // 27 is "aa", and 28 gives 'b' and then 'a', reversed to "ab".
        for (std::uint64_t v = number; v > 0; v = (v - 1) / 26)  // bijective base 26
            letters[d++] = char(base + (v - 1) % 26);
        while (d > 0)
            buffer[n++] = letters[--d];
        break;
    }
    case ListNumbering::LowerRoman:
    case ListNumbering::UpperRoman: {
        // Zero has no Roman form, and from 4000 on the letters could outgrow the buffer, so both
        // are written in decimal.
        if (number == 0 || number >= 4000) {
            decimal();
            break;
        }
        // The values have to descend, with pairs such as CM as entries of their own, for plain
        // repeated subtraction to work: 1994 takes M, CM, XC and IV.
        static constexpr std::pair<std::uint32_t, std::string_view> PAIRS[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},   {1, "I"}};
        const bool lower = kind == ListNumbering::LowerRoman;
        for (auto [value, letters] : PAIRS)
            for (; number >= value; number -= value)
                for (char c : letters)
                    buffer[n++] = lower ? char(c - 'A' + 'a') : c;
        break;
    }
    default:
        decimal();
        break;
    }
    buffer[n++] = '.';
    return std::string_view(buffer.data(), n);
}

}  // namespace morv
