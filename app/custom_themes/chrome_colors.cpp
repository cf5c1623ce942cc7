// The built-in interface colours, one table for every theme, and access by slot number.
#include "app/custom_themes/chrome_colors.hpp"

namespace morv::ui {
namespace {

// Keeps one constant colour set per built-in theme, picks a set by theme and flattens a set into
// an array read by slot number. The sets are filled by position, so each value must stand in the
// order of the ChromeColors members; two swapped values still compile. The shadows go through
// shade, which puts an alpha on an opaque rgb value: 20 of 255 is about 8 per cent.
constexpr Color shade(std::uint32_t rgb, std::uint8_t alpha) {
    Color c = Color::rgb(rgb);
    c.a = alpha;
    return c;
}

constexpr ChromeColors PAPER_LIGHT{
    Color::rgb(0xffffff), Color::rgb(0x1c1c1a), Color::rgb(0x1a5fb4), Color::rgb(0x656761),
    Color::rgb(0x777a72), Color::rgb(0xe7e6e1), Color::rgb(0xddded8), Color::rgb(0xf4f4f0),
    Color::rgb(0xefefea), Color::rgb(0xeaf1fa), Color::rgb(0xffffff), Color::rgb(0xfaf9f6),
    Color::rgb(0xefeee9), Color::rgb(0xa24435), shade(0x20231c, 20), shade(0x282a22, 36),
    shade(0x171a20, 46), Color::rgb(0x34715a),
};

constexpr ChromeColors WARM_SEPIA{
    Color::rgb(0xf8f4ea), Color::rgb(0x2b241c), Color::rgb(0x9a4d1e), Color::rgb(0x706151),
    Color::rgb(0x7c6c5a), Color::rgb(0xe7ddcc), Color::rgb(0xddd0bc), Color::rgb(0xf1eadd),
    Color::rgb(0xebe2d3), Color::rgb(0xf1e2d3), Color::rgb(0xfbf7ee), Color::rgb(0xf1ebdd),
    Color::rgb(0xeae2d0), Color::rgb(0xa04736), shade(0x3a2416, 20), shade(0x4c3422, 42),
    shade(0x2b1c10, 48), Color::rgb(0x567257),
};

// The shadows are pure black and much denser than in the light sets: the soft one has alpha 85,
// about a third, against 20 there.
constexpr ChromeColors QUIET_DARK{
    Color::rgb(0x161615), Color::rgb(0xe8e6e0), Color::rgb(0x6ea8fe), Color::rgb(0xaba9a1),
    Color::rgb(0x96958e), Color::rgb(0x30302c), Color::rgb(0x41413b), Color::rgb(0x222220),
    Color::rgb(0x2b2b28), Color::rgb(0x232f40), Color::rgb(0x222220), Color::rgb(0x1d1d1b),
    Color::rgb(0x0f0f0e), Color::rgb(0xee9487), shade(0x000000, 85), shade(0x000000, 119),
    shade(0x000000, 119), Color::rgb(0x8db4a0),
};

}  // namespace

// Repeats the member order of ChromeColors, so slot 0 is chrome_bg and slot 17 is positive; moving
// an entry shifts the meaning of the slot numbers.
std::array<Color, CHROME_COLOR_COUNT> chrome_color_slots(const ChromeColors& c) {
    return {c.chrome_bg, c.ink,    c.accent,      c.muted,      c.faint,       c.hairline,
            c.border,    c.subtle_fill, c.hover_fill, c.accent_tint, c.raised, c.well,
            c.matte,     c.danger, c.shadow_soft, c.shadow,     c.shadow_deep, c.positive};
}

ChromeColors builtin_chrome_colors(Theme theme) {
    switch (theme) {
    case Theme::PaperLight:
        return PAPER_LIGHT;
    case Theme::WarmSepia:
        return WARM_SEPIA;
    case Theme::QuietDark:
        break;
    }
    // Reached by QuietDark and by a value outside the enumerators.
    return QUIET_DARK;
}

}  // namespace morv::ui
