// Test support: HOME and XDG_CONFIG_HOME pointed at one fresh folder for the whole test
// program, before anything asks Enchant (or GLib, which reads them once) for its folders, so
// personal word lists and ordering files are the test's own. CTest runs every case in a
// process of its own, so every case starts with an empty folder.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace morv::spell::testing {

inline std::filesystem::path& config_home_path() {
    static std::filesystem::path path;
    return path;
}

// The folder XDG_CONFIG_HOME names; HOME is its parent.
inline const std::filesystem::path& config_home() { return config_home_path(); }

class ConfigHome : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "morv-spell-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        home_ = pattern;
        config_home_path() = home_ / "config";
        std::filesystem::create_directories(config_home_path());
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_home_path().c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

private:
    std::filesystem::path home_;
};

}  // namespace morv::spell::testing
