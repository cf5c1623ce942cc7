// Large Markdown inputs for the reader and writer benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace morv::testing {

// Every fixture in testdata/markdown, each followed by a blank line, then `section` repeated
// until the text holds at least `size` bytes.
inline std::string fixtures_then_repeated(std::string_view section, std::size_t size) {
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(MORV_TESTDATA "/markdown")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out += ss.str() + "\n\n";
    }
    while (out.size() < size)
        out += section;
    return out;
}

}  // namespace morv::testing
