// Running an outside program over a batch of texts, for the copy tests' oracles (html5lib,
// Python's csv module, cmark-gfm). Each test process writes its own input file, since CTest runs
// the cases of one executable side by side.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morv::clipboard::testing {

// A file name of this process, under the test's temporary folder.
inline std::string oracle_file(std::string_view stem) {
    return ::testing::TempDir() + std::string(stem) + "." + std::to_string(::getpid());
}

// The standard output of `command` with `path` as its last argument, or nothing when it fails.
inline std::string run_on_file(const std::string& command, const std::string& path) {
    FILE* pipe = ::popen((command + " '" + path + "'").c_str(), "r");
    if (!pipe)
        return {};
    std::string all;
    char buf[65536];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        all.append(buf, n);
    if (::pclose(pipe) != 0)
        return {};
    return all;
}

// Writes the texts as records ("<bytes>\n<text>") and returns the command's answer lines.
inline std::vector<std::string> run_on_records(const std::string& command, std::string_view stem,
                                               const std::vector<std::string>& texts) {
    std::string path = oracle_file(stem);
    {
        std::ofstream out(path, std::ios::binary);
        for (const std::string& text : texts)
            out << text.size() << '\n' << text;
    }
    std::istringstream in(run_on_file(command, path));
    std::remove(path.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace morv::clipboard::testing
