// The inputs of the parse, read and write benchmarks, each of at least 2,000 KiB: the
// CommonMark spec (npm package commonmark-spec) repeated, and the Markdown reference of Node.js
// that Debian's nodejs package ships in /usr/share/doc/nodejs/api, whole files in name order.
// Header-only and standard library only, so that platform and core benchmarks share them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/commonmark_examples.hpp"

namespace morv::testing {

inline constexpr std::size_t BENCH_INPUT_BYTES = 2000 * 1024;
inline constexpr const char* DEBIAN_DOCS_FOLDER = "/usr/share/doc/nodejs/api";

enum class BenchInput { Spec, DebianDocs };

inline const char* bench_input_name(BenchInput input) {
    return input == BenchInput::Spec ? "commonmark_spec" : "nodejs_docs";
}

// The text of an input; empty when its package is not installed.
inline const std::string& bench_input(BenchInput input) {
    static const std::string spec = [] {
        std::string one = read_file_bytes(std::string(COMMONMARK_SPEC_PATH));
        std::string out;
        while (!one.empty() && out.size() < BENCH_INPUT_BYTES)
            out += one + "\n";
        return out;
    }();
    static const std::string docs = [] {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(DEBIAN_DOCS_FOLDER, ec))
            if (entry.path().extension() == ".md")
                files.push_back(entry.path());
        std::ranges::sort(files);
        std::string out;
        for (std::size_t i = 0; !files.empty() && out.size() < BENCH_INPUT_BYTES; ++i)
            out += read_file_bytes(files[i % files.size()]) + "\n";
        return out;
    }();
    return input == BenchInput::Spec ? spec : docs;
}

}  // namespace morv::testing
