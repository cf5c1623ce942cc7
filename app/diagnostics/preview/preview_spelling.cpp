// m14 and m23: documents with misspellings, spelling on in every window before they open; the
// drawer's statistics, the Settings window's end, and m23's themes.
#include <algorithm>

#include <fmt/format.h>

#include "app/diagnostics/preview/preview_scenes.hpp"
#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"

namespace morv::diagnostics {

namespace {

// Prepares the windows of the two spelling stages, one with the drawer or Settings open, the other
// with a plain, dark or starter theme. Both setups change the window in place through the shared
// steps and end in a settled view with a redraw requested. The starter scene goes on after that
// point, since its palette is laid over the finished window. The numbers of both enums follow the
// name tables of their parsers.
enum M14 : std::uint8_t { Launch, LaunchDark, M14Settings };
enum M23 : std::uint8_t { M23Light, M23Dark, M23Starter };

// Past any page's end: the Settings window clamps it, so the page shows scrolled to its end.
constexpr float PINNED_TO_BOTTOM = 1.0e6f;

}  // namespace

Result<void> setup_preview_m14(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now) {
    (void)loop;
    (void)now;
    EditorWindow& window = preview_window(app, id);
    window.window.focus();
    title_preview_window(window, "Weekly notes.md");
    switch (scene) {
    // The dark launch differs only in its theme; both launch scenes show the drawer.
    case LaunchDark:
        choose_preview_theme(window, ThemeChoice::QuietDark);
        [[fallthrough]];
    case Launch:
        open_preview_drawer(window, ui::DrawerTab::Window);
        break;
    case M14Settings:
        open_preview_settings(window, Preferences{}, ui::SettingsPage::Appearance);
        // open_preview_settings does nothing without chrome, so both pointers are tested. The
        // scroll is set after it because switching pages there puts the scroll back to 0.
        if (window.chrome && window.chrome->settings)
            window.chrome->settings->scroll = PINNED_TO_BOTTOM;
        break;
    default:
        break;
    }
    finish_preview(window);
    return {};
}

// On success the pointer is not null and points into the caller's list, so it is valid only as
// long as that list is.
Result<const ThemeFile*> find_preview_starter(std::span<const ThemeFile> starters) {
    auto found = std::find_if(starters.begin(), starters.end(),
                              [](const ThemeFile& theme) { return theme.id == PREVIEW_STARTER_ID; });
    if (found == starters.end())
        return fail(fmt::format("{} starter theme", PREVIEW_STARTER_NAME));
    return &*found;
}

Result<void> setup_preview_m23(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now,
                               std::span<const ThemeFile> starters) {
    (void)now;
    // The window is looked up directly, not through preview_window, so an unknown id becomes an
    // error for the caller and does not reach fatal.
    EditorWindow* found = app.find(id);
    if (!found)
        return fail("preview window");
    EditorWindow& window = *found;
    reset_preview_input(window);
    window.window.focus();
    size_preview_window(app, loop, window, 980, 640);
    title_preview_window(window, "Expense notes.md");
    if (scene == M23Dark)
        choose_preview_theme(window, ThemeChoice::QuietDark);
    finish_preview(window);
    if (scene == M23Starter) {
        auto starter = find_preview_starter(starters);
        if (!starter)
            return std::unexpected(starter.error());
        // The palette is applied from a local copy, not from the caller's list.
        const ThemeFile theme = **starter;
        apply_palette(window, theme, Preferences{});
        // finish_preview usually leaves a request pending; this covers the case where none is
        // pending after the palette changed.
        if (!window.redraw_requested())
            request_window_redraw(window);
    }
    return {};
}

}  // namespace morv::diagnostics
