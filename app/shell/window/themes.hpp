// The custom theme and the built-in themes in a window's tabs: installing a theme's palette,
// markers and font in every tab, going back to a built-in theme, and following the theme file
// when it changes on disk.
#pragma once

#include "app/custom_themes/theme_file.hpp"
#include "app/preferences/preferences.hpp"
#include "app/shell/editor_app.hpp"

namespace morv {

// The custom theme for every tab of the window: its base theme and palette, the markers and the
// font in effect, and the interface's colours.
void apply_palette(EditorWindow& window, const ThemeFile& theme, const Preferences& preferences);
// A built-in theme choice for every tab of the window; the custom palette goes.
void apply_builtin_theme(EditorWindow& window, ThemeChoice choice, const Preferences& preferences);
// The list markers alone, for every tab of the window.
void apply_list_markers(EditorWindow& window, const Preferences& preferences, const ThemeFile* custom);
// The custom theme's file looked at again (a window gained focus, or the user asked): a changed
// file is applied in every window that shows it; a removed one is dropped from the preferences
// and those windows go back to their built-in theme, which window `id` tells in its status.
void reload_custom_theme(EditorApp& app, WindowId id, Instant now);

// Every window's interface takes the preferences' values; a window whose settings window is
// open is redrawn.
void sync_settings_all_windows(EditorApp& app);

inline constexpr std::string_view CUSTOM_THEME_REMOVED = "Custom theme was removed; switched to a built-in theme.";

}  // namespace morv
