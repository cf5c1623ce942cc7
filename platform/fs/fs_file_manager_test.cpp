// A stand-in xdg-open on PATH records its argument and its pid, then stays running: the call must
// return while it runs.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// Replaces PATH for the lifetime of the object. The old value is copied into a string before
// setenv runs, since the pointer from getenv may not outlast the change.
struct PathScope {
    explicit PathScope(const std::string& value) : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", value.c_str(), 1);
    }
    ~PathScope() { ::setenv("PATH", old.c_str(), 1); }
    std::string old;
};

// Polls for up to 1000 * 10 ms, about ten seconds, then gives the final answer.
bool wait_for(const stdfs::path& path) {
    for (int i = 0; i < 1000 && !stdfs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return stdfs::exists(path);
}

TEST(FileManager, StartsXdgOpenWithoutWaiting) {
    ScratchFolder dir;
    stdfs::create_directory(dir / "bin");
    stdfs::create_directory(dir / "-docs");
    stdfs::path marker = dir / "opened", pid_file = dir / "pid";
    // The script writes its pid to pid.tmp and renames it, so pid_file appears only when complete.
    // exec keeps the same pid for sleep, which lets the test probe and kill it.
    write_bytes(dir / "bin" / "xdg-open",
                "#!/bin/sh\necho $$ > '" + (dir / "pid.tmp").string() + "'\nmv '" + (dir / "pid.tmp").string() +
                    "' '" + pid_file.string() + "'\nprintf %s \"$1\" > '" + marker.string() + "'\nexec sleep 30\n");
    ::chmod((dir / "bin" / "xdg-open").c_str(), 0755);

    stdfs::path cwd = stdfs::current_path();
    stdfs::current_path(dir.path());
    Result<void> r;
    {
        PathScope path((dir / "bin").string() + ":/usr/bin:/bin");
        r = open_in_file_manager("-docs");  // relative, and shaped like an option
    }
    stdfs::current_path(cwd);
    ASSERT_TRUE(r) << r.error().text;

    ASSERT_TRUE(wait_for(pid_file));
    pid_t pid = std::stoi(read_bytes(pid_file));
    // Signal 0 delivers nothing and only checks that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "the stand-in already ended, so the call waited for it";
    ASSERT_TRUE(wait_for(marker));
    // The shell creates the marker before printf fills it, so an existing marker may still be
    // empty; this waits about one more second.
    for (int i = 0; i < 100 && read_bytes(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_bytes(marker), (dir / "-docs").string());
    ::kill(pid, SIGKILL);
}

TEST(FileManager, ReportsAMissingXdgOpen) {
    ScratchFolder dir;
    // The only folder on PATH is empty, so no xdg-open can be found.
    PathScope path(dir.path().string());
    auto r = open_in_file_manager(dir.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "xdg-open is not installed");
}

}  // namespace
}  // namespace morv::fs
