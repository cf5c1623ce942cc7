/*
 * Sizes the panels' buttons, turns them into flex leaves and paints them. The width rule feeds the
 * leaves, and the rectangle a caller passes for painting should leave room for the same 12 wide
 * chevron strip that the rule adds. Painting reads the painter's hovered and pressed targets and
 * pushes the button's own target back as a hit region.
 */
#include "app/ui/panels/panel_button.hpp"

#include <algorithm>

#include "app/ui/panels/panel_layout.hpp"

namespace morv::ui {

float panel_button_width(const PanelButton& b) {
    if (b.kind == 2)
        return 7;
    float w = 0;
    if (auto* label = std::get_if<std::shared_ptr<const UiLabel>>(&b.content)) {
        const float lw = *label ? (*label)->width() : 0;
        // A 30 wide label gives 46 without a minimum, 42 with a minimum of 24 and 50 with a
        // minimum of 50. A null label counts as 0 wide.
        w = b.min_width > 0 ? std::max(lw + 12, b.min_width) : lw + 16;
    } else {
        w = b.min_width;
    }
    return b.kind == 1 ? w + 12 : w;
}

std::vector<flex::NodeId> button_leaf_nodes(std::span<const PanelButton> buttons, flex::Tree& tree) {
    std::vector<flex::NodeId> out;
    out.reserve(buttons.size());
    for (const PanelButton& b : buttons)
        out.push_back(panel_leaf_node(tree, panel_button_width(b), b.min_width));
    return out;
}

void draw_panel_button(Painter& p, const PanelButton& b, const Rect& rect) {
    if (b.kind == 2) {
        push_divider(p, rect);
        return;
    }
    const bool hovered = b.enabled && same_hit_target(p.hovered, b.target);
    const bool pressed = b.enabled && same_hit_target(p.pressed, b.target);
    Color fill{0, 0, 0, 0};
    // Selection wins over pressed, and pressed over hovered; a disabled button can still show the
    // selected tint.
    if (b.selected)
        fill = p.colors.accent_tint;
    else if (pressed)
        fill = p.colors.subtle_fill;
    else if (hovered)
        fill = p.colors.hover_fill;
    push_fill(p, rect, fill, 6);

    Color ink = p.colors.ink;
    // Tested first, so a disabled destructive button is faint, not red.
    if (!b.enabled)
        ink = p.colors.faint;
    else if (b.style == 2)
        ink = p.colors.danger;
    else if (b.selected)
        ink = p.colors.accent;
    const float chevron = b.kind == 1 ? 12.0f : 0.0f;
    const Rect body{rect.x, rect.y, rect.width - chevron, rect.height};
    if (auto* label = std::get_if<std::shared_ptr<const UiLabel>>(&b.content))
        push_label_centered(p, *label, body, ink);
    else if (auto* icon = std::get_if<Icon>(&b.content))
        draw_icon(p, *icon, body, ink, 16);
    else
        draw_glyph(p, std::get<std::uint8_t>(b.content), body, ink, visible(fill) ? fill : p.colors.raised);
    // In a 60 wide button the body spans 0 to 48 and the chevron's box 44 to 56.
    if (chevron > 0)
        draw_icon(p, Icon::ChevronDown, {rect.x + rect.width - 16, rect.y, 12, rect.height}, ink, 10);
    if (b.enabled)
        push_region(p, rect, b.target);
}

}  // namespace morv::ui
