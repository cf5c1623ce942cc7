// The font files embedded in the library at build time (fonts/fonts.cmake lists them).
#pragma once

#include <cstddef>

namespace morv::text::detail {

struct EmbeddedFont {
    const char* id;
    const char* family;  // the family the face is registered under
    const unsigned char* begin;
    const unsigned char* end;
};

extern const EmbeddedFont EMBEDDED_FONTS[];
extern const std::size_t EMBEDDED_FONT_COUNT;

}  // namespace morv::text::detail
