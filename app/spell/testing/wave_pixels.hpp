// Test support: how many pixels of an RGB screenshot show the light palette's spelling colour,
// or a mix of it and the paper holding at least a third of it (the thin wave is smoothed, so
// few pixels reach the colour whole).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "view/theme.hpp"

namespace morv::testing {

inline std::size_t spelling_colour_pixels(std::string_view rgb) {
    const Palette palette = effective_palette(Theme::PaperLight, std::nullopt);
    const Color c = palette.spell_error, paper = palette.paper;
    const int d[3] = {c.r - paper.r, c.g - paper.g, c.b - paper.b};
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(d[i]) > std::abs(d[k]))
            k = i;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const auto px = reinterpret_cast<const unsigned char*>(rgb.data() + i);
        const int p[3] = {px[0] - paper.r, px[1] - paper.g, px[2] - paper.b};
        const float a = static_cast<float>(p[k]) / static_cast<float>(d[k]);
        bool mix = a >= 0.33f;
        for (int j = 0; j < 3 && mix; ++j)
            mix = std::abs(p[j] - a * static_cast<float>(d[j])) <= 12;
        n += mix;
    }
    return n;
}

}  // namespace morv::testing
