// Character references of clipboard HTML: numeric references and a fixed table of 50 names.
//
// The table is small on purpose: clipboard HTML from browsers and word processors spells almost
// everything else as UTF-8, and a name outside the table stays literal rather than guessed.
// Numeric references evaluate at most eight digits (all are consumed); 0x80-0x9F map through the
// Windows-1252 table as browsers do; NUL, surrogates and values past U+10FFFF become U+FFFD;
// other controls are kept for the caller to clean. Without ";" only "lt", "gt", "amp", "reg",
// "quot", "nbsp" and "copy" are references, and inside an attribute value not even those when
// "=" follows (so a query such as "?a=1&copy=2" survives). Malformed references stay literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morv::clipboard {

enum class ReferenceContext : unsigned char { Text, Attribute };

// The text itself when it holds no "&"; otherwise the decoded text, written into `buffer`.
std::string_view decode_entities(std::string_view text, std::string& buffer,
                                 ReferenceContext context = ReferenceContext::Text);
// The decoded text as a new string.
std::string decode_entities(std::string_view text, ReferenceContext context = ReferenceContext::Text);

// The character a name of the table stands for (case counts), or none.
std::optional<char32_t> named_reference(std::string_view name);

}  // namespace morv::clipboard
