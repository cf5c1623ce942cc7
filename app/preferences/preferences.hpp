// The preferences: where the application-support folder is, the `Preferences` record, the
// forgiving key = value file that stores it, and the changes that the settings window, the
// drawer and the menus make to it.
//
// The folder is $XDG_DATA_HOME/morv, or $HOME/.local/share/morv when XDG_DATA_HOME is unset or
// not absolute; without HOME (unset or empty) there is no folder and nothing of it is ever read
// or written. Every path into a `Preferences` value keeps three rules: font_scale lies in
// 80..150, at most five of the six top-bar items are on, and theme_font_override is false
// whenever custom_theme is absent.
#pragma once

#include "base/error.hpp"
#include "view/layout/settings.hpp"
#include "view/pagination/page_setup.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace morv {

// FontChoice, LayoutMode, BulletStyle and OrderedStyle are the view's settings types; the paper is
// the page breaker's.
enum class ThemeChoice : std::uint8_t { System, PaperLight, WarmSepia, QuietDark };

using PaperSize = pagination::PaperSize;
enum class SelectionPillStyle : std::uint8_t { Compact, Expanded };
enum class WindowBehavior : std::uint8_t { SeparateWindows, TabsInOneWindow };
enum class AssetFolderMode : std::uint8_t { BesideDocument, Custom };

// The top-bar items that are shown.
struct TopbarButtons {
    bool search = true;
    bool palette = true;
    bool spellcheck = true;
    bool layout = true;
    bool focus = false;
    bool theme = true;

    friend bool operator==(const TopbarButtons&, const TopbarButtons&) = default;
};
inline constexpr int MAX_TOPBAR_BUTTONS_ON = 5;

inline constexpr std::uint16_t MIN_FONT_SCALE = 80;
inline constexpr std::uint16_t MAX_FONT_SCALE = 150;

// The values of the preferences file; the field names are its keys (topbar.search is
// topbar_search).
struct Preferences {
    ThemeChoice theme = ThemeChoice::System;
    std::optional<BulletStyle> bullet_style;    // absent: the active theme's markers
    std::optional<OrderedStyle> ordered_style;  // absent: the active theme's numbering
    FontChoice font = FontChoice::HelveticaNeue;
    LayoutMode layout = LayoutMode::Responsive;
    PaperSize paper_size = PaperSize::A4;
    bool page_numbers = true;
    std::uint16_t font_scale = 100;  // percent
    bool selection_pill = true;
    SelectionPillStyle selection_pill_style = SelectionPillStyle::Expanded;
    bool input_rules = true;
    bool auto_close_pairs = true;
    bool spellcheck = false;
    bool remote_images = false;
    bool copy_as_markdown_default = false;
    bool hot_exit = true;
    WindowBehavior window_behavior = WindowBehavior::SeparateWindows;
    TopbarButtons topbar;
    AssetFolderMode asset_folder = AssetFolderMode::BesideDocument;
    std::optional<std::string> custom_theme;  // a custom theme id
    bool theme_font_override = false;         // the font choice wins over the custom theme's
    std::optional<std::filesystem::path> custom_asset_folder;

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The fourteen booleans a Toggle change names, indices 0 to 13.
enum class PreferenceFlag : std::uint8_t {
    HotExit, SelectionPill, InputRules, AutoClosePairs, Spellcheck, RemoteImages,
    CopyAsMarkdownDefault, TopbarSearch, TopbarPalette, TopbarSpellcheck, TopbarFocus,
    TopbarTheme, TopbarLayout, PageNumbers,
};
inline constexpr std::size_t PREFERENCE_FLAG_COUNT = 14;

bool flag_value(const Preferences& prefs, PreferenceFlag flag);

// One change that a control of the settings window, the drawer or a menu makes.
struct PreferenceChange {
    struct Theme { ThemeChoice value; };
    struct BulletStyle { std::optional<morv::BulletStyle> value; };
    struct OrderedStyle { std::optional<morv::OrderedStyle> value; };
    struct Font { FontChoice value; };
    struct Layout { LayoutMode value; };
    struct Paper { PaperSize value; };
    struct FontScale { std::uint16_t percent; };
    struct SelectionPillStyle { morv::SelectionPillStyle value; };
    struct Toggle { PreferenceFlag flag; bool on; };
    struct AssetFolder { AssetFolderMode value; };
    struct WindowBehavior { morv::WindowBehavior value; };

    using Value = std::variant<Theme, BulletStyle, OrderedStyle, Font, Layout, Paper, FontScale,
                               SelectionPillStyle, Toggle, AssetFolder, WindowBehavior>;
    Value value;

    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, PreferenceChange> && std::is_constructible_v<Value, T>)
    PreferenceChange(T&& payload) : value(std::forward<T>(payload)) {}
};

// The application-support folder's preferences.conf; nothing without HOME.
std::optional<std::filesystem::path> preferences_path();

// The preferences of the file, or the defaults: a missing file silently, a file that cannot be
// read, is not a regular file or is larger than 1 MiB with one line on standard error.
Preferences load_preferences();
// The reader of the file's text: every input gives a complete value; a line that does not
// parse leaves its field as it was.
Preferences parse_preferences(std::string_view text);
// The canonical text: the comment header, 24 key lines in a fixed order, the optional ones.
std::string serialize_preferences(const Preferences& prefs);
// Replaces the file with serialize_preferences' text, creating the folder when needed; a
// failure keeps the previous file and prints one line on standard error. Nothing without HOME.
void save_preferences(const Preferences& prefs);

// Applies one change; true when any field now differs from before. Switching a sixth top-bar
// item on is refused (false, nothing changes).
bool apply_preference_change(Preferences& prefs, const PreferenceChange& change);
// Sets or clears the custom asset folder; true when it now differs. A folder that the file
// could not give back unchanged (not UTF-8, a control character, white space at either end,
// empty) is refused with the reason and nothing changes.
Result<bool> set_custom_asset_folder(Preferences& prefs, std::optional<std::filesystem::path> folder);

// Theme names (stems of files in the themes folder) and custom theme ids (a name or one of the
// five starter ids).
bool is_valid_theme_name(std::string_view name);
bool is_valid_theme_id(std::string_view id);

// Paths compared component by component: repeated separators, a trailing separator and "."
// components after the first do not matter.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace morv
