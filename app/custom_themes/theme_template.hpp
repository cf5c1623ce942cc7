// Starting points for the user's own themes: the five starter themes built into the
// program, and the theme in effect exported as a commented, fully spelled-out theme file into the
// themes folder under a new name.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/custom_themes/theme_file.hpp"
#include "base/error.hpp"
#include "view/layout/settings.hpp"

namespace morv {

// One built-in starter theme text with its id ("starter:" and its key).
struct StarterText {
    std::string_view id;
    std::string_view text;
};
// Matrix, Neon Tide, Apollo Retro, Winter Pine, Novelist, in this order.
std::span<const StarterText> starter_theme_texts();

// The five starter themes read with parse_theme_file, built once on first use (under the
// language's one-time initialisation of a static, so from any thread) and kept for the run.
const std::vector<ThemeFile>& starter_themes();

// The text in double quotes for the template: control characters (below 32 and 127 to 159)
// dropped, a double quote and a backslash escaped with a backslash, ill-formed bytes as U+FFFD.
// Reads back with the theme reader (and as a TOML basic string) as the text without its controls.
std::string toml_quote(std::string_view text);

// The file-name stem of a display name: its runs of ASCII letters and digits in lower case joined
// with "-", at most 64 characters, no "-" at the end; empty when the name has no such run (the
// writer then uses "morv-theme").
std::string theme_template_slug(std::string_view display_name);
inline constexpr std::string_view FALLBACK_TEMPLATE_STEM = "morv-theme";
inline constexpr std::size_t MAX_TEMPLATE_STEM = 64;

// Three Custom marker characters as three quoted strings joined with ", ".
std::string format_list_marker_chars(const std::array<char32_t, 3>& markers);

// The template text of a theme with the list markers and the font in effect: the comment header,
// schema, name, appearance, inherits, the author when there is one, the 27 colours in three
// commented sections, [list_markers] and [typography] (a commented font example without a font).
std::string theme_template_text(const ThemeFile& theme, const ListMarkers& markers, std::optional<FontChoice> font);

// Writes the template as a new file "{stem}.toml" in `folder` (created with its parents when
// missing), or "{stem}-2.toml", "{stem}-3.toml" ... when the name is taken: the text goes to a
// temporary ".tmp" file with six random characters, is flushed, and is moved to the first free
// name without ever replacing a file; the folder is then flushed. Gives the new file's path. On
// failure the system's error, and no temporary is left behind.
Result<std::filesystem::path> write_theme_template(const std::filesystem::path& folder, const ThemeFile& theme,
                                                   const ListMarkers& markers, std::optional<FontChoice> font);

}  // namespace morv
