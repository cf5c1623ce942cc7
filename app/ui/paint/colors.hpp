// The interface's eighteen colours, in slot order; the chrome fills them from the theme.
#pragma once

#include <array>
#include <cstddef>

#include "view/theme.hpp"

namespace morv::ui {

struct ChromeColors {
    Color chrome_bg, ink, accent, muted, faint, hairline, border, subtle_fill, hover_fill, accent_tint,
        raised, well, matte, danger, shadow_soft, shadow, shadow_deep, positive;
    friend bool operator==(const ChromeColors&, const ChromeColors&) = default;
};
inline constexpr std::size_t CHROME_COLOR_COUNT = 18;

// The colours in slot order, for code that reads the set by slot number.
std::array<Color, CHROME_COLOR_COUNT> chrome_color_slots(const ChromeColors& colors);

// The fixed interface colours of a built-in theme: opaque but for the three shadows.
ChromeColors builtin_chrome_colors(Theme theme);

inline constexpr bool visible(Color c) { return c.a != 0; }

}  // namespace morv::ui
