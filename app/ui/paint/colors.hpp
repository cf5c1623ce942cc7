// The interface's eighteen colours, in slot order; the chrome fills them from the theme.
#pragma once

#include <algorithm>
#include <cmath>

#include "view/theme.hpp"

namespace morv::ui {

struct ChromeColors {
    Color chrome_bg, ink, accent, muted, faint, hairline, border, subtle_fill, hover_fill, accent_tint,
        raised, well, matte, danger, shadow_soft, shadow, shadow_deep, positive;
    friend bool operator==(const ChromeColors&, const ChromeColors&) = default;
};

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
