// A colour theme as the program applies it: the editor palette, the interface colours, whether
// it is dark, the built-in theme it inherits from, and the list markers and font it may set.
// Custom theme files read into one; each built-in theme has a fixed one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/paint/colors.hpp"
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

}  // namespace morv
