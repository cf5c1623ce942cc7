// The row cursor every section of a drawer tab is laid out with.
#pragma once

#include "app/ui/paint/painter.hpp"

namespace morv::ui {

inline constexpr float DRAWER_CONTENT_INSET = 15;

struct DrawerCursor {
    Painter& painter;
    float x = 0;
    float width = 0;
    float y = 0;  // top of the next row
    float visible_top = 0;
    float visible_bottom = 0;

    // A row of height `h` at the cursor's y reaches into the visible band.
    bool row_visible(float h) const { return y + h > visible_top && y < visible_bottom; }
    float content_left() const { return x + DRAWER_CONTENT_INSET; }
    float content_width() const { return width - 2 * DRAWER_CONTENT_INSET; }
    // Moves past a row, drawn or not.
    void advance(float h) { y += h; }
};

}  // namespace morv::ui
