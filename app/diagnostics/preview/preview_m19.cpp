// m19: the "Harbor survey" lists under the centred title, a long title cut in a narrow window,
// the Nord Frost theme file in the drawer and the Settings window, the list-marker presets and
// full screen.
#include <memory>
#include <vector>

#include "app/custom_themes/theme_folder.hpp"
#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/settings/settings.hpp"
#include "bench/fixture/stage_fixtures.hpp"

namespace morv::diagnostics {

namespace {

// Sets up the scenes of the title bar, the custom theme and the list markers. Each scene gets
// focus, a title and a built-in theme; the switch then adds its own change, and finish_preview
// settles the view and asks for a frame. Both custom theme scenes load their theme anew from a
// temporary file, so a failed write or load returns before that last step. The numbers follow the
// order of the names in parse_m19_scene.
enum M19 : std::uint8_t {
    CenteredLight, CenteredDark, Narrow, CustomNord, SettingsThemes, ListMarkerPresets, Fullscreen
};

inline constexpr std::string_view LONG_TITLE =
    "Harbor survey \u2014 field notes from the north channel and observation log.md";

// "nord-frost.toml" written into a fresh temporary folder and loaded from it; the folder goes
// when this returns, whatever happened.
Result<ThemeFile> load_nord_frost() {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto written = write_text(folder->path() / "nord-frost.toml", fixture::M19_NORD_THEME); !written)
        return std::unexpected(written.error());
    // The loader takes the folder and the bare name, so "nord-frost" has to match the file name
    // written above without its ".toml".
    auto loaded = load_theme(folder->path(), "nord-frost");
    if (!loaded)
        return fail(loaded.error().text);
    // The theme is moved out into the result, so it outlives the folder it was read from.
    return std::move(loaded->theme);
}

}  // namespace

Result<void> setup_preview_m19(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now) {
    (void)now;
    EditorWindow& window = preview_window(app, id);
    window.window.focus();
    title_preview_window(window, scene == Narrow ? LONG_TITLE : std::string_view("Harbor survey.md"));
    choose_preview_theme(window, scene == CenteredDark ? ThemeChoice::QuietDark : ThemeChoice::PaperLight);
    EditorTab& tab = window.active();
    const Preferences defaults;
    switch (scene) {
    case Narrow: {
        // The inner size is in physical pixels and size_preview_window wants logical ones: 1800 at
        // scale 2 gives 900, which it multiplies by 2 again, so only the width changes.
        const double height = window.window.inner_size().height / window.window.scale_factor();
        size_preview_window(app, loop, window, 560, height);
        break;
    }
    case CustomNord: {
        auto theme = load_nord_frost();
        if (!theme)
            return std::unexpected(theme.error());
        window.chrome->apply_custom_palette(tab.view(), *theme);
        window.set_custom_theme_shown(true);
        apply_list_markers(window, defaults, &*theme);
        // This is a toggle, so it opens the drawer only if the drawer was closed before.
        ui::toggle_drawer(window.chrome->drawer, tab.engine().document());
        window.chrome->bump();
        break;
    }
    case SettingsThemes: {
        auto theme = load_nord_frost();
        if (!theme)
            return std::unexpected(theme.error());
        open_preview_settings(window, defaults, ui::SettingsPage::Appearance);
        // The arguments are a count and a value: the list holds one copy of the theme and does not
        // depend on the local result.
        window.chrome->set_settings_custom_themes(std::make_shared<const std::vector<ThemeFile>>(1, *theme));
        break;
    }
    case ListMarkerPresets:
        tab.view().set_list_markers({BulletStyle::preset(BulletStyle::Kind::DiscCircleSquare), OrderedStyle::Academic});
        break;
    case Fullscreen:
        window.window.set_fullscreen(true);
        break;
    default:
        break;
    }
    finish_preview(window);
    return {};
}

}  // namespace morv::diagnostics
