// ASCII white space for the readers of small text formats (chart bodies, formula sources), which
// trim only the six ASCII white-space characters and leave every other byte as it is.
#pragma once

#include <string_view>

namespace morv {

// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view trim_ascii_space(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace morv
