// The custom theme and the built-in themes in a window's tabs: installing a theme's palette,
// markers and font in every tab, going back to a built-in theme, and following the theme file
// when it changes on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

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

// A tab joining the window (new, opened or moved in) takes the preferences' settings and the
// custom theme when the window shows it, as the window's other tabs have them.
void apply_window_view_settings(const EditorApp& app, const EditorWindow& window, EditorTab& tab);
// A new window's interface and tabs: the desktop's appearance, then the custom theme when one is
// loaded, else the built-in theme of the preferences.
void apply_new_window_theme(const EditorApp& app, EditorWindow& window);

// The desktop switched between light and dark: the tabs of windows on the System theme follow
// (a view raises its palette revision only when its colours change); windows on another theme
// or on a custom one keep theirs. Without preferences nothing changes.
void follow_system_appearance(EditorApp& app, bool dark);

// Takes a window apart before its tabs move elsewhere: drags, clicks and the composition end,
// the popovers close, the active tab takes the interface state along and stops scrolling, and
// the window leaves the application (its OS window closed). Empty for an unknown window.
std::vector<EditorTab> take_window_tabs(EditorApp& app, WindowId id, Instant now);

// The custom theme the preferences name, read from the themes folder at start-up; one that
// cannot be read is left out without a message.
void load_startup_custom_theme(EditorApp& app, const std::optional<std::filesystem::path>& folder);

// Every window's interface takes the preferences' values; a window whose settings window is
// open is redrawn.
void sync_settings_all_windows(EditorApp& app);

inline constexpr std::string_view CUSTOM_THEME_REMOVED = "Custom theme was removed; switched to a built-in theme.";

}  // namespace morv
