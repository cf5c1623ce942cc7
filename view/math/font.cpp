#include "view/math/font.hpp"

namespace morv {

MathFont::MathFont() : data_(text::math_font_data()) {}

const MathFont& MathFont::shared() {
    static const MathFont font;
    return font;
}

}  // namespace morv
