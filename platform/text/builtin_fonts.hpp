// The built-in fonts embedded in the program: the 17 text faces with the heavier weight files of
// the static families, the backstop face that fills list markers and arrows they lack, and the
// math font.
#pragma once

#include <span>
#include <string_view>

#include "platform/text/fonts.hpp"

namespace morv::text {

struct BuiltinFont {
    std::string_view id;      // "inter", "plex_mono_bold", ... (fonts/fonts.cmake)
    std::string_view family;  // the family it is registered under
    FontData data;
};

// Every embedded file, text faces first in registration order, then "backstop" and "math".
std::span<const BuiltinFont> builtin_fonts();

// Registers the 17 text faces, in order, then the heavier weights, and the backstop face of
// every built-in family.
void register_builtin_fonts(FontCollection& fonts);

// The math font (STIX Math standing in for STIX Two Math), with its MATH table.
const FontData& math_font_data();

}  // namespace morv::text
