// The chrome's side of its panels: what opening, keys and choices of a panel mean for the
// window's interface as a whole. Each panel keeps its own state and operations in its folder
// under app/ui/panels/; these hand it the active document's (or the window's) slot and the
// chrome's redraw, and do what only the chrome can: opening a panel closes the transient ones
// first, the palette closes the find bar, the block filter's Table item opens the Insert Table
// picker in its place, and a spelling menu never opens over a modal panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "app/ui/panels/table_picker/table_picker.hpp"

namespace morv::ui {

// ---- the find bar ----

// For the Find command: closes the transient panels, then opens and focuses the bar; a new
// seed searches and answers the current match's selection.
std::optional<Selection> open_find_bar(Chrome& chrome, const Document& document, const Selection& selection);
std::optional<Selection> step_find_match(Chrome& chrome, bool forward, const Document& document,
                                         const Selection& selection);
UiResponse toggle_find_case(Chrome& chrome, const Document& document, const Selection& selection);
void close_find_bar(Chrome& chrome);
UiResponse find_bar_handle_key(Chrome& chrome, const ChromeKey& key, const Document& document,
                                  const Selection& selection);
UiResponse after_find_edit(Chrome& chrome, const Document& document, const Selection& selection);

// ---- the command palette ----

// Closes the transient panels and the find bar and opens an empty palette.
void open_command_palette(Chrome& chrome, const CommandContext& context);
// Closes an open palette, else opens one.
void toggle_command_palette(Chrome& chrome, const CommandContext& context);
// A new recent list: kept by the chrome, and the rows of an open palette rebuilt.
void set_recent_labels(Chrome& chrome, RecentLabels labels);
UiResponse palette_handle_key(Chrome& chrome, const ChromeKey& key);
UiResponse after_palette_edit(Chrome& chrome);
UiResponse palette_press_row(Chrome& chrome, std::size_t row);

// ---- the block filter ----

// Closes the transient panels and opens the filter in the caret's block.
void open_block_filter(Chrome& chrome, const EditorSnapshot& snapshot);
// The Table item opens the Insert Table picker below the pill (or a fixed place without one).
UiResponse commit_block_filter(Chrome& chrome, std::optional<std::size_t> row);
UiResponse after_block_filter_edit(Chrome& chrome);
UiResponse block_filter_handle_key(Chrome& chrome, const ChromeKey& key);

// ---- the Insert Table picker ----

// Closes the transient panels and opens the picker at 3 × 3 below (or above) `anchor`.
void open_table_picker(Chrome& chrome, const Rect& anchor);
UiResponse table_picker_handle_key(Chrome& chrome, const ChromeKey& key);
UiResponse table_picker_choose(Chrome& chrome, std::uint8_t columns, std::uint8_t rows);
void table_picker_hover(Chrome& chrome, std::uint8_t columns, std::uint8_t rows);

// ---- the spelling menu ----

// Closes the menu and remembers the request; true when a menu was open.
bool await_spell_suggestions(Chrome& chrome, PendingSpellRequest request);
// Opens the menu for the pending request with this id when nothing modal is open and the tab,
// window and document it was asked for are still `current`'s; the request is taken out either
// way. True when the menu opened.
bool apply_spell_suggestions(Chrome& chrome, std::uint64_t id, const SpellTarget& current,
                             const std::vector<std::string>& suggestions, bool can_learn);
// Closes the transients and opens the menu with at most five suggestions, nothing highlighted.
void open_menu(Chrome& chrome, SpellTarget target, std::vector<std::string> suggestions, bool can_learn, Rect anchor);
UiResponse choose_menu_row(Chrome& chrome, std::uint8_t kind, std::size_t index);
// A key while the menu is open; a key that closes it and goes on to the document also takes the
// keyboard from the find field.
UiResponse spell_menu_handle_key(Chrome& chrome, const ChromeKey& key);

}  // namespace morv::ui
