// The push button of the floating panels (the find bar and the table toolbar): a label, an
// icon or a glyph, with hover, pressed, selected, disabled and destructive looks. Buttons are
// sized by one rule shared by both panels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "app/ui/icons/icons.hpp"
#include "app/ui/paint/painter.hpp"
#include "platform/flex/flex.hpp"

namespace morv::ui {

inline constexpr LabelStyle PANEL_SMALL_STYLE{11, 525, 17};

struct PanelButton {
    // A shaped label, an icon or a glyph byte.
    std::variant<std::shared_ptr<const UiLabel>, Icon, std::uint8_t> content;
    HitTarget target;
    float min_width = 0;  // 0: none
    std::uint8_t style = 0;  // 0 normal, 2 destructive
    bool selected = false;
    bool enabled = true;
    std::uint8_t kind = 0;  // 0 button, 1 with a menu chevron, 2 separator
};

// A separator is 7 wide; an icon or glyph takes its minimum width; a label its width + 16, or
// max(width + 12, minimum width) when it has a minimum; a menu chevron adds 12.
float panel_button_width(const PanelButton& button);
// One fixed leaf per button, as high as its minimum width value.
std::vector<flex::NodeId> button_leaf_nodes(std::span<const PanelButton> buttons, flex::Tree& tree);

// Paints the button (or separator) in `rect` and, when enabled, pushes its hit region.
void draw_panel_button(Painter& p, const PanelButton& button, const Rect& rect);

}  // namespace morv::ui
