// Test support: reads the Unicode break test files (GraphemeBreakTest.txt, WordBreakTest.txt),
// each line a string of hexadecimal code points with ÷ at every break and × elsewhere.
#pragma once

#include <charconv>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace morv::unicode {

inline constexpr const char* UCD_DIR = "/usr/share/unicode";

struct BreakCase {
    std::size_t line = 0;
    std::string text;                     // UTF-8
    std::vector<std::size_t> boundaries;  // byte offsets, 0 and the length included
};

inline std::vector<BreakCase> read_break_file(const std::string& path) {
    std::vector<BreakCase> out;
    std::ifstream in(path);
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        BreakCase c;
        c.line = number;
        std::string w;
        while (words >> w) {
            if (w == "\xC3\xB7") {  // ÷
                c.boundaries.push_back(c.text.size());
            } else if (w != "\xC3\x97") {  // not ×: a code point
                unsigned value = 0;
                std::from_chars(w.data(), w.data() + w.size(), value, 16);
                utf8::append(c.text, static_cast<char32_t>(value));
            }
        }
        if (!c.text.empty())
            out.push_back(std::move(c));
    }
    return out;
}

}  // namespace morv::unicode
