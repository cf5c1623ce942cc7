// A colour theme as the program applies it: the editor palette, the interface colours, whether
// it is dark, the built-in theme it inherits from, and the list markers and font it may set.
// Custom theme files read into one; each built-in theme has a fixed one.
//
// The theme file format (a TOML-like text): top-level keys schema, name, author,
// appearance and inherits; sections [palette], [palette.callouts], [palette.syntax] with the 27
// colour keys, [list_markers] (bullets, ordered) and [typography] (font). Reading never fails:
// problems are warnings that travel with the theme.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/custom_themes/chrome_colors.hpp"
#include "view/layout/settings.hpp"
#include "view/theme.hpp"

namespace morv {

struct ThemeFile {
    std::string id;
    std::string name;  // display name
    std::optional<std::string> author;
    std::vector<std::string> warnings;  // reading problems, for the interface to show
    bool dark = false;
    Theme base = Theme::PaperLight;
    Palette palette;
    ui::ChromeColors chrome;
    std::optional<BulletStyle> bullets;
    std::optional<OrderedStyle> ordered;
    std::optional<FontChoice> font;

    friend bool operator==(const ThemeFile&, const ThemeFile&) = default;
};

// "paper_light", "warm_sepia", "quiet_dark".
std::string_view builtin_theme_id(Theme theme);
// "Paper Light", "Warm Sepia", "Quiet Dark".
std::string_view builtin_theme_name(Theme theme);

// The descriptor of a built-in theme: its base palette (QuietDark's pages a shade lighter than
// its paper), its fixed interface colours, dark exactly for QuietDark, and nothing else set.
ThemeFile builtin_theme_spec(Theme theme);

// At most this many line warnings (bad colours, a bad font) are kept; the schema and contrast
// warnings come on top, so a theme carries at most MAX_THEME_WARNINGS.
inline constexpr std::size_t MAX_THEME_LINE_WARNINGS = 8;
inline constexpr std::size_t MAX_THEME_WARNINGS = MAX_THEME_LINE_WARNINGS + 2;
// Ink must contrast with paper and surface at least this much, else the base palette stays.
inline constexpr float MIN_INK_CONTRAST = 3.0f;

// Reads a theme file's text into a complete theme with that id: every colour left out is
// inherited from the base theme or derived from paper, ink and accent; ink below 3:1 against paper
// or surface falls back to the base palette. Never fails, for any bytes: the name and author keep
// no control characters (Cc, U+2028, U+2029), every colour is opaque, at most 10 warnings.
ThemeFile parse_theme_file(std::string_view id, std::string_view text);

// The contrast ratio of the Web Content Accessibility Guidelines 2 from the relative luminance of
// red, green and blue (alpha is ignored), in 32-bit float: 1 to 21.
float contrast_ratio(Color a, Color b);

// The 27 colours a theme file can set, as the sections and keys of the file, in the order the
// reader lists them and the template writes them.
enum class ThemeSection : std::uint8_t { Palette, Callouts, Syntax };
struct ThemeColorKey {
    ThemeSection section;
    std::string_view key;
};
inline constexpr std::size_t THEME_COLOR_KEY_COUNT = 27;
extern const ThemeColorKey THEME_COLOR_KEYS[THEME_COLOR_KEY_COUNT];
// "palette", "palette.callouts", "palette.syntax".
std::string_view theme_section_name(ThemeSection section);
// The colour a resolved theme holds for a key: the palette's, or for chrome, danger and saved the
// interface well, danger and positive.
Color theme_key_color(const ThemeFile& theme, std::size_t key_index);

}  // namespace morv
