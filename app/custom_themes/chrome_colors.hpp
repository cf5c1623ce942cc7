// The interface's eighteen colours, in slot order; the chrome fills them from the theme.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "view/theme.hpp"

namespace morv::ui {

struct ChromeColors {
    Color chrome_bg, ink, accent, muted, faint, hairline, border, subtle_fill, hover_fill, accent_tint,
        raised, well, matte, danger, shadow_soft, shadow, shadow_deep, positive;
    // Compared a few times a frame: as bytes, which is the same as channel by channel here.
    friend bool operator==(const ChromeColors& a, const ChromeColors& b) {
        return std::memcmp(&a, &b, sizeof(ChromeColors)) == 0;
    }
};
static_assert(std::has_unique_object_representations_v<ChromeColors>, "no padding between the colours");
inline constexpr std::size_t CHROME_COLOR_COUNT = 18;

// The colours in slot order, for code that reads the set by slot number.
std::array<Color, CHROME_COLOR_COUNT> chrome_color_slots(const ChromeColors& colors);

// The fixed interface colours of a built-in theme: opaque but for the three shadows.
ChromeColors builtin_chrome_colors(Theme theme);

inline constexpr bool visible(Color c) { return c.a != 0; }

// `a` mixed toward `b` by `t`: per channel a + (b - a) * t in 32-bit float, rounded half away
// from zero and kept within 0 to 255.
inline Color mix(Color a, Color b, float t) {
    auto channel = [t](std::uint8_t x, std::uint8_t y) {
        const float v = std::round(float(x) + (float(y) - float(x)) * t);
        return std::uint8_t(std::clamp(std::isnan(v) ? float(x) : v, 0.0f, 255.0f));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

}  // namespace morv::ui
