#include "app/shell/window/themes.hpp"

#include <fmt/format.h>

#include "app/shell/frame/idle.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

void apply_palette(EditorWindow& window, const ThemeFile& theme, const Preferences& preferences) {
    window.set_custom_theme_shown(true);
    apply_presentation_preferences(window, preferences, &theme);
    if (window.chrome)
        window.chrome->apply_custom_palette(window.active().view(), theme);
}

void apply_builtin_theme(EditorWindow& window, ThemeChoice choice, const Preferences& preferences) {
    window.set_custom_theme_shown(false);
    Preferences shown = preferences;
    shown.theme = choice;
    apply_presentation_preferences(window, shown);
}

void apply_list_markers(EditorWindow& window, const Preferences& preferences, const ThemeFile* custom) {
    const ListMarkers markers = effective_list_markers(preferences, window.custom_theme_shown() ? custom : nullptr);
    for (EditorTab& tab : window.tabs)
        if (!(tab.view().list_markers() == markers))
            tab.view().set_list_markers(markers);
    request_window_redraw(window);
}

void sync_settings_all_windows(EditorApp& app) {
    if (!app.preferences)
        return;
    for (auto& [_, window] : app.windows) {
        if (!window.chrome)
            continue;
        window.chrome->sync_settings(*app.preferences);
        if (window.chrome->settings)
            request_window_redraw(window);
    }
}

void reload_custom_theme(EditorApp& app, WindowId id, Instant now) {
    if (!app.custom_theme)
        return;
    auto changed = theme_file_changed(*app.custom_theme);
    if (changed && !*changed)
        return;
    std::FILE* err = app.env ? app.env->err : stderr;
    const bool removed = !changed;
    if (removed) {
        if (changed.error().kind != ThemeErrorKind::NotFound) {
            // Kept as it is: a passing read problem should not cost the user their theme.
            fmt::print(err, "morv: could not reload custom theme: {}\n", changed.error().text);
            return;
        }
        app.custom_theme.reset();
        if (app.preferences) {
            app.preferences->custom_theme.reset();
            app.preferences->theme_font_override = false;
            if (uses_support_folder(app))
                save_preferences(*app.preferences);
        }
    }
    if (!app.preferences)
        return;
    for (auto& [_, window] : app.windows) {
        if (!window.custom_theme_shown())
            continue;
        if (app.custom_theme)
            apply_palette(window, app.custom_theme->theme, *app.preferences);
        else
            apply_builtin_theme(window, app.preferences->theme, *app.preferences);
        request_window_redraw(window);
    }
    if (!removed)
        return;
    sync_settings_all_windows(app);
    if (EditorWindow* focused = app.find(id))
        show_status_message(err, *focused, std::string(CUSTOM_THEME_REMOVED), now);
}

}  // namespace morv
