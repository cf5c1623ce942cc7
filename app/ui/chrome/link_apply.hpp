// Applying the link field: what the user typed becomes a link target (a bare host gets
// "https://", an address "mailto:") and passes the link gate before it reaches the document.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/ui_action.hpp"

namespace morv::ui {

// The target for a typed text (already trimmed, not empty): a text with a scheme (ASCII letters,
// digits, "+", "." or "-" before its first colon) and relative paths, fragments and queries
// ("/", ".", "#", "?") stay as they are; an "@" without "/" gives "mailto:…"; anything else
// "https://…".
std::string normalize_link_target(std::string_view text);

// The field's Apply (and Return): a blank field removes the link from the selection; otherwise
// the normalised target sets it, unless the gate refuses it, which keeps the field open and
// marks it invalid until the next edit. Without a field nothing happens.
UiResponse apply_link_field(Chrome& chrome);

}  // namespace morv::ui
