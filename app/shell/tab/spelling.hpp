// The shell's side of spell checking: when a pass may run and for which tab, the checker
// documents of tabs that close or switch spelling off, switching spelling for a tab or for all,
// the service's status message in every window, the spelling popover under the pointer, the
// corrections, learned and ignored words of the spelling menu, and the checker's replies.
// Main thread only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/editor_app.hpp"

namespace morv {

// One scheduling step, run by the idle step: closes retired checker documents, runs the
// time-out, and builds and submits the next request of the active window's active tab when its
// pass is due. The deadline to sleep until, if any.
std::optional<Instant> schedule_spell_checks(EditorApp& app, Instant now);
// Whether a pass may start in the window now: focused, not occluded, shown, with a viewport, no
// redraw outstanding, no input-method composition and no pointer drag.
bool spell_check_allowed(const EditorWindow& window);
// What the pass of the window's active tab depends on.
SpellSnapshot spell_snapshot(const EditorWindow& window);
// Switches spell checking for the window's active tab; the old checker document is closed by
// the next scheduling step.
void set_tab_spellcheck(EditorWindow& window, bool on);
// Switches it for every tab of every window (tabs already on keep their results).
void set_spellcheck_everywhere(EditorApp& app, bool on);
// Gives every window's interface the service's status message.
void publish_spell_status(EditorApp& app);
// Removes the queued requests of one tab, the others keeping their order; all without a tab.
void cancel_spell_jobs(SpellService& service, std::optional<TabId> tab);
// The window's focus or visibility changed: its active tab's queued requests go and its pass
// starts over from the fields then visible.
void forget_spell_request(EditorApp& app, EditorWindow& window);
// Cancels a tab's queued requests and closes its checker documents (a tab that goes away).
void retire_tab_spelling(EditorApp& app, EditorTab& tab);
// Takes a window out of the application: its tabs' spelling ends, it leaves the window order,
// and the last window of the order becomes active when it was.
void unregister_window(EditorApp& app, WindowId id);
// The secondary-click action: the spelling menu for the word under the pointer, or its pending
// suggestions request; closes the menu when there is no word there.
void open_spelling_popover(EditorApp& app, WindowId id, Instant now);
// The text of each range, "?" for each when there is no text (or a range does not fit it).
std::vector<std::string> spelling_range_texts(std::span<const SpellRange> ranges,
                                              std::optional<std::string_view> text);
// Forgets what was checked so the next pass checks the visible text again; the tag, the debounce
// and the generation stay.
void reset_tab_spelling(TabSpellState& state, EditorView& view);
// The tab's document was replaced: its pass, cache and queue start over under a new generation,
// so no answer in flight is installed into the new document; the old checker document is closed
// by the next scheduling step.
void reset_tab_spell_state(EditorTab& tab);

// A correction chosen in the spelling menu: only for the tab, window, document revision and
// spelling generation the menu was opened for, and while the word is still there.
void correct_spelling(EditorWindow& window, const ui::SpellingCorrection& correction, Instant now);
// The window's learn or ignore request; every tab drops the word's misspellings.
void apply_spelling_request(EditorApp& app, EditorWindow& window, bool learn, const std::string& word);
// A reply of the checker: suggestions for a pending menu request, or a request's answer to
// install in the tab that asked.
void handle_spelling_reply(EditorApp& app, AppEvent::Spelling reply);

}  // namespace morv
