// The examples of the CommonMark suite (spec.txt of the npm package commonmark-spec), read for
// the parser's suite runner, the reader, writer and engine tests and the benchmarks. Header-only
// and standard library only, so that platform and core tests can both include it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv::testing {

// One example of a published suite: its number in the file, the section it stands in, the
// Markdown and the HTML expected for it.
struct SuiteExample {
    int number = 0;
    std::string section;
    std::string markdown;
    std::string html;
};

// The bytes of a file; empty when it cannot be read.
inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The examples show tabs as U+2192.
inline std::string restore_tabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\xE2\x86\x92") == 0) {
            out.push_back('\t');
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Every example of the text of spec.txt, numbered from 1: the lines between the opening fence
// "```````````````````````````````` example" and a line "." are the Markdown, those from there to
// the closing fence the HTML. The section is the title of the last heading line before it.
inline std::vector<SuiteExample> parse_commonmark_examples(std::string_view spec) {
    constexpr std::string_view FENCE = "````````````````````````````````";
    constexpr std::string_view OPENING = "```````````````````````````````` example";
    std::vector<SuiteExample> out;
    std::istringstream in{std::string(spec)};
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.starts_with('#') && line.find(' ') != std::string::npos)
            section = line.substr(line.find(' ') + 1);
        if (line != OPENING)
            continue;
        SuiteExample example;
        example.number = static_cast<int>(out.size()) + 1;
        example.section = section;
        bool in_html = false;
        while (std::getline(in, line) && line != FENCE) {
            if (line == "." && !in_html) {
                in_html = true;
                continue;
            }
            (in_html ? example.html : example.markdown) += line + "\n";
        }
        example.markdown = restore_tabs(example.markdown);
        example.html = restore_tabs(example.html);
        out.push_back(std::move(example));
    }
    return out;
}

// The examples of the spec.txt at `path`; none when it cannot be read.
inline std::vector<SuiteExample> read_commonmark_examples(const std::filesystem::path& path) {
    return parse_commonmark_examples(read_file_bytes(path));
}

#ifdef MORV_NPM_DIR
// Where scripts/install-deps puts the suite.
inline constexpr std::string_view COMMONMARK_SPEC_PATH = MORV_NPM_DIR "/commonmark-spec/spec.txt";

inline std::vector<SuiteExample> commonmark_spec_examples() { return read_commonmark_examples(COMMONMARK_SPEC_PATH); }
#endif

}  // namespace morv::testing
