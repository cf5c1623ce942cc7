// The Insert Table picker's state: where it opened and the size it shows.
#pragma once

#include <cstdint>

#include "view/rect.hpp"

namespace morv::ui {

struct TablePopover {
    Rect anchor;
    std::uint8_t rows = 3;
    std::uint8_t columns = 3;
};

}  // namespace morv::ui
