// The interface state that belongs to one document rather than to its window: the find bar, the
// block filter, the link field, the source, math and table popovers, the spelling menu and its
// request, the selection pill's dismissal, the hover card, a text drag inside a popover, and
// where the drawer stood.
//
// The window's Chrome holds the active tab's panels; a tab that is not active keeps its own.
// When another tab becomes active the Chrome parks the outgoing tab's panels with it and takes
// the incoming tab's, so a find bar's matches, a dismissed pill or a half-typed link never
// follow the user into another document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/ui/drawer/drawer.hpp"
#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/panels/link_field/link_field.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/panels/spell_menu/spell_menu_state.hpp"
#include "app/ui/panels/table_picker/table_popover.hpp"
#include "core/selection/selection.hpp"
#include "view/rect.hpp"

namespace morv::ui {

// Where a document's drawer stood: open or closed, the tab it showed and that tab's scroll.
struct DrawerPlace {
    bool open = false;
    DrawerTab tab = DrawerTab::Format;
    float scroll = 0;
    friend bool operator==(const DrawerPlace&, const DrawerPlace&) = default;
};

// A drag the interface holds: the slider's thumb or a selection in a popover's text.
enum class TextDrag : std::uint8_t { Slider = 0, SourceText = 1, MathText = 2, None = 255 };

struct DocumentPanels {
    std::optional<FindBar> find_bar;
    std::optional<BlockFilter> block_filter;
    std::optional<LinkField> link_field;
    std::optional<SourcePopover> source_popover;
    std::optional<MathPopover> math_popover;
    std::optional<TablePopover> table_popover;
    std::optional<SpellMenu> menu;  // the spelling menu
    std::optional<PendingSpellRequest> pending_spell_request;
    std::optional<Selection> pill_dismissed_for;
    std::optional<std::pair<std::string, std::string>> hover_status;  // the hover card: title, detail
    std::optional<Rect> hover_anchor;  // the item the hover card points at, kept by the shell
    TextDrag text_drag = TextDrag::None;
    // Filled in while the panels are parked with a tab that is not active.
    DrawerPlace drawer;

    // Another document was loaded into a tab that is not active: everything that pointed into
    // the old one goes (a find bar's matches with it); the drawer stays open on its tab.
    void forget_document() {
        DocumentPanels fresh;
        fresh.drawer = DrawerPlace{drawer.open, drawer.tab, 0};
        *this = std::move(fresh);
    }
};

}  // namespace morv::ui
