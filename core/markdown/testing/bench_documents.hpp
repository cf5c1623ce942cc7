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

// A document shaped like the large test fixture (about 380 KB): 100 numbered sections, each a
// heading and a sub-heading, with 785 paragraphs of prose carrying links, bold, italic and code,
// 100 bullet lists, 35 code blocks and 40 four-column tables spread among them.
inline std::string large_fixture_markdown() {
    static constexpr std::string_view WORDS[] = {"editor", "document", "block", "layout", "caret", "table",
                                                 "heading", "paragraph", "line", "window", "scroll", "text"};
    std::string out;
    std::size_t word = 0;
    auto words = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += WORDS[word++ % std::size(WORDS)];
        }
        return s;
    };
    std::size_t paragraphs = 0;
    for (std::size_t section = 1; section <= 100; ++section) {
        out += "# " + std::to_string(section) + ". Section " + words(3) + "\n\n";
        out += "## Details of " + words(2) + "\n\n";
        const std::size_t count = section <= 85 ? 8 : 7;  // 85 × 8 + 15 × 7 = 785
        for (std::size_t p = 0; p < count && paragraphs < 785; ++p, ++paragraphs) {
            out += words(14) + " [a link](https://example.org/" + std::to_string(paragraphs) + ") " + words(10) + " **" +
                   words(3) + "** and *" + words(2) + "* with `code " + std::to_string(p) + "` " + words(30) + ".\n\n";
            if (p == 3) {
                out += "- " + words(6) + "\n- " + words(8) + "\n- " + words(5) + "\n\n";
            }
        }
        if (section % 3 == 0 || section < 3) {
            out += "```cpp\nint main() {\n    return " + std::to_string(section) + "; // " + words(4) + "\n}\n```\n\n";
        }
        if (section % 5 == 0 || section % 5 == 2) {
            out += "| Name | Kind | Size | Note |\n|---|---|---:|---|\n";
            for (int r = 0; r < 6; ++r)
                out += "| " + words(1) + " | " + words(1) + " | " + std::to_string(r * 17) + " | " + words(3) + " |\n";
            out += "\n";
        }
    }
    return out;
}

}  // namespace morv::testing
