// Preference changes and custom-theme requests a window queued, carried out by the window-action
// step: the preferences change in one place, are saved once per event, and every window and
// every tab follows them.
#pragma once

#include <optional>
#include <vector>

#include "app/preferences/preferences.hpp"
#include "app/shell/actions/shell_action.hpp"
#include "app/shell/editor_app.hpp"

namespace morv {

// The preference change a queued interface change makes; none for a value that names nothing.
std::optional<PreferenceChange> preference_change(const ui::SettingChange& change);

// The changes in the order queued, then the assets-folder request (the folder panel); saves the
// preferences once when anything changed and brings every window and tab up to date. Without
// preferences the changes are dropped.
void apply_setting_changes(EditorApp& app, WindowId id, const std::vector<ui::SettingChange>& changes,
                           bool assets_folder_request, Instant now);

// The settings window of a window (Settings…, Ctrl+,): opens it with the application's
// preferences, the themes folder's list and the cache status, or closes it.
void toggle_settings_window(EditorApp& app, EditorWindow& window);
// The settings window's cache row: the last clear's failure, else the cache's count and size.
void sync_settings_cache_status(const EditorApp& app, EditorWindow& window);

// A custom-theme request of the drawer or the settings window.
void apply_theme_request(EditorApp& app, WindowId id, const ShellAction::Themes& request, Instant now);

// The themes folder this run may use: none without a support folder of its own.
std::optional<std::filesystem::path> usable_themes_dir(const EditorApp& app);

inline constexpr std::string_view THEME_LOAD_FAILED = "Could not load that custom theme.";
inline constexpr std::string_view THEMES_FOLDER_FAILED = "Could not open the themes folder.";
inline constexpr std::string_view THEME_EXPORT_FAILED = "Could not export the theme template.";

}  // namespace morv
