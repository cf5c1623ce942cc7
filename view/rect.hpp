// An axis-aligned rectangle in view points.
#pragma once

namespace morv {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace morv
