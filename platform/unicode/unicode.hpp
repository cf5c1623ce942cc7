// Unicode character properties and case mappings, over ICU. Text is UTF-8; functions over text
// expect valid UTF-8 (ill-formed bytes read as U+FFFD).
// Also public: grapheme.hpp (clusters), words.hpp (word boundaries), search_fold.hpp (search).
#pragma once

#include <string>
#include <string_view>

namespace morv::unicode {

// Full case folding (CaseFolding.txt status C and F, no Turkic mappings): ß → ss, ﬁ → fi.
std::string case_fold(std::string_view text);
// Full case folding of one code point, appended to `out`.
void append_case_fold(std::string& out, char32_t cp);

// Full upper- and lower-case mappings of one code point (SpecialCasing.txt included, no locale,
// no context), appended to `out`.
void append_full_upper(std::string& out, char32_t cp);
void append_full_lower(std::string& out, char32_t cp);

bool is_white_space(char32_t cp);   // White_Space property
bool is_alphabetic(char32_t cp);    // Alphabetic property
bool is_numeric(char32_t cp);       // general category Nd, Nl or No
bool is_punctuation(char32_t cp);   // general category P* (Pc Pd Ps Pe Pi Pf Po)
bool is_symbol(char32_t cp);        // general category S* (Sm Sc Sk So)

// True when every character of `text` is White_Space (so also for the empty text).
bool is_all_white_space(std::string_view text);
// `text` without its leading and trailing White_Space.
std::string_view trim_white_space(std::string_view text);
// `text` without its leading (or trailing) White_Space only.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

}  // namespace morv::unicode
