// Test support for the asset and image-resolution tests: real trees in a scratch folder, and the
// system's own tools (coreutils, Python) run on them as the reference.
#pragma once

#include "app/assets/asset_error.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace morv::asset_testing {

namespace stdfs = std::filesystem;
using fs::ScratchFolder;
using fs::write_bytes;
using fs::read_bytes;

struct ToolRun {
    int status = -1;
    std::string out;  // standard output with one trailing line feed removed
};

// Runs a program found on PATH with these arguments (no shell), capturing standard output.
inline ToolRun run_tool(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ToolRun run;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (run.out.ends_with('\n'))
        run.out.pop_back();
    return run;
}

// coreutils: `realpath PATH`.
inline std::string realpath_of(const stdfs::path& path) { return run_tool({"realpath", "--", path.string()}).out; }
// coreutils: the permission bits as `stat -c %a` prints them ("755").
inline std::string mode_of(const stdfs::path& path) { return run_tool({"stat", "-c", "%a", "--", path.string()}).out; }
// Python's os.path.relpath(target, start).
inline std::string python_relpath(const stdfs::path& target, const stdfs::path& start) {
    return run_tool({"python3", "-c", "import os,sys; print(os.path.relpath(sys.argv[1], sys.argv[2]))", target.string(),
                     start.string()})
        .out;
}
// coreutils: `mkfifo PATH`, `truncate -s SIZE PATH`.
inline void make_fifo(const stdfs::path& path) { ASSERT_EQ(run_tool({"mkfifo", "--", path.string()}).status, 0); }
inline void make_sized(const stdfs::path& path, std::uint64_t size) {
    ASSERT_EQ(run_tool({"truncate", "-s", std::to_string(size), "--", path.string()}).status, 0);
}

// Sets the process umask for a scope.
struct UmaskScope {
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

// What `body` reports when run without the power to read everything: as this process when it is
// not root, else in a child that has become the user "nobody" (65534) first. The trees it
// reads must be open to others.
inline std::string as_unprivileged(const std::function<std::string()>& body) {
    if (::geteuid() != 0)
        return body();
    fs::ChildResult child = fs::run_in_child([&](const std::function<void(std::string_view)>& report) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 2;
        report(body());
        return 0;
    });
    return child.status == 0 ? child.output : "child failed with " + std::to_string(child.status);
}

// "kind: text", for comparing failures in tables.
template <class T>
std::string outcome(const AssetResult<T>& r, std::string_view success = "ok") {
    if (r)
        return std::string(success);
    return std::string(asset_error_kind_name(r.error().kind)) + ": " + r.error().text;
}

}  // namespace morv::asset_testing
