// The Unicode Lowercase and Uppercase properties, which the spelling filter reads to tell
// identifiers from prose.
#pragma once

namespace morv::spell {

bool is_lowercase(char32_t cp);  // Lowercase property
bool is_uppercase(char32_t cp);  // Uppercase property

}  // namespace morv::spell
