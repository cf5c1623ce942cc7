// The settings window: a modal panel over the whole editor window that edits the application's
// preferences and nothing else. A header, four page tabs, the selected page's rows in a
// scrolling content area and a footer that says the changes are already saved.
//
// There is no Apply or Cancel. A press changes the window's own copy of the preferences at once,
// so the next build shows it, and answers an `ApplySetting` action carrying the same change; the
// shell applies it to the application, saves preferences.conf and syncs every window's copy.
//
// The painters only paint and push hit regions; what a press does is the `SettingsItem` its
// region carries, performed by `press_settings`. Controls have a hover look and no pressed look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/preferences/preferences.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/paint/painter.hpp"
#include "app/ui/ui_action.hpp"

namespace morv::ui {

// What a control of the window does when pressed: the payload of its SettingsControl target.
struct SettingsItem {
    enum class Kind : std::uint8_t {
        ShowPage,             // `page`
        Dismiss,              // the close button and Done
        Preference,           // `change`
        ToggleFlag,           // `flag`
        Inert,                // a top-bar card that cannot be switched on
        TextScale,            // the slider
        ChooseAssetFolder,
        ClearImageCache,
        StarterTheme,         // `index` among the starter themes
        CustomTheme,          // `index` in the window's custom theme list
        OpenThemesFolder,
        ExportThemeTemplate,
    };
    Kind kind = Kind::Dismiss;
    SettingsPage page = SettingsPage::General;
    SettingChange change;
    PreferenceFlag flag = PreferenceFlag::HotExit;
    std::uint64_t index = 0;

    static SettingsItem of(Kind kind) {
        SettingsItem item;
        item.kind = kind;
        return item;
    }
    static SettingsItem show(SettingsPage page) {
        SettingsItem item = of(Kind::ShowPage);
        item.page = page;
        return item;
    }
    static SettingsItem preference(SettingChange change) {
        SettingsItem item = of(Kind::Preference);
        item.change = change;
        return item;
    }
    static SettingsItem toggle(PreferenceFlag flag) {
        SettingsItem item = of(Kind::ToggleFlag);
        item.flag = flag;
        return item;
    }
    static SettingsItem indexed(Kind kind, std::uint64_t index) {
        SettingsItem item = of(kind);
        item.index = index;
        return item;
    }
};

// The region's target of an item, and back; a target of another kind gives none.
HitTarget settings_target(const SettingsItem& item);
std::optional<SettingsItem> settings_item_of(const HitTarget& target);

// A top-bar card that cannot be switched on: never hovered, the arrow pointer over it.
bool settings_inert(const HitTarget& target);

// The preference change an interface change stands for; none for a value that names nothing.
std::optional<PreferenceChange> preference_change_of(const SettingChange& change);
// The interface's name of a preference flag (the two enumerations list them alike).
SettingChange::Which setting_which(PreferenceFlag flag);

// The panel: at most 689 × 600, 12 points inside the window, never narrower than 280 or lower
// than 240 (a smaller window clips it); centred across, 45 % of the spare height above.
Rect settings_panel_rect(float width, float height);
// Where the page's rows go inside the panel, and the clip they are drawn with (6 points wider
// on each side, for hover fills and regions that reach past a row).
Rect settings_content_rect(const Rect& panel);
Rect settings_content_clip(const Rect& panel);

// Draws the window (the painter unclipped) and returns the panel's rectangle. Writes the state's
// scroll range; a scroll past the page's end is clamped and the page drawn again. The footer
// shows `status` when there is one, else "Saved instantly".
Rect draw_settings_window(Painter& p, SettingsState& state, const std::optional<std::string>& status, float width,
                          float height);
// The selected page's rows from the content rectangle's top minus the scroll; the height of the
// whole page, whatever part of it is visible.
float draw_settings_page(Painter& p, const SettingsState& state, const Rect& content);

// ---- the chrome's side ----

// Opens the window on the Appearance page with a copy of the preferences, after closing every
// transient panel and the find bar; closes it when open. True when it is open now.
bool toggle_settings(Chrome& chrome, const Preferences& preferences);
// A press while the window is open (`target` from the last build's regions): the backdrop
// closes it, its controls act, everything else does nothing. Always taken.
UiResponse press_settings(Chrome& chrome, const std::optional<HitTarget>& target, float x, float y);
// The wheel while the window is open: only over the content area of the last drawn panel, the
// page scrolls within its range. Redraws only when the scroll changed.
void scroll_settings(Chrome& chrome, float x, float y, float dy);
// The cache row's hint: the clear failure or the count and size, as the shell formats them.
void set_settings_cache_status(Chrome& chrome, std::optional<std::string> status);

// How the custom image folder is shown: "~/" and the rest for a folder inside `home` (by whole
// path components), else the whole path; bytes that are not UTF-8 become U+FFFD.
std::string custom_folder_text(const std::optional<std::filesystem::path>& folder, const char* home);

}  // namespace morv::ui
