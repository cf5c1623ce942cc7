// The interface state of a window that belongs to no document: the command palette. The
// window's Chrome keeps it across tab switches, beside the active tab's DocumentPanels.
#pragma once

#include <optional>

#include "app/ui/panels/palette/palette.hpp"

namespace morv::ui {

struct WindowPanels {
    std::optional<CommandPalette> command_palette;
};

}  // namespace morv::ui
