// Footnote and link labels are matched by key: the label with its outer blanks trimmed, every
// inner run of blanks (TAB, LF, VT, FF, CR, space) turned into one space, and every other
// character replaced by its full Unicode case folding. Other white space, such as a no-break
// space, is kept as it is. Keys are stable: normalising a key gives the same key.
#pragma once

#include <string>
#include <string_view>

namespace morv {

std::string normalize_label(std::string_view label);

// True when "[^label]" reads back as that footnote label: 1 to 999 bytes, no bracket, backslash
// or line break, and a key that is not empty.
bool is_writable_footnote_label(std::string_view label);

}  // namespace morv
