// Two checks on plain text used outside the editor proper.
#pragma once

#include <string>
#include <string_view>

namespace morv {

// True when `text` is a word the spelling commands deal with: not empty, at most 64 characters
// (scalar values, not bytes), at least one alphabetic character, and no control character or
// white space (U+0000 to U+0020, U+007F to U+009F, Unicode White_Space). Digits, punctuation,
// apostrophes, hyphens and format characters such as U+00AD and U+200B are allowed.
bool word_char_info(std::string_view text);

// `text` without U+0000 to U+0008, U+000B to U+001F and U+007F to U+009F. TAB and LF stay; CR
// goes. Everything else, ill-formed bytes included, is copied unchanged.
std::string strip_control_chars(std::string_view text);

}  // namespace morv
