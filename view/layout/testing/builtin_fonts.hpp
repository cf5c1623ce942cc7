// The built-in fonts as one context for every view test.
#pragma once

#include "view/layout/fonts.hpp"

namespace morv::testing {

inline text::FontCollection& builtin_fonts() {
    static text::FontCollection fonts = builtin_font_context();
    return fonts;
}

}  // namespace morv::testing
