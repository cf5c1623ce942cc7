// The built program run as a process of its own, for its developer modes: the gate profile "report", no
// display, and HOME, the XDG folders and TMPDIR empty folders of the test's own that must stay
// empty (nothing of the user's is read or written, every temporary folder is removed).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

extern char** environ;

namespace morv::testing {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// A test that runs the program with `args` in a folder of its own, the gate profile "report",
// `extra` added to the environment.
class SelfTestProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / fmt::format("selftest_process_{}_{}", ::getpid(), counter_++);
        for (const char* folder : {"home", "xdg", "tmp"})
            fs::create_directories(dir_ / folder);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `program`: the binary to run, the built morv-app unless another build of it is given.
    Outcome run(std::vector<std::string> args, std::vector<std::string> extra = {}, std::string program = MORV_APP_BINARY) {
        std::vector<std::string> env = extra;  // first: the first of a name is the one read
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (v.starts_with("DISPLAY=") || v.starts_with("HOME=") || v.starts_with("MORV_") || v.starts_with("XDG_") ||
                v.starts_with("TMPDIR="))
                continue;
            env.emplace_back(v);
        }
        env.push_back("MORV_GATE_PROFILE=report");
        env.push_back("HOME=" + (dir_ / "home").string());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.push_back(fmt::format("{}={}", name, (dir_ / "xdg").string()));
        env.push_back("TMPDIR=" + (dir_ / "tmp").string());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const fs::path out = dir_ / "out", err = dir_ / "err";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&files, dir_.c_str());
        pid_t pid = 0;
        Outcome outcome;
        if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&files);
        outcome.out = read_all(out);
        outcome.err = read_all(err);
        EXPECT_TRUE(fs::is_empty(dir_ / "home")) << "a self-test wrote into HOME";
        EXPECT_TRUE(fs::is_empty(dir_ / "xdg")) << "a self-test wrote into the XDG folders";
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a self-test left a temporary folder behind";
        return outcome;
    }

    fs::path dir_;
    static inline int counter_ = 0;
};

}  // namespace morv::testing
