// What the preferences say about how every document is shown: the theme, the font, the text
// scale, the layout and the list markers. A window's views take them when the window is made and
// whenever they change, so every tab of every window shows its document the same way.
#pragma once

#include <cstdint>
#include <optional>

#include "app/custom_themes/theme_file.hpp"
#include "app/preferences/preferences.hpp"
#include "app/shell/editor_app.hpp"

namespace morv {

// Whole percent of a view scale, clamped to 80-150; a scale that is no number reads as 100.
int zoom_percent(float scale);
// The view scale of a percentage, clamped to 0.8-1.5 and rounded to hundredths.
float zoom_scale(int percent);
// The built-in theme a choice shows; System follows the desktop's dark preference.
Theme theme_of_choice(std::uint8_t choice, bool system_dark);

// The list markers in effect: the preferences' bullets and numbering, else the custom theme's,
// else the view's defaults.
ListMarkers effective_list_markers(const Preferences& preferences, const ThemeFile* custom);
// The font in effect: a custom theme's font unless the preference was chosen over it.
FontChoice effective_font(const Preferences& preferences, const ThemeFile* custom);

// How a view shows its document, as a value: its theme and palette, layout, zoom, font, list
// markers, paper and page numbers; carried from one view to another.
struct ViewPresentation {
    Theme theme = Theme::PaperLight;
    std::optional<Palette> palette;
    LayoutMode layout = LayoutMode::Responsive;
    float zoom = 1;
    FontChoice font{};
    ListMarkers markers;
    PaperSize paper = PaperSize::A4;
    bool page_numbers = true;

    static ViewPresentation of(const EditorView& view);
    // Each value the view does not have yet; nothing is laid out again for the others.
    void apply(EditorView& view, const Document& document) const;
};

// What one view shows its document with: the loaded custom theme (none: the built-in theme of the
// preferences, System by `dark`), the preferences, and spell checking (none: left as it is).
struct ViewSettings {
    const ThemeFile* custom = nullptr;
    const Preferences& preferences;
    std::optional<bool> spellcheck;
    bool dark = false;
};

// Brings one view to the settings, always in the same order: font, paper, page numbers, layout,
// scale, palette, list markers, spell checking. A value that is already right is left alone, so
// nothing is laid out again for it and the palette revision rises only when the colours change.
void apply_view_settings(EditorView& view, const Document& document, const ViewSettings& settings);

// Applies the preferences' presentation to the window's interface and to every tab's view (a
// view whose value is already right is left alone: nothing is laid out again for it), and the
// custom asset folder the window's saves use. A window that shows the custom theme keeps its
// palette, and takes the theme's markers and font where the preferences leave them to it.
void apply_presentation_preferences(EditorWindow& window, const Preferences& preferences,
                                    const ThemeFile* custom = nullptr);

}  // namespace morv
