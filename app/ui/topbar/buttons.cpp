// The square command buttons at the right of the bar: the drawer toggle rightmost, the optional
// ones leftward at a 36-point pitch after a 5-point separation.
#include <cmath>

#include "app/ui/icons/icons.hpp"
#include "app/ui/topbar/topbar.hpp"

namespace morv::ui {
namespace {

// Lays out the bar's command buttons from right to left, using a table rebuilt from the header
// state on each call. A hidden row takes up no slot, so the buttons after it close up. Each shown
// button picks its fill and icon colour from the pressed, active and hovered states, then
// registers a hit region with the target those states were compared against.
struct TopbarButton {
    CommandKind command;
    Icon icon;
    bool shown;
    bool active;
};

}  // namespace

void draw_topbar_buttons(Painter& p, const HeaderState& s, float window_width) {
    if (!std::isfinite(window_width))
        window_width = 0;
    const TopbarButtons& b = s.buttons;
    // Table order is screen order starting from the right. Theme and layout show their state by
    // swapping the icon and so leave `active` false.
    const TopbarButton rows[] = {
        {CommandKind::ToggleDrawer, Icon::PanelRight, true, s.drawer_open},
        {CommandKind::ToggleDarkMode, s.dark ? Icon::Sun : Icon::Moon, b.theme, false},
        {CommandKind::ToggleFocusMode, Icon::Focus, b.focus, s.focus_mode},
        {CommandKind::ToggleLayoutMode, s.classic_layout ? Icon::CopyDocument : Icon::Width, b.layout, false},
        {CommandKind::ToggleSpellcheck, Icon::Spelling, b.spellcheck, s.spellcheck},
        {CommandKind::CommandPalette, Icon::CommandPrompt, b.palette, false},
        {CommandKind::Find, Icon::Search, b.search, false},
    };
    int i = 0;
    for (const TopbarButton& row : rows) {
        if (!row.shown)
            continue;
        const float n = float(i);
        // In a 1000-point window the first three buttons start at 950, 909 and 873: the extra 5
        // points fall once, between the first and the second.
        const float x = window_width - 18 - 32 * (n + 1) - 4 * n - (i > 0 ? 5.0f : 0.0f);
        const Rect r{x, 4, 32, 32};
        const HitTarget target = HitTarget::run(row.command);
        const bool hovered = same_hit_target(p.hovered, target);
        // Needs the hover too, so a button held down loses its pressed look when the pointer
        // leaves it.
        const bool pressed = hovered && same_hit_target(p.pressed, target);
        if (pressed)
            push_fill(p, r, p.colors.border, 6);
        else if (row.active)
            push_fill(p, r, p.colors.accent_tint, 6);
        else if (hovered)
            push_fill(p, r, p.colors.hover_fill, 6);
        const Color icon = pressed ? p.colors.ink
                           : row.active ? p.colors.accent
                           : hovered    ? p.colors.ink
                                        : p.colors.muted;
        draw_icon(p, row.icon, r, icon, 18);
        push_region(p, r, target);
        ++i;
    }
}

}  // namespace morv::ui
