// Test support for ZIP packages: running Debian's archive tools and Python on written files,
// and a sample package.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip::testing {

using morv::fs::read_bytes;
using morv::fs::ScratchFolder;
using morv::fs::write_bytes;

// One argument quoted for /bin/sh.
inline std::string sh_quote(std::string_view arg) {
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Said {
    int status = -1;
    std::string text;  // standard output and standard error together
};

// Runs a program through the shell with its arguments quoted, standard input from /dev/null.
inline Said run(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv)
        command += sh_quote(a) + " ";
    command += "</dev/null 2>&1";
    Said said;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return said;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.text.append(buffer, n);
    int status = ::pclose(pipe);
    said.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return said;
}

// Runs a Python program with the arguments given.
inline Said python(std::string_view program, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", std::string(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// A package of the parts given in order, each compressible unless its name ends in ".png".
inline std::string package_of(const std::vector<PackagePart>& parts) {
    ZipPackage package;
    for (const PackagePart& p : parts)
        if (!add_package_part(package, p.name, p.data, p.name.ends_with(".png")))
            std::abort();
    auto bytes = finish_package(std::move(package));
    if (!bytes)
        std::abort();
    return *bytes;
}

}  // namespace morv::zip::testing
