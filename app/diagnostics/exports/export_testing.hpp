// What the export self-test tests share: a private temporary folder for everything the checks
// create (so that a test can see it emptied), printed lines caught in a file, and outside tools.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/diagnostics/exports/tool_run.hpp"

namespace morv::diagnostics::testing {

// Points TMPDIR at a fresh folder for the test's life and restores it after.
class PrivateTemp {
public:
    PrivateTemp() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morv-exports-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : "";
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTemp() {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // What is left in it apart from `keep`.
    std::vector<std::string> leftovers(const std::filesystem::path& keep = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            if (entry.path() != keep)
                names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};

// A FILE* whose contents can be read back.
class Caught {
public:
    Caught() : file_(std::tmpfile()) {}
    ~Caught() { std::fclose(file_); }
    std::FILE* get() { return file_; }
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    std::FILE* file_;
};

// An executable shell script `name` in `folder` running `body`.
inline std::filesystem::path fake_tool(const std::filesystem::path& folder, const std::string& name,
                                       const std::string& body) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

// The tool's standard output when it ran clean; a test failure otherwise.
inline std::string tool_text(const std::filesystem::path& program, std::vector<std::string> arguments) {
    auto run = run_tool(program, arguments);
    if (!run) {
        ADD_FAILURE() << run.error().text;
        return {};
    }
    EXPECT_EQ(run->status, 0) << program << " " << run->err;
    EXPECT_EQ(run->err, "") << program;
    return run->out;
}

}  // namespace morv::diagnostics::testing
