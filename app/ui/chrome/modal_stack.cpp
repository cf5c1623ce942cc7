/*
 * Takes a snapshot of which panels are open and answers questions about keys, dragging and Escape
 * from it. The list is filled once from the chrome, topmost first, and the queries read only that
 * list and the find bar's focus flag. A panel opened or closed later shows up only in a newly
 * built stack.
 */
#include "app/ui/chrome/modal_stack.hpp"

#include <algorithm>

#include "app/ui/chrome/chrome.hpp"

namespace morv::ui {

ModalStack ModalStack::of(const Chrome& chrome) {
    ModalStack s;
    const DocumentPanels& p = chrome.panels();
    // Nothing here checks bounds, so open_ needs room for one entry per push call below.
    auto push = [&](bool is_open, Panel panel) {
        if (is_open)
            s.open_[s.count_++] = panel;
    };
    // Topmost first, in the order the chrome paints them from the top.
    push(chrome.export_dialog.has_value(), Panel::ExportDialog);
    push(p.source_popover.has_value(), Panel::SourcePopover);
    push(p.math_popover.has_value(), Panel::MathPopover);
    push(p.table_popover.has_value(), Panel::TablePopover);
    push(chrome.settings.has_value(), Panel::Settings);
    push(chrome.window_panels().command_palette.has_value(), Panel::Palette);
    push(p.menu.has_value(), Panel::SpellMenu);
    push(p.link_field.has_value(), Panel::LinkField);
    push(chrome.pill_menu().has_value(), Panel::PillMenu);
    push(p.block_filter.has_value(), Panel::BlockFilter);
    push(p.find_bar.has_value(), Panel::FindBar);
    push(chrome.drawer.font_list_open || chrome.drawer.theme_list_open, Panel::DrawerList);
    // The find bar can be open without holding the keyboard, so its focus is kept apart from the
    // list.
    s.find_focused_ = p.find_bar && p.find_bar->focused;
    return s;
}

bool ModalStack::open(Panel panel) const { return std::ranges::find(open_panels(), panel) != open_panels().end(); }

std::optional<Panel> ModalStack::key_owner() const {
    // Key precedence differs from paint order: with the settings and the Insert Table popover both
    // open, the popover is listed higher but Settings gets the keys.
    static constexpr Panel ORDER[] = {Panel::ExportDialog, Panel::SourcePopover, Panel::MathPopover,
                                      Panel::Settings,     Panel::Palette,       Panel::TablePopover,
                                      Panel::LinkField,    Panel::SpellMenu};
    for (Panel p : ORDER)
        if (open(p))
            return p;
    if (find_focused_)
        return Panel::FindBar;
    if (open(Panel::BlockFilter))
        return Panel::BlockFilter;
    return std::nullopt;
}

bool ModalStack::blocks_window_drag() const {
    for (Panel p : open_panels())
        if (p != Panel::FindBar && p != Panel::DrawerList)
            return true;
    return false;
}

bool ModalStack::modal() const {
    return open(Panel::ExportDialog) || open(Panel::Settings) || open(Panel::SourcePopover) ||
           open(Panel::MathPopover) || open(Panel::TablePopover) || open(Panel::Palette);
}

bool ModalStack::holds_keys() const {
    // True exactly when key_owner names a panel; a panel added to one must be added to the other.
    return modal() || open(Panel::LinkField) || open(Panel::BlockFilter) || find_focused_ || open(Panel::SpellMenu);
}

bool ModalStack::panel_open(bool with_link) const {
    return modal() || open(Panel::BlockFilter) || (with_link && open(Panel::LinkField));
}

bool ModalStack::anything_for_escape() const {
    // Adds what Escape can close without it owning keys: an unfocused find bar and the pill menu.
    // An open drawer list alone does not count.
    return holds_keys() || open(Panel::FindBar) || open(Panel::PillMenu);
}

}  // namespace morv::ui
