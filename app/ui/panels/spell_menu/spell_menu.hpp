// The spelling menu's life in the interface: a request waiting for its suggestions, the menu
// opened at a word, and the actions of its rows. The shell decides when (its spelling
// coordination); these keep the interface's side consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/ui_action.hpp"

namespace morv::ui {

// Closes the menu (bump when it was open) and remembers the request; true when a menu was open.
bool await_spell_suggestions(Chrome& chrome, PendingSpellRequest request);
// Opens the menu for the pending request with this id when nothing modal is open and the tab,
// window and document it was asked for are still `current`'s; the request is taken out either
// way. True when the menu opened.
bool apply_spell_suggestions(Chrome& chrome, std::uint64_t id, const SpellTarget& current,
                             const std::vector<std::string>& suggestions, bool can_learn);
// Closes the transients and opens the menu with at most five suggestions, nothing highlighted.
void open_menu(Chrome& chrome, SpellTarget target, std::vector<std::string> suggestions, bool can_learn, Rect anchor);
// A row of the menu: 0 a suggestion (by index), 1 Ignore Word, 2 Add to Dictionary. The menu
// closes; a stale index or an unlearnable word gives no action.
UiResponse choose_menu_row(Chrome& chrome, std::uint8_t kind, std::size_t index);
// The correction a suggestion of the menu asks for, with the identities it was opened for.
SpellingCorrection spelling_correction(const SpellTarget& target, std::string guess);

}  // namespace morv::ui
