// The preferences' presentation, applied to a window's views.
#include "app/shell/window/presentation.hpp"

#include <algorithm>
#include <cmath>

#include "app/shell/window/windows.hpp"

namespace morv {

// Turns the preferences and an optional custom theme into concrete values and hands them to the
// views. apply_presentation_preferences decides once per window whether the custom theme counts,
// brings the chrome in line, then sends each tab through apply_view_settings, which resolves font,
// zoom, theme and markers with the small functions before it and calls a setter only where the
// view differs. ViewPresentation is a separate path: of() reads one view's state as a value and
// apply() writes it to a view.
int zoom_percent(float scale) {
    if (!std::isfinite(scale))
        return 100;
    return int(std::lround(std::clamp(double(scale), 0.8, 1.5) * 100));
}

// Rounding to hundredths in double before narrowing gives equal percentages the same float, which
// the exact zoom comparison in apply_view_settings counts on: 110 gives 1.1f, 60 gives 0.8f and
// 200 gives 1.5f.
float zoom_scale(int percent) { return float(std::lround(std::clamp(percent / 100.0, 0.8, 1.5) * 100) / 100.0); }

Theme theme_of_choice(std::uint8_t choice, bool system_dark) {
    switch (ThemeChoice(choice)) {
    case ThemeChoice::PaperLight: return Theme::PaperLight;
    case ThemeChoice::WarmSepia: return Theme::WarmSepia;
    case ThemeChoice::QuietDark: return Theme::QuietDark;
    case ThemeChoice::System: break;
    }
    // Reached for System and for a value that matches no case, so an unknown choice follows the
    // desktop too.
    return system_dark ? Theme::QuietDark : Theme::PaperLight;
}

// Bullets and numbering are resolved separately: a preference can set the bullets while the
// numbering still comes from the theme. A null custom only drops the theme step.
ListMarkers effective_list_markers(const Preferences& preferences, const ThemeFile* custom) {
    ListMarkers markers;
    if (preferences.bullet_style)
        markers.bullets = *preferences.bullet_style;
    else if (custom && custom->bullets)
        markers.bullets = *custom->bullets;
    if (preferences.ordered_style)
        markers.ordered = *preferences.ordered_style;
    else if (custom && custom->ordered)
        markers.ordered = *custom->ordered;
    return markers;
}

// Precedence runs opposite to the list markers: the theme's font beats preferences.font until
// theme_font_override is set.
FontChoice effective_font(const Preferences& preferences, const ThemeFile* custom) {
    if (custom && custom->font && !preferences.theme_font_override)
        return *custom->font;
    return preferences.font;
}

ViewPresentation ViewPresentation::of(const EditorView& view) {
    // The values fill the fields by position, so this list has to follow the order in which
    // ViewPresentation declares them.
    return {view.theme(), view.custom_palette(), view.layout_mode(),       view.zoom(),
            view.font(),  view.list_markers(),   view.classic().page.paper, view.classic().page_numbers};
}

void ViewPresentation::apply(EditorView& view, const Document& document) const {
    view.set_theme(theme);
    view.set_custom_palette(palette);
    view.set_layout_mode(document, layout);
    view.set_zoom(document, zoom);
    view.set_font(document, font);
    view.set_list_markers(markers);
    view.set_paper_size(document, paper);
    if (view.classic().page_numbers != page_numbers)
        view.set_page_numbers(page_numbers);
}

void apply_view_settings(EditorView& view, const Document& document, const ViewSettings& settings) {
    const Preferences& preferences = settings.preferences;
    const ThemeFile* custom = settings.custom;
    if (const FontChoice font = effective_font(preferences, custom); view.font() != font)
        view.set_font(document, font);
    if (view.classic().page.paper != preferences.paper_size)
        view.set_paper_size(document, preferences.paper_size);
    if (view.classic().page_numbers != preferences.page_numbers)
        view.set_page_numbers(preferences.page_numbers);
    if (view.layout_mode() != preferences.layout)
        view.set_layout_mode(document, preferences.layout);
    if (const float zoom = zoom_scale(preferences.font_scale); view.zoom() != zoom)
        view.set_zoom(document, zoom);
    // The view compares the colours it shows before and after, and raises its palette revision
    // only when they differ.
    const Theme theme = custom ? custom->base : theme_of_choice(std::uint8_t(preferences.theme), settings.dark);
    if (view.theme() != theme)
        view.set_theme(theme);
    // Without this branch a palette from an earlier custom theme would stay on the view after the
    // window went back to a built-in one.
    if (!custom && view.custom_palette())
        view.set_custom_palette(std::nullopt);
    else if (custom && view.custom_palette() != custom->palette)
        view.set_custom_palette(custom->palette);
    if (const ListMarkers markers = effective_list_markers(preferences, custom); !(markers == view.list_markers()))
        view.set_list_markers(markers);
    if (settings.spellcheck && view.spelling().enabled != *settings.spellcheck)
        view.set_spellcheck(*settings.spellcheck);
}

void apply_presentation_preferences(EditorWindow& window, const Preferences& preferences, const ThemeFile* custom) {
    // Clearing the pointer here switches off the theme's palette, font and markers for everything
    // below, so a window on a built-in theme takes nothing from a loaded theme file.
    if (!window.custom_theme_shown())
        custom = nullptr;
    const std::uint8_t choice = std::uint8_t(preferences.theme);
    bool system_dark = false;
    if (window.chrome) {
        // A built-in theme also drops the interface colours a custom theme gave.
        if (!custom && (window.chrome->theme_choice() != choice || window.chrome->custom_colors())) {
            window.chrome->sync_theme_palette(choice, std::nullopt);
            window.chrome->bump();
        }
        // Without chrome system_dark stays false, and the System choice resolves to PaperLight.
        system_dark = window.chrome->system_dark();
    }
    // Spell checking is passed empty, so each tab keeps its own setting.
    for (EditorTab& tab : window.tabs)
        apply_view_settings(
            tab.view(), tab.engine().document(),
            ViewSettings{.custom = custom, .preferences = preferences, .spellcheck = std::nullopt, .dark = system_dark});
    // Where a save carries the staged images of an untitled document.
    window.custom_asset_folder = preferences.asset_folder == AssetFolderMode::Custom
                                     ? preferences.custom_asset_folder
                                     : std::nullopt;
    request_window_redraw(window);
}

}  // namespace morv
