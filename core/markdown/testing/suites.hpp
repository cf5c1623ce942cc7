// The Markdown inputs that the reader, writer and engine tests run over: every CommonMark
// example (MORV_NPM_DIR), every GFM example (the MORV_GFM_CASES file the parser's build
// extracts; none when it is not defined) and our fixtures in testdata/markdown, each also with
// CR LF line endings and a byte-order mark.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/markdown/write.hpp"
#include "core/model/sanitize.hpp"
#include "testing/commonmark_examples.hpp"
#include "testing/gfm_cases.hpp"

namespace morv::testing {

struct SuiteInput {
    std::string name;
    std::string text;
};

inline std::string read_all(const std::filesystem::path& path) { return read_file_bytes(path); }

inline std::vector<SuiteInput> commonmark_examples() {
    std::vector<SuiteInput> out;
    for (SuiteExample& example : commonmark_spec_examples())
        out.push_back({"commonmark example " + std::to_string(example.number), std::move(example.markdown)});
    return out;
}

inline std::vector<SuiteInput> gfm_examples() {
    std::vector<SuiteInput> out;
#ifdef MORV_GFM_CASES
    for (SuiteExample& example : read_gfm_cases(MORV_GFM_CASES))
        out.push_back({"gfm example " + std::to_string(example.number), std::move(example.markdown)});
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

// Real Markdown that Debian ships with packages the build already installs.
inline std::vector<SuiteInput> debian_documents() {
    std::vector<SuiteInput> out;
    for (const char* dir : {"/usr/share/doc/libbenchmark-dev", "/usr/share/doc/fonts-ebgaramond",
                            "/usr/share/doc/fonts-dejavu-core", "/usr/share/doc/libgtest-dev", "/usr/share/doc/nodejs"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".md" && it->is_regular_file() && it->file_size() < 200000)
                out.push_back({it->path().string(), read_all(it->path())});
        }
    }
    std::ranges::sort(out, {}, &SuiteInput::name);
    return out;
}

}  // namespace morv::testing
