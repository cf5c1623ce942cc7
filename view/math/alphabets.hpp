// Math alphabets: the character a font command draws for a letter, digit or Greek letter, in
// the Unicode Mathematical Alphanumeric Symbols block with its holes filled from the
// Letterlike Symbols block. Shared by the formula layout and the Office Math writer.
#pragma once

#include <optional>

#include "view/math/codes.hpp"

namespace morv {

// `alphabet` none draws upright, or italic when `italic` is set; BoldSymbol draws bold italic
// when `italic` is set and bold otherwise. Characters an alphabet lacks come back unchanged.
char32_t styled_char(char32_t c, std::optional<MathAlphabet> alphabet, bool italic);

// The letters an ordinary atom draws italic: Latin letters, the Greek small letters, the Greek
// letter symbols U+03D1, U+03D5, U+03D6, U+03F0, U+03F1, U+03F5, and dotless i and j.
bool is_italic_letter(char32_t c);

}  // namespace morv
