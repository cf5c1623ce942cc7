// Confined children: exit statuses, start failures, the redirected output, and that nothing
// outlives a Child, whether it is waited for, killed or dropped.
#include "platform/process/process.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace morv::process {
namespace {

// The 10 comes back as the `ulimit -t` line of the output test, so a change here must be made
// there too.
constexpr ChildLimits LIMITS{1ull << 30, 10};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Unwraps the two layers of try_wait: an error means the wait itself failed, an empty optional
// means the child still runs, and a value is its status. There is no deadline, so a script passed
// here must end by itself.
Result<int> wait_for(Child& child) {
    for (;;) {
        auto status = child.try_wait();
        if (!status)
            return std::unexpected(status.error());
        if (*status)
            return **status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// waitpid gives -1 with ECHILD only when this process has no child at all. A running child would
// give 0 and an unreaped one its pid, so leaks of both kinds show.
void expect_no_children() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessSpawn, ExitStatusesAndSignals) {
    // The shell signals itself through `$$`. A death by signal reads as 128 plus the signal
    // number, so SIGTERM (15) gives 143.
    const std::pair<std::string, int> cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -SEGV $$", 128 + SIGSEGV}};
    for (const auto& [script, want] : cases) {
        SCOPED_TRACE(script);
        const std::string args[] = {"-c", script};
        auto child = spawn_confined("/bin/sh", args, -1, LIMITS);
        ASSERT_TRUE(child) << child.error().text;
        EXPECT_EQ(wait_for(*child), want);
    }
    expect_no_children();
}

TEST(ProcessSpawn, LimitsLeftAtZeroAreNotImposed) {
    // A zero CPU limit would end the child at its first second of work, or at once.
    const std::string args[] = {"-c", "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; exit 7"};
    auto child = spawn_confined("/bin/sh", args, -1, ChildLimits{});
    ASSERT_TRUE(child) << child.error().text;
    // Exit code 7 shows that the loop ran to its end; a death by signal would read above 128.
    EXPECT_EQ(wait_for(*child), 7);
    expect_no_children();
}

TEST(ProcessSpawn, StartFailuresGiveTheSystemText) {
    fs::ScratchFolder dir;
    auto missing = spawn_confined(dir / "missing", {}, -1, LIMITS);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory");
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the spawn. It is created without an execute bit, hence the refusal below.
        std::ofstream(dir / "plain") << "not a program";
    }
    auto not_executable = spawn_confined(dir / "plain", {}, -1, LIMITS);
    ASSERT_FALSE(not_executable);
    EXPECT_EQ(not_executable.error().text, "Permission denied");
    EXPECT_FALSE(spawn_confined("sh", {}, -1, LIMITS));  // never looked up on PATH
    expect_no_children();
}

TEST(ProcessSpawn, OutputEnvironmentLimitsAndDescriptors) {
    fs::ScratchFolder dir;
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const int stray = ::open("/dev/null", O_RDONLY);  // inheritable, yet must not be inherited
    ::setenv("MORV_PROCESS_SECRET", "x", 1);
    // Expected line by line: the variable is absent, the core limit is 0, the CPU limit is 10, and
    // `read` fails at once because standard input is at its end. "oops" goes to standard error and
    // must not reach the file.
    const std::string args[] = {"-c", "echo \"[$MORV_PROCESS_SECRET]\"; ulimit -c; ulimit -t; read line; "
                                      "echo \"read=$?\"; echo oops >&2; [ -e /proc/self/fd/" +
                                          std::to_string(stray) + " ] && echo stray"};
    auto child = spawn_confined("/bin/sh", args, out, LIMITS);
    ::unsetenv("MORV_PROCESS_SECRET");
    ::close(stray);
    ::close(out);
    // Checked only after the variable and both descriptors are cleaned up, since a failed ASSERT
    // returns from the test at once.
    ASSERT_TRUE(child);
    EXPECT_EQ(wait_for(*child), 1);  // the last test failed: no stray descriptor
    EXPECT_EQ(slurp(dir / "out"), "[]\n0\n10\nread=1\n");
}

TEST(ProcessSpawn, KillingAndDroppingReapTheGroup) {
    fs::ScratchFolder dir;
    // The sleeper is a child of the shell and so a grandchild of this test, which makes it
    // reachable only through the group.
    const std::string args[] = {"-c", "/bin/sleep 60 & echo $! > " + (dir / "pid").string() + "; wait"};
    {
        auto child = spawn_confined("/bin/sh", args, -1, LIMITS);
        ASSERT_TRUE(child);
        while (slurp(dir / "pid").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto status = child->try_wait();
        ASSERT_TRUE(status);
        EXPECT_FALSE(*status);  // still running
    }  // dropped
    expect_no_children();
    // waitpid cannot answer for a grandchild, so its /proc entry is polled instead, for 200 rounds
    // of 10 ms, or about 2 s.
    const pid_t sleeper = std::stoi(slurp(dir / "pid"));
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        const std::string stat = slurp("/proc/" + std::to_string(sleeper) + "/stat");
        // Gone means one of three things: no stat file, a zombie that its new parent has yet to
        // reap, or a pid that now belongs to a program of another name.
        gone = stat.empty() || stat.find(") Z") != std::string::npos || stat.find("(sleep)") == std::string::npos;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);

    const std::string sleep_args[] = {"60"};
    auto child = spawn_confined("/bin/sleep", sleep_args, -1, LIMITS);
    ASSERT_TRUE(child);
    child->kill_and_reap();
    EXPECT_EQ(child->pid(), -1);
    // Once reaped there is no status left to ask for, so try_wait returns an error and not an
    // empty optional.
    EXPECT_FALSE(child->try_wait());
    expect_no_children();
}

TEST(ProcessSpawn, ExecutableFolderIsThisTestsFolder) {
    auto folder = executable_folder();
    ASSERT_TRUE(folder);
    // Depends on the test binary being named process_tests.
    EXPECT_TRUE(std::filesystem::exists(*folder / "process_tests"));
}

}  // namespace
}  // namespace morv::process
