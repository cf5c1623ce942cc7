// What the Format tab's own controls ask of the editor: a block style, a code language, a
// chart type or a callout kind for the caret block, or its code copied.
#pragma once

#include <optional>
#include <vector>

#include "app/ui/drawer/drawer.hpp"

namespace morv::ui {

// The actions for one of the tab's edits: none when the action is not one of them; empty when
// it changes nothing (a plain-text document, a stale row or language, a block of another kind,
// a style the block already has).
std::optional<std::vector<UiAction>> format_actions(const DrawerAction& action, const Document& document,
                                                    const EditorSnapshot& snapshot);

}  // namespace morv::ui
