// Setting changes and custom-theme requests, after the event that queued them.
#include "app/shell/actions/settings.hpp"

#include <fmt/format.h>

#include "app/custom_themes/theme_template.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/workers/remote_images.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/ui/settings/settings.hpp"
#include "base/utf8.hpp"

namespace morv {

namespace {

using SettingKind = ui::SettingChange::Kind;

std::FILE* err_of(const EditorApp& app) { return app.env ? app.env->err : stderr; }

// What the changes of one event touched beyond the preferences themselves.
struct Touched {
    bool any = false;
    bool theme = false;
    bool input_rules_off = false;
    bool spellcheck = false;
    bool remote_images = false;
    bool pill_style = false;
};

// The custom assets folder from the folder panel: none when cancelled or refused (the reason
// shown in the window), the preferences unchanged.
bool choose_custom_assets_folder(EditorApp& app, EditorWindow& window, Instant now) {
    if (!window.dialogs)
        return false;
    // It opens where the images would go now: the folder chosen before, else the document's.
    std::optional<std::filesystem::path> start = app.preferences->custom_asset_folder;
    if (!start && window.active().path())
        start = window.active().path()->parent_path();
    auto chosen = window.dialogs->pick_assets_folder(start);
    if (!chosen)
        return false;
    Preferences next = *app.preferences;
    auto set = set_custom_asset_folder(next, *chosen);
    if (!set) {
        show_status_message(err_of(app), window, set.error().text, now);
        return false;
    }
    (void)apply_preference_change(next, PreferenceChange::AssetFolder{AssetFolderMode::Custom});
    const bool changed = !(next == *app.preferences);
    *app.preferences = std::move(next);
    return changed;
}

// The window after the changes: presentation, interface copies, the tab strip, images that
// resolve elsewhere now.
void update_window(EditorApp& app, EditorWindow& window, const Touched& touched) {
    const Preferences& preferences = *app.preferences;
    const std::optional<std::filesystem::path> folder_before = window.custom_asset_folder;
    if (touched.theme)
        apply_builtin_theme(window, preferences.theme, preferences);
    else
        apply_presentation_preferences(window, preferences, app.custom_theme ? &app.custom_theme->theme : nullptr);
    if (touched.input_rules_off)
        for (EditorTab& tab : window.tabs)
            tab.engine().clear_input_rules();
    if (window.chrome) {
        ui::Chrome& chrome = *window.chrome;
        chrome.set_pill_flag(preferences.selection_pill);
        chrome.set_pill_expanded(preferences.selection_pill_style == SelectionPillStyle::Expanded);
        if (touched.pill_style)
            chrome.close_pill_menu();
        if (!(chrome.topbar_buttons == preferences.topbar)) {
            chrome.topbar_buttons = preferences.topbar;
            chrome.bump();
        }
    }
    window.set_always_show_tabs(preferences.window_behavior == WindowBehavior::TabsInOneWindow);
    if (window.chrome) {
        const bool shown = window.tab_strip_shown();
        std::vector<ui::TabItem> items;
        if (shown)
            for (const auto& item : tab_items(window.tabs.all(), window.tabs.active_index()))
                items.push_back(ui::TabItem{item.name, item.dirty, item.active});
        window.chrome->set_tabs(shown, std::move(items));
    }
    if (window.custom_asset_folder != folder_before) {
        // Images of untitled documents resolve against another folder now.
        for (EditorTab& tab : window.tabs) {
            tab.renew_document_generation();
            tab.image_requests.clear();
            tab.view().clear_images(tab.engine().document());
        }
    }
    EditorTab& active = window.active();
    active.view().settle(active.engine().document());
    update_scrollbar_hover(window);
    request_window_redraw(window);
}

ui::ThemeList theme_rows(const std::optional<std::filesystem::path>& folder) {
    auto rows = std::make_shared<std::vector<ThemeFile>>();
    if (folder)
        for (LoadedTheme& loaded : list_custom_themes(*folder))
            rows->push_back(std::move(loaded.theme));
    return rows;
}

// The window's rows of custom themes, in the drawer and the settings window, from the folder.
void refresh_custom_theme_rows(EditorWindow& window, const std::optional<std::filesystem::path>& folder) {
    if (!window.chrome)
        return;
    ui::ThemeList rows = theme_rows(folder);
    window.chrome->set_custom_themes(rows);
    window.chrome->set_settings_custom_themes(rows);
    request_window_redraw(window);
}

void use_custom_theme(EditorApp& app, EditorWindow& window, const std::string& id, Instant now) {
    const auto folder = usable_themes_dir(app);
    // The id names a file of the folder: anything but a plain stem (or a starter id) is refused
    // before a path is formed from it.
    std::optional<LoadedTheme> loaded;
    if (is_valid_theme_id(id))
        if (auto theme = load_theme(folder, id))
            loaded = std::move(*theme);
    if (!loaded || !app.preferences) {
        refresh_custom_theme_rows(window, folder);
        show_status_message(err_of(app), window, std::string(THEME_LOAD_FAILED), now);
        return;
    }
    app.preferences->custom_theme = id;
    app.preferences->theme_font_override = false;
    if (uses_support_folder(app))
        save_preferences(*app.preferences);
    app.custom_theme = std::move(*loaded);
    for (auto& [_, shown] : app.windows) {
        apply_palette(shown, app.custom_theme->theme, *app.preferences);
        request_window_redraw(shown);
    }
    sync_settings_all_windows(app);
}

void export_theme_template(EditorApp& app, EditorWindow& window, Instant now) {
    const auto folder = usable_themes_dir(app);
    if (!folder || !app.preferences) {
        show_status_message(err_of(app), window, std::string(THEME_EXPORT_FAILED), now);
        return;
    }
    const EditorView& view = window.active().view();
    const ThemeFile* custom = app.custom_theme && window.custom_theme_shown() ? &app.custom_theme->theme : nullptr;
    const ThemeFile source = custom ? *custom : builtin_theme_spec(view.theme());
    // The font goes into the file only when the user chose it over the theme's.
    std::optional<FontChoice> font;
    if (!custom || app.preferences->theme_font_override)
        font = view.font();
    auto written = write_theme_template(*folder, source, view.list_markers(), font);
    if (!written) {
        fmt::print(err_of(app), "morv: {}\n", written.error().text);
        show_status_message(err_of(app), window, std::string(THEME_EXPORT_FAILED), now);
        return;
    }
    refresh_custom_theme_rows(window, folder);
    show_status_message(err_of(app), window,
                        fmt::format("Exported theme: {}", utf8::repair(written->filename().native())), now);
}

}  // namespace

std::optional<PreferenceChange> preference_change(const ui::SettingChange& c) { return ui::preference_change_of(c); }

void toggle_settings_window(EditorApp& app, EditorWindow& window) {
    if (!window.chrome)
        return;
    const Preferences preferences = app.preferences ? *app.preferences : Preferences{};
    if (ui::toggle_settings(*window.chrome, preferences)) {
        window.chrome->set_settings_custom_themes(theme_rows(usable_themes_dir(app)));
        sync_settings_cache_status(app, window);
    }
    request_window_redraw(window);
}

void sync_settings_cache_status(const EditorApp& app, EditorWindow& window) {
    if (!window.chrome || !window.chrome->settings)
        return;
    std::optional<std::string> text = window.cache_message();
    if (!text && app.remote_cache_status()) {
        CacheStatusText status;
        format_cache_status(status, app.remote_cache_status()->first, app.remote_cache_status()->second);
        text = status.text;
    }
    ui::set_settings_cache_status(*window.chrome, std::move(text));
}

std::optional<std::filesystem::path> usable_themes_dir(const EditorApp& app) {
    return uses_support_folder(app) ? themes_dir() : std::nullopt;
}

void apply_setting_changes(EditorApp& app, WindowId id, const std::vector<ui::SettingChange>& changes,
                           bool assets_folder_request, Instant now) {
    EditorWindow* window = app.find(id);
    if (!app.preferences || !window)
        return;
    Preferences& preferences = *app.preferences;
    const bool remote_before = preferences.remote_images;
    const bool spellcheck_before = preferences.spellcheck;
    const bool hot_exit_before = preferences.hot_exit;
    Touched touched;
    for (const ui::SettingChange& setting : changes) {
        auto change = preference_change(setting);
        if (!change)
            continue;
        if (const auto* folder = std::get_if<PreferenceChange::AssetFolder>(&change->value);
            folder && folder->value == AssetFolderMode::Custom && !preferences.custom_asset_folder) {
            // Custom needs a folder first: the panel chooses it, and a cancel drops the change.
            touched.any |= choose_custom_assets_folder(app, *window, now);
            continue;
        }
        if (!apply_preference_change(preferences, *change))
            continue;
        touched.any = true;
        const auto& value = change->value;
        touched.theme |= std::holds_alternative<PreferenceChange::Theme>(value);
        touched.pill_style |= std::holds_alternative<PreferenceChange::SelectionPillStyle>(value);
        if (const auto* toggle = std::get_if<PreferenceChange::Toggle>(&value))
            touched.input_rules_off |= toggle->flag == PreferenceFlag::InputRules && !toggle->on;
    }
    if (assets_folder_request)
        touched.any |= choose_custom_assets_folder(app, *window, now);
    if (!touched.any) {
        // The settings window showed the change already: back to what holds.
        sync_settings_all_windows(app);
        return;
    }
    // Saved once for the whole gesture; a failed save is reported by it and the values stay
    // applied for this run.
    if (uses_support_folder(app))
        save_preferences(preferences);
    // A built-in theme replaces the custom one everywhere.
    if (touched.theme)
        app.custom_theme.reset();
    app.settings->auto_close_pairs = preferences.auto_close_pairs;
    app.settings->input_rules = preferences.input_rules;
    app.settings->spellcheck = preferences.spellcheck;
    app.settings->copy_as_markdown_default = preferences.copy_as_markdown_default;
    for (auto& [_, shown] : app.windows)
        update_window(app, shown, touched);
    if (preferences.spellcheck != spellcheck_before)
        set_spellcheck_everywhere(app, preferences.spellcheck);
    // The settings window's switch does what the Hot Exit command does.
    if (preferences.hot_exit != hot_exit_before)
        hot_exit_switched(app, hot_exit_before, now);
    if (preferences.remote_images != remote_before) {
        // Automatic fetching stops at once; what was in flight goes back to not loaded.
        if (!preferences.remote_images)
            reset_all_remote_images(app);
        else
            for (auto& [_, shown] : app.windows)
                request_window_redraw(shown);
    }
    sync_settings_all_windows(app);
}

void apply_theme_request(EditorApp& app, WindowId id, const ShellAction::Themes& request, Instant now) {
    EditorWindow* window = app.find(id);
    if (!window)
        return;
    using Kind = ShellAction::Themes::Kind;
    switch (request.kind) {
    case Kind::Reload:
        reload_custom_theme(app, id, now);
        if ((window = app.find(id)))
            refresh_custom_theme_rows(*window, usable_themes_dir(app));
        return;
    case Kind::RefreshList:
        reload_custom_theme(app, id, now);
        if ((window = app.find(id)))
            refresh_custom_theme_rows(*window, usable_themes_dir(app));
        return;
    case Kind::Use: use_custom_theme(app, *window, request.id, now); return;
    case Kind::OpenFolder: {
        const auto folder = usable_themes_dir(app);
        if (!folder || !open_themes_folder(*folder))
            show_status_message(err_of(app), *window, std::string(THEMES_FOLDER_FAILED), now);
        return;
    }
    case Kind::ExportTemplate: export_theme_template(app, *window, now); return;
    }
}

}  // namespace morv
