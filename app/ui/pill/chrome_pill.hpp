// The selection pill inside the chrome: its drawing from the chrome's state in the overlay's
// pill slot, and what a press on it does (the mark buttons run their commands through the
// chrome's ordinary command targets; the rest comes here).
#pragma once

#include <optional>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/pill/pill.hpp"
#include "app/ui/ui_action.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::ui {

// Draws the pill the update placed, with the chrome's link field, open menu and pill style,
// and keeps its rectangle and the link field's text rectangle for pointer handling.
PillDrawn draw_chrome_pill(Chrome& chrome, Painter& p, const PillPlacement& placement, float usable_width,
                           float window_height, bool caret_phase);

// A press on one of the pill's own targets: a menu button opens its menu or closes it when it
// is the open one; a style button or menu row closes the menu and restyles the blocks; the link
// button opens or closes the link field; Apply hands the field to the shell; Remove closes the
// field and removes the link. None for a target that is not the pill's. A stale row or a
// plain-text document does nothing.
std::optional<UiResponse> press_pill(Chrome& chrome, const HitTarget& target, const EditorSnapshot& snapshot);

// The targets a press on which leaves an open style menu to press_pill: its three menu
// buttons and its rows. Any other press closes the menu first.
bool keeps_pill_menu(const HitTarget& target);

}  // namespace morv::ui
