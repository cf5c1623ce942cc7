// The interface's eighteen colours, in slot order; the chrome fills them from the theme.
#pragma once

#include "view/theme.hpp"

namespace morv::ui {

struct ChromeColors {
    Color chrome_bg, ink, accent, muted, faint, hairline, border, subtle_fill, hover_fill, accent_tint,
        raised, well, matte, danger, shadow_soft, shadow, shadow_deep, positive;
    friend bool operator==(const ChromeColors&, const ChromeColors&) = default;
};

inline constexpr bool visible(Color c) { return c.a != 0; }

}  // namespace morv::ui
