// The spelling menu's life in the interface: a request waiting for its suggestions, the menu
// opened at a word, and the actions of its rows. The shell decides when (its spelling
// coordination); these keep the interface's side consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/chrome_key.hpp"
#include "app/ui/paint/painter.hpp"
#include "app/ui/panels/redraw.hpp"
#include "app/ui/panels/spell_menu/spell_menu_state.hpp"
#include "app/ui/ui_action.hpp"

namespace morv::ui {

// Closes the menu (redraw when it was open) and remembers the request; true when a menu was
// open.
bool await_spell_suggestions(std::optional<SpellMenu>& menu, std::optional<PendingSpellRequest>& pending,
                             Redraw& redraw, PendingSpellRequest request);
// The suggestions of the request with this id arrived: the request is taken out, and the menu
// it asked for answered unless `blocked` or the tab, window and document it was asked for are
// no longer `current`'s. Another id leaves the pending request alone.
std::optional<SpellMenu> answer_spell_request(std::optional<PendingSpellRequest>& pending, std::uint64_t id,
                                              const SpellTarget& current, const std::vector<std::string>& suggestions,
                                              bool can_learn, bool blocked);
// A menu with at most five suggestions, nothing highlighted.
SpellMenu new_spell_menu(SpellTarget target, std::vector<std::string> suggestions, bool can_learn, Rect anchor);
// A row of the menu: 0 a suggestion (by index), 1 Ignore Word, 2 Add to Dictionary. The menu
// closes; a stale index or an unlearnable word gives no action.
UiResponse choose_menu_row(std::optional<SpellMenu>& slot, Redraw& redraw, std::uint8_t kind, std::size_t index);
// A key while the menu is open: Up and Down move the highlight with wrap-around, Return
// chooses the highlighted row, Escape closes; any other key closes the menu and is passed on.
UiResponse spell_menu_handle_key(std::optional<SpellMenu>& slot, Redraw& redraw, const ChromeKey& key);
// ---- painting ----

struct SpellingMenuLabels {
    std::vector<std::shared_ptr<const UiLabel>> suggestions;
    std::shared_ptr<const UiLabel> ignore;
    std::shared_ptr<const UiLabel> none;   // only without suggestions
    std::shared_ptr<const UiLabel> learn;  // only when the word can be learned
};
SpellingMenuLabels spelling_menu_labels(Painter& p, const SpellMenu& menu);
// The menu's box in a window: as wide as its widest row within 180-230 points, below the word
// or above it when it does not fit below, inside the window.
Rect spell_menu_box(Painter& p, const SpellMenu& menu, float width, float content_width, float height);
// Paints the menu in its box with a region per row.
void draw_spelling_menu(Painter& p, const SpellMenu& menu, const Rect& rect);

// The correction a suggestion of the menu asks for, with the identities it was opened for.
SpellingCorrection spelling_correction(const SpellTarget& target, std::string guess);

}  // namespace morv::ui
