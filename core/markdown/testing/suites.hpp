// The Markdown inputs that the reader, writer and engine tests run over: every CommonMark
// example (MORV_NPM_DIR), every GFM example (the MORV_GFM_CASES file the parser's build
// extracts; none when it is not defined) and our fixtures in testdata/markdown, each also with
// CR LF line endings and a byte-order mark.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/markdown/write.hpp"
#include "core/model/sanitize.hpp"

namespace morv::testing {

struct SuiteInput {
    std::string name;
    std::string text;
};

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The examples show tabs as U+2192.
inline std::string with_tabs(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 3, "\xe2\x86\x92") == 0) {
            out.push_back('\t');
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

inline std::vector<SuiteInput> commonmark_examples() {
    std::vector<SuiteInput> out;
    std::istringstream in(read_all(MORV_NPM_DIR "/commonmark-spec/spec.txt"));
    const std::string fence = "````````````````````````````````";
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (line != fence + " example")
            continue;
        std::string markdown;
        while (std::getline(in, line) && line != ".")
            markdown += line + "\n";
        while (std::getline(in, line) && line != fence) {
        }
        out.push_back({"commonmark example " + std::to_string(++number), with_tabs(markdown)});
    }
    return out;
}

// Records "case NUMBER MD_BYTES HTML_BYTES ..." followed by the Markdown and the HTML.
inline std::vector<SuiteInput> gfm_examples() {
    std::vector<SuiteInput> out;
#ifdef MORV_GFM_CASES
    std::string data = read_all(MORV_GFM_CASES);
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        if (nl == std::string::npos)
            break;
        std::istringstream header(data.substr(pos, nl - pos));
        pos = nl + 1;
        std::string word;
        int number = 0;
        std::size_t md = 0, html = 0;
        header >> word >> number >> md >> html;
        out.push_back({"gfm example " + std::to_string(number), data.substr(pos, md)});
        pos += md + html;
    }
#endif
    return out;
}

inline std::vector<SuiteInput> fixtures() {
    std::vector<SuiteInput> out;
    for (const auto& entry : std::filesystem::directory_iterator(MORV_TESTDATA "/markdown"))
        if (entry.path().extension() == ".md")
            out.push_back({entry.path().filename().string(), read_all(entry.path())});
    std::ranges::sort(out, {}, &SuiteInput::name);
    return out;
}

// Every example of both suites and every fixture.
inline std::vector<SuiteInput> all_suite_inputs() {
    std::vector<SuiteInput> out = commonmark_examples();
    for (auto* more : {gfm_examples, fixtures})
        for (SuiteInput& input : more())
            out.push_back(std::move(input));
    return out;
}

inline std::string to_crlf(std::string_view text) {
    std::string lf = normalize_line_endings(std::string(text));
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The input as written, with CR LF line endings, with a byte-order mark, and with both; each
// named "<input>, <variant>".
inline std::vector<SuiteInput> line_ending_variants(const SuiteInput& input) {
    return {
        {input.name + ", as written", input.text},
        {input.name + ", CR LF", to_crlf(input.text)},
        {input.name + ", byte-order mark", "\xEF\xBB\xBF" + input.text},
        {input.name + ", CR LF and byte-order mark", "\xEF\xBB\xBF" + to_crlf(input.text)},
    };
}

}  // namespace morv::testing
