// What of the drawn interface is open, in one place. The stack is read off the chrome's panels
// (it holds no state of its own, so it can never disagree with them), topmost first, and every
// question the shell and the chrome ask about open panels is a query on it:
//
//   - modal panels (the export dialog, the settings window, the source, math and table popovers,
//     the command palette) take every key and every press;
//   - fields (the link field, the block filter, a focused find field) take typed text;
//   - menus (the spelling menu, the pill's menu, the drawer's theme and font lists) close at
//     the next press elsewhere;
//   - the find bar stays open beside the document, focused or not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morv::ui {

class Chrome;

enum class Panel : std::uint8_t {
    ExportDialog,
    Settings,
    SourcePopover,
    MathPopover,
    TablePopover,
    Palette,
    LinkField,
    SpellMenu,
    BlockFilter,
    FindBar,
    PillMenu,
    DrawerList,
};

class ModalStack {
public:
    static ModalStack of(const Chrome& chrome);

    bool open(Panel panel) const;
    bool empty() const { return count_ == 0; }
    std::vector<Panel> panels() const { return {open_.begin(), open_.begin() + count_}; }  // topmost first

    // The panel that takes the next key, in a fixed precedence: the export dialog, the
    // edit-source and math popovers, the settings window, the palette, the Insert Table
    // popover, the link field, the spelling menu, the find field while it has the focus, the
    // block filter. None: the key goes to the document (after the interface's own keys).
    std::optional<Panel> key_owner() const;
    // The panel that takes the next key and whatever else is open besides the find bar and
    // the drawer's lists: a press on the title area does not start a window drag.
    bool blocks_window_drag() const;
    // A modal panel is open: it takes every key.
    bool modal() const;
    // A field holds the keyboard, or a modal panel or the spelling menu is open: a key that is
    // no command does not reach the document.
    bool holds_keys() const;
    // A panel other than the find bar is open (the link field counted only when asked).
    bool panel_open(bool with_link) const;
    // Anything a press elsewhere or Escape would close first, the find bar and the pill's menu
    // included.
    bool anything_for_escape() const;

private:
    // Asked for on every frame and key: kept in place, one slot per kind of panel.
    std::span<const Panel> open_panels() const { return {open_.data(), count_}; }
    std::array<Panel, 12> open_{};
    std::uint8_t count_ = 0;
    bool find_focused_ = false;
};

}  // namespace morv::ui
