// m20 and m22: one window of several named tabs, opened by the preview itself.
#include <memory>
#include <vector>

#include "app/custom_themes/theme_folder.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/diagnostics/preview/preview_fixtures.hpp"
#include "app/diagnostics/preview/preview_scenes.hpp"
#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/settings/settings.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

namespace {

// Opens the m20 and m22 windows itself, where other previews are set up on a window already open.
// Both openers take one path: build_tabs makes parsed tabs outside a window, open_tab_window moves
// them into a new native window, the scene's theme, drawer or Settings state is laid over it, and
// finish_tab_window brings the strip and title into line before the redraw. An error at a step
// returns at once and skips the finish. The enumerators are the numbers the scene-name parser
// gives, so their order must follow its name lists.
enum M20 : std::uint8_t { Light5, Dark5, Narrow640, SingleTab, GeneralSettings };
// Numbered in the order of the m22 scene names: the third name gives 2, which is StarterSynced.
enum M22 : std::uint8_t { ThemeDropdown, GlobalSettings, StarterSynced, DockInsertion };

// The first `count` tab documents as tabs, none yet in a window; the second one with a typed
// space when `dirty_second`.
Result<std::vector<EditorTab>> build_tabs(EditorApp& app, std::size_t count, bool dirty_second) {
    std::vector<EditorTab> tabs;
    for (std::size_t i = 0; i < count; ++i) {
        const preview::NamedDocument& named = preview::TAB_DOCUMENTS[i];
        EditorTab tab = EditorTab::create(parse_markdown(named.text), *app.settings);
        if (auto bound = bind_tab_session(app, tab); !bound)
            return std::unexpected(bound.error());
        // The text comes from the fixture and no file is read here; the path only gives the tab
        // its name.
        tab.bind_file(std::filesystem::path(std::string(named.name)), std::nullopt);
        // A real edit goes through the engine and its outcome to the view, so the tab becomes
        // dirty as it would from typing. With a count of 1 there is no index 1 and no tab is
        // touched.
        if (dirty_second && i == 1) {
            const DispatchOutcome typed = tab.engine().dispatch(EditCommand::InsertText{" "});
            tab.view().sync_dirty(tab.engine().document(), typed);
        }
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

// The window holding the tabs, the first one active, in front and sized.
Result<WindowId> open_tab_window(EditorApp& app, window::EventLoop& loop, std::vector<EditorTab> tabs, double width,
                                 double height) {
    // Made at its size, as the single-window previews are.
    const WindowFrame frame{0, 0, std::uint32_t(width), std::uint32_t(height)};
    auto native = create_native_window(app, loop, frame, std::nullopt, std::nullopt);
    if (!native)
        return std::unexpected(native.error());
    // The tabs are moved into the window here, so the caller's vector holds none of them
    // afterwards; index 0 makes the first tab active.
    const WindowId id = create_editor_window(app, loop, std::move(*native), std::move(tabs), 0, std::nullopt);
    EditorWindow& window = preview_window(app, id);
    window.window.focus();
    size_preview_window(app, loop, window, width, height);
    return id;
}

// A built-in theme in every tab, each view settled; the interface takes it with the active tab.
void theme_every_tab(EditorWindow& window, ThemeChoice theme) {
    apply_builtin_theme(window, theme, Preferences{});
    // finish_preview settles only the active view, so the background tabs have to be settled here
    // after their theme changed.
    for (std::size_t i = 0; i < window.tabs.size(); ++i)
        window.tabs[i].view().settle(window.tabs[i].engine().document());
    choose_preview_theme(window, theme);
}

// The tab strip, the title, the settled view and one redraw.
void finish_tab_window(EditorWindow& window, Instant now) {
    // The strip and title are synced first because finish_preview asks for the one redraw, which
    // should show both.
    sync_tab_strip(window);
    sync_window_title(window, now);
    finish_preview(window);
}

// The drawer on its Window tab.
void open_window_tab(EditorWindow& window) { open_preview_drawer(window, ui::DrawerTab::Window); }

// "harbor-dusk.toml" written into a fresh temporary folder, the folder's themes listed for the
// drawer and its theme list opened; the folder goes when this returns.
Result<void> open_theme_dropdown(EditorWindow& window) {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto written = write_text(folder->path() / "harbor-dusk.toml", preview::M22_HARBOR_DUSK_THEME); !written)
        return written;
    auto themes = std::make_shared<std::vector<ThemeFile>>();
    // The themes are moved into a shared list in memory, which is what lets the drawer keep them
    // after the temporary folder is gone.
    for (LoadedTheme& loaded : list_custom_themes(folder->path()))
        themes->push_back(std::move(loaded.theme));
    window.chrome->set_custom_themes(std::move(themes));
    ui::DrawerState& drawer = window.chrome->drawer;
    drawer.font_list_open = false;
    // The scroll goes back to the top only when the list changes from closed to open.
    if (!drawer.theme_list_open) {
        drawer.theme_list_open = true;
        drawer.theme_list_scroll = 0;
    }
    window.chrome->bump();
    return {};
}

}  // namespace

Result<void> open_preview_m20(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, Instant now) {
    static constexpr std::size_t counts[] = {5, 5, 6, 1, 1};
    // The clamp keeps a scene above 4 inside the table: 7 reads counts[4], one tab. Scenes 0 to 2
    // have a dirty second tab, scenes 3 and 4 a clean single one.
    auto tabs = build_tabs(app, counts[std::min<std::size_t>(scene, 4)], scene <= Narrow640);
    if (!tabs)
        return std::unexpected(tabs.error());
    auto id = open_tab_window(app, loop, std::move(*tabs), scene == Narrow640 ? 640 : 1040,
                              scene == Narrow640 ? 700 : 948);
    if (!id)
        return std::unexpected(id.error());
    EditorWindow& window = preview_window(app, *id);
    // With this off, a window of one tab shows no strip, which is the state the single-tab scene
    // is for.
    window.set_always_show_tabs(scene <= Narrow640);
    theme_every_tab(window, scene == Dark5 ? ThemeChoice::QuietDark : ThemeChoice::PaperLight);
    if (scene == Light5 || scene == Dark5)
        ui::toggle_drawer(window.chrome->drawer, window.active().engine().document());
    if (scene == GeneralSettings)
        open_preview_settings(window, Preferences{}, ui::SettingsPage::General);
    window.chrome->bump();
    finish_tab_window(window, now);
    return {};
}

Result<void> open_preview_m22(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, Instant now,
                              std::span<const ThemeFile> starters) {
    const ThemeFile* starter = nullptr;
    // The starter is looked up before any tab or window is made, so a missing theme fails without
    // leaving a window open.
    if (scene == StarterSynced) {
        auto found = find_preview_starter(starters);
        if (!found)
            return std::unexpected(found.error());
        starter = *found;
    }
    auto tabs = build_tabs(app, scene == DockInsertion ? 3 : 2, false);
    if (!tabs)
        return std::unexpected(tabs.error());
    auto id = open_tab_window(app, loop, std::move(*tabs), scene == StarterSynced ? 1320 : 1100,
                              scene == StarterSynced ? 900 : 860);
    if (!id)
        return std::unexpected(id.error());
    EditorWindow& window = preview_window(app, *id);
    window.set_always_show_tabs(true);
    ui::Chrome& chrome = *window.chrome;
    switch (scene) {
    case ThemeDropdown:
        choose_preview_theme(window, ThemeChoice::PaperLight);
        open_window_tab(window);
        if (auto ok = open_theme_dropdown(window); !ok)
            return ok;
        break;
    case GlobalSettings:
        choose_preview_theme(window, ThemeChoice::PaperLight);
        open_window_tab(window);
        execute_command(app, window, CommandKind::ToggleFocusMode, now);
        chrome.set_dimmed(true, now);
        break;
    case StarterSynced: {
        choose_preview_theme(window, ThemeChoice::WarmSepia);
        open_window_tab(window);
        ui::toggle_settings(chrome, Preferences{});
        chrome.set_settings_custom_themes(std::make_shared<const std::vector<ThemeFile>>(1, *starter));
        // The same preferences go to the Settings window and to apply_palette, so the theme named
        // there and the colours on the page agree.
        Preferences synced;
        synced.custom_theme = std::string(PREVIEW_STARTER_ID);
        chrome.sync_settings(synced);
        apply_palette(window, *starter, synced);
        break;
    }
    case DockInsertion:
        choose_preview_theme(window, ThemeChoice::PaperLight);
        // Tab 1 is marked only while the strip is shown, and the chrome is bumped only when the
        // mark changed.
        if (chrome.set_marked_tab(window.tab_strip_shown() ? std::optional<std::size_t>(1) : std::nullopt))
            chrome.bump();
        if (chrome.dragged_tab()) {
            chrome.set_dragged_tab(std::nullopt);
            chrome.bump();
        }
        break;
    // An unknown scene still gets its two-tab window, with no theme or drawer step.
    default:
        break;
    }
    finish_tab_window(window, now);
    return {};
}

}  // namespace morv::diagnostics
