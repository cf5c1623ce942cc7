// The descriptors of the three built-in themes.
#include "app/custom_themes/theme_file.hpp"

#include <array>

namespace morv {
namespace {

std::size_t index(Theme theme) {
    return theme == Theme::PaperLight ? 0 : theme == Theme::WarmSepia ? 1 : 2;
}

}  // namespace

std::string_view builtin_theme_id(Theme theme) {
    static constexpr std::array<std::string_view, 3> IDS = {"paper_light", "warm_sepia", "quiet_dark"};
    return IDS[index(theme)];
}

std::string_view builtin_theme_name(Theme theme) {
    static constexpr std::array<std::string_view, 3> NAMES = {"Paper Light", "Warm Sepia", "Quiet Dark"};
    return NAMES[index(theme)];
}

ThemeFile builtin_theme_spec(Theme theme) {
    // Like the palettes, a value past the three counts as QuietDark.
    theme = std::array{Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark}[index(theme)];
    ThemeFile spec;
    spec.id = builtin_theme_id(theme);
    spec.name = builtin_theme_name(theme);
    spec.dark = theme == Theme::QuietDark;
    spec.base = theme;
    spec.palette = effective_palette(theme, std::nullopt);
    spec.chrome = ui::builtin_chrome_colors(theme);
    return spec;
}

}  // namespace morv
