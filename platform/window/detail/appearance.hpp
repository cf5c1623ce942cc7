// Inside the window layer: whether the desktop's GTK settings ask for a dark appearance.
#pragma once

#include <string_view>

namespace morv::window {

// A theme name that names a dark variant: "Adwaita-dark", "Arc-Dark", or the "Adwaita:dark" of
// the GTK_THEME variable (any case).
inline bool names_dark_theme(std::string_view name) {
    auto ends_with_dark = [&](char separator) {
        constexpr std::string_view DARK = "dark";
        if (name.size() < DARK.size() + 1 || name[name.size() - DARK.size() - 1] != separator)
            return false;
        for (std::size_t i = 0; i < DARK.size(); ++i) {
            char c = name[name.size() - DARK.size() + i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != DARK[i])
                return false;
        }
        return true;
    };
    return ends_with_dark('-') || ends_with_dark(':');
}

// GTK's own order: a non-empty GTK_THEME overrides the settings (its variant included), else the
// application's dark preference or the settings' theme name decide.
inline bool is_dark_appearance(const char* gtk_theme_variable, std::string_view theme_name, bool prefer_dark) {
    if (gtk_theme_variable && *gtk_theme_variable)
        return names_dark_theme(gtk_theme_variable);
    return prefer_dark || names_dark_theme(theme_name);
}

}  // namespace morv::window
