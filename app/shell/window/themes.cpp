/*
 * Applies themes and view settings to windows and their tabs, from the preferences and the one
 * custom theme the application holds. Each window carries a flag telling whether it shows that
 * custom theme; installing a palette sets it, going back to a built-in theme clears it, and the
 * reload, list marker and joining-tab code consult it. Most of the work is skipped when no
 * preferences are loaded. Taking a window apart for its tabs to move elsewhere is done here too.
 */
#include "app/shell/window/themes.hpp"

#include <fmt/format.h>

#include "app/shell/frame/idle.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/window/tabs.hpp"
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
    // A copy, so that a window can show `choice` while the caller's preferences keep the theme
    // they name.
    Preferences shown = preferences;
    shown.theme = choice;
    apply_presentation_preferences(window, shown);
}

void apply_list_markers(EditorWindow& window, const Preferences& preferences, const ThemeFile* custom) {
    // The custom theme has a say only where the window shows it; a window on a built-in theme gets
    // its markers from the preferences alone.
    const ListMarkers markers = effective_list_markers(preferences, window.custom_theme_shown() ? custom : nullptr);
    for (EditorTab& tab : window.tabs)
        if (!(tab.view().list_markers() == markers))
            tab.view().set_list_markers(markers);
    request_window_redraw(window);
}

void apply_window_view_settings(const EditorApp& app, const EditorWindow& window, EditorTab& tab) {
    if (!app.preferences)
        return;
    // Both conditions matter: a loaded theme is not used for a window on a built-in one, and the
    // flag alone is no proof that a theme is still loaded.
    const ThemeFile* custom = window.custom_theme_shown() && app.custom_theme ? &app.custom_theme->theme : nullptr;
    const bool dark = window.chrome ? window.chrome->system_dark() : window.window.dark_appearance();
    apply_view_settings(tab.view(), tab.engine().document(),
                        ViewSettings{.custom = custom,
                                     .preferences = *app.preferences,
                                     .spellcheck = app.settings->spellcheck,
                                     .dark = dark});
}

void apply_new_window_theme(const EditorApp& app, EditorWindow& window) {
    // Done ahead of the preferences check, so a window opened without preferences still follows
    // the desktop's light or dark appearance.
    if (window.chrome)
        window.chrome->apply_system_appearance(window.active().view(), window.window.dark_appearance());
    if (!app.preferences)
        return;
    if (app.custom_theme) {
        apply_palette(window, app.custom_theme->theme, *app.preferences);
        return;
    }
    window.set_custom_theme_shown(false);
    apply_presentation_preferences(window, *app.preferences);
}

void follow_system_appearance(EditorApp& app, bool dark) {
    if (!app.preferences)
        return;
    for (auto& [_, window] : app.windows) {
        if (!window.chrome)
            continue;
        // Copied before the loop, which may change the view's theme. Comparing the active tab
        // alone is enough for the redraw, since the other tabs are not on screen, though they are
        // updated as well.
        const Theme shown = window.active().view().theme();
        for (EditorTab& tab : window.tabs)
            window.chrome->apply_system_appearance(tab.view(), dark);
        if (window.active().view().theme() != shown)
            request_window_redraw(window);
    }
}

std::vector<EditorTab> take_window_tabs(EditorApp& app, WindowId id, Instant now) {
    EditorWindow* window = app.find(id);
    if (!window)
        return {};
    if (window->chrome)
        window->chrome->close_transients();
    // Leaving the active tab ends the drags, the clicks and the composition and parks the
    // interface state with it.
    std::vector<EditorTab> tabs = release_tabs(*window, now);
    for (EditorTab& tab : tabs)
        tab.scroll_animation.reset();
    // Copied out because closing comes after unregister_window, when `window` must no longer be
    // used.
    window::Window os_window = window->window;
    unregister_window(app, id);  // the surface goes before the X window it presents to
    os_window.close();
    clear_tab_drop_indicator_of(app, id);
    return tabs;
}

void load_startup_custom_theme(EditorApp& app, const std::optional<std::filesystem::path>& folder) {
    if (!app.preferences || !app.preferences->custom_theme)
        return;
    // One that cannot be read is left out quietly: the windows show the built-in theme, and the
    // name stays for a later run that can read it.
    if (auto loaded = load_theme(folder, *app.preferences->custom_theme))
        app.custom_theme = std::move(*loaded);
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
    // Three outcomes: false ends the call, true goes on to reapply the theme, and an error means
    // the file is gone or could not be checked. Only NotFound counts as gone.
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
            // Otherwise the removal holds for this run's preferences only and nothing is written
            // to disk.
            if (uses_support_folder(app))
                save_preferences(*app.preferences);
        }
    }
    if (!app.preferences)
        return;
    for (auto& [_, window] : app.windows) {
        // The flag outlives the reset of app.custom_theme above, so it still picks out the windows
        // that were showing the removed theme; apply_builtin_theme then clears it.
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
    // Reached only after a removal, the one case here that alters the preferences which open
    // settings windows display.
    sync_settings_all_windows(app);
    // The windows have already changed by now, so an unknown `id` costs only the message.
    if (EditorWindow* focused = app.find(id))
        show_status_message(err, *focused, std::string(CUSTOM_THEME_REMOVED), now);
}

}  // namespace morv
