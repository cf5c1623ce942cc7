// For window tests under X: whether a screenshot of the drawing area shows the document on a
// paper colour where nothing else is drawn.
#pragma once

#include <cstddef>

#include "testing/x_session.hpp"
#include "view/theme.hpp"

namespace morv::testing {

// Pixels of a shot's margins below the top bar that are not `paper`: the columns left of the
// text column and the band above the first block (the scroll bar's strip at the right
// excepted). A shot of the wrong size counts one more.
inline std::size_t off_paper(const Shot& shot, Color paper) {
    if (shot.rgb.size() != std::size_t(shot.width) * shot.height * 3)
        return 1;
    const int column = static_cast<int>(CanvasGeometry::responsive(float(shot.width), 0).content_x) - 2;
    std::size_t off = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool margin = y >= 40 && (x < column || (y < 60 && x < shot.width - 16));
            const auto* p = reinterpret_cast<const unsigned char*>(shot.rgb.data()) + (std::size_t(y) * shot.width + x) * 3;
            if (margin && (p[0] != paper.r || p[1] != paper.g || p[2] != paper.b))
                ++off;
        }
    return off;
}

}  // namespace morv::testing
