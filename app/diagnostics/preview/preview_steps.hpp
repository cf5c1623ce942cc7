// The steps the preview setups share: finding the window, the input-method reset, the size, the
// title, the built-in theme, the final settle and redraw, a click on a hit target of the drawn
// interface, a selection inside one field, and the drawer and Settings window openers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/preferences/preferences.hpp"
#include "app/shell/editor_app.hpp"
#include "app/ui/chrome/panels.hpp"
#include "app/ui/drawer/drawer.hpp"

namespace morv::diagnostics {

// The window just opened for a preview; a missing one is a broken invariant.
EditorWindow& preview_window(EditorApp& app, WindowId id);

// No input-method composition, no cached or pending candidate area, no dim fade.
void reset_preview_input(EditorWindow& window);
// Asks for an inner size in points and reconfigures the surface to the size the window has.
void size_preview_window(EditorApp& app, window::EventLoop& loop, EditorWindow& window, double width, double height);
// "Morv — {title}" on the window, and the tab named so for the top bar.
void title_preview_window(EditorWindow& window, std::string_view title);
// A built-in theme for the active tab's view.
void choose_preview_theme(EditorWindow& window, ThemeChoice theme);
// The last step: the active view settled, the scrollbar hover state updated, one redraw asked for.
void finish_preview(EditorWindow& window);

// Draws one frame so that the interface lays out its hit regions, then presses the centre of the
// last region whose target matches and runs the press's action; `error` when none matches.
Result<void> click_preview_target(EditorApp& app, window::EventLoop& loop, WindowId id,
                                  const std::function<bool(const ui::HitTarget&)>& wanted, std::string_view error,
                                  Instant now);
// The centre of the last region whose target matches, in points; none without one.
std::optional<std::pair<float, float>> find_preview_target(const EditorWindow& window,
                                                           const std::function<bool(const ui::HitTarget&)>& wanted);
// Selects bytes [from, to) of one field of the block at `position` (`to` none: to its end),
// keeping the caret visible; "preview selection field" when the block has no such rich-text field.
Result<void> select_in_field(EditorWindow& window, std::size_t position, const SubTarget& sub, std::size_t from,
                             std::optional<std::size_t> to, Instant now);

// The drawer open on a tab, its summary rebuilt and the active view settled.
void open_preview_drawer(EditorWindow& window, ui::DrawerTab tab);
// The Settings window opened over `preferences` (when closed) and shown on `page` from its top.
void open_preview_settings(EditorWindow& window, const Preferences& preferences, ui::SettingsPage page);

}  // namespace morv::diagnostics
