// The interface's own commands over its fields: Ctrl+L opening the link field, and Cut inside
// an open popover's text area or the focused field.
#pragma once

#include <optional>
#include <string>

#include "app/ui/chrome/chrome.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::ui {

// Opens the link field on the caret's link (or empty), wholly selected; closes the palette, the
// block filter and the pill's menu and shows the pill again. Nothing in a plain-text document.
void open_link_field(Chrome& chrome, const EditorSnapshot& snapshot);

// What a Cut in the interface did: the text it took (none with nothing selected), the actions
// the field's change asks for, and whether the interface had a field to cut from at all.
struct FieldCut {
    std::optional<std::string> text;
    UiResponse response;
    bool handled = false;
};
// The edit-source popover's text area when it is open, else the math popover's, else the
// focused field. The document is never changed.
FieldCut cut_field_selection(Chrome& chrome, const Document& document, const Selection& selection);

}  // namespace morv::ui
