// Opening the command-line document under X11: each test starts its own Xvfb and runs the built
// morv-app on files in its own folder, with lavapipe as the only Vulkan driver. A document that
// cannot be opened ends the program with the reason; a FIFO is refused without waiting for a
// writer; a missing file opens as a window bound to its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Binary mode keeps bytes such as 0xFF as they are on disk. A file that cannot be opened yields an
// empty string, so failure messages can quote a log without checking that it exists.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with its output in files, stopped by its id when the test ends.
class Child {
public:
    Child() = default;
    // A copy would hold the same process id, and both objects would then signal and reap one
    // process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Spawns argv[0], which must be present, with `env` as its whole environment. Input comes from
    // /dev/null, and a non-negative `extra_fd` appears in the child as descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const stdfs::path& out,
               const stdfs::path& err, int extra_fd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC lets one path serve many runs: find_window reuses tool.out, and each search must
        // see its own output alone.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extra_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        // The pointers refer to the strings in `argv` and `env`, which outlive the spawn call.
        // Both arrays must end with a null pointer, because posix_spawnp takes no length.
        std::vector<char*> args, envs;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
        posix_spawn_file_actions_destroy(&actions);
        // After a failed spawn the id has no defined value. Setting -1 makes wait() and stop()
        // return at once instead of acting on some other process.
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    // The wait status once the child has ended within `limit`; none (and the child killed) when not.
    std::optional<int> wait(Clock::duration limit) {
        // With no process left to wait for, the answer is the status of an earlier wait, or none
        // if the child was not started or was ended by stop().
        if (pid_ <= 0)
            return status_;
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs, so the loop looks again every 10 ms.
            // Clearing pid_ once the child is reaped matters because the system may give the
            // number to another process, which a later stop() would then signal.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        stop();
        return std::nullopt;
    }

    // Asks with SIGTERM, polls for about 2 s (200 × 10 ms), then uses SIGKILL and a blocking wait
    // so that no zombie remains. Calling it again does nothing, as happens when the destructor
    // follows TearDown.
    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS. It is not a plain
    // exit code.
    std::optional<int> status_;
};

// Matches by prefix because the file name may carry an architecture, as in lvp_icd.x86_64.json.
// The result is empty when no entry matches.
std::string lavapipe_manifest() {
    for (auto& entry : stdfs::directory_iterator("/usr/share/vulkan/icd.d"))
        if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
            return entry.path().string();
    return {};
}

// Gives each test a folder, an X server and a process slot of its own, so neither files nor window
// names from one test can be seen by another.
class WindowFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / fmt::format("morv-window-files-{}", random());
        stdfs::create_directories(dir_ / "home");
        stdfs::create_directories(dir_ / "runtime");
        // The runtime folder has to belong to its user alone (mode 0700). The mode
        // create_directories leaves depends on the umask, so it is set explicitly.
        stdfs::permissions(dir_ / "runtime", stdfs::perms::owner_all);
        start_xvfb();
    }

    void TearDown() override {
        // The application goes first, while its display still exists, and then the server. The
        // folder is removed last because both write their output there; with `ec` a failed removal
        // does not throw.
        app_.stop();
        xvfb_.stop();
        if (!HasFailure()) {
            std::error_code ec;
            stdfs::remove_all(dir_, ec);
        } else {
            std::cerr << "kept " << dir_ << " for a look\n";
        }
    }

    // With -displayfd 3, Xvfb picks a free display itself and writes the number and a newline to
    // descriptor 3, the write end of this pipe. Tests running side by side therefore need no
    // agreed display numbers.
    void start_xvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool started = xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                                   {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")},
                                   dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        // The parent must give up its write end. Otherwise read() would not report end of file
        // when Xvfb dies early, and the loop below would use up its 15 s.
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start Xvfb";
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = Clock::now() + 15s;
        // The number may arrive in pieces, so only the newline marks it complete: "10" followed by
        // "1\n" gives display ":101". Each poll lasts at most 100 ms, so the deadline is checked
        // regularly.
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) > 0) {
                char buf[16];
                auto n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << read_text(dir_ / "xvfb.err");
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    // This list replaces the environment of the test run instead of adding to it. No session bus
    // address, Wayland display or user configuration folder is passed on from the developer's
    // desktop.
    std::vector<std::string> environment() const {
        std::string home = (dir_ / "home").string();
        std::string icd = lavapipe_manifest();
        return {
            "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"),
            "HOME=" + home,
            "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "LANG=C.UTF-8",
            "GSETTINGS_BACKEND=memory",
            "GIO_USE_VFS=local",
            "NO_AT_BRIDGE=1",
            "VK_ICD_FILENAMES=" + icd,
            "VK_DRIVER_FILES=" + icd,
            "DISPLAY=" + display_,
        };
    }

    // The id of a window with exactly this name, found within `limit`.
    std::optional<std::string> find_window(const std::string& name, Clock::duration limit) {
        // xdotool reads the name as a regular expression, hence the anchors: without them a longer
        // title containing the name would match too. It exits with a non-zero status when nothing
        // matches, which here means trying again after 100 ms.
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            Child tool;
            auto out = dir_ / "tool.out";
            if (tool.start({"xdotool", "search", "--name", "^" + name + "$"}, environment(), out, dir_ / "tool.err")) {
                auto status = tool.wait(15s);
                std::string found = read_text(out);
                if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && !found.empty())
                    return found.substr(0, found.find('\n'));
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // Runs morv-app on `document` and expects it to end within 10 s with status 1 and `message`.
    void expect_refused(const stdfs::path& document, const std::string& reason) {
        // A process that opened a window instead of refusing would still be running after 10 s.
        // wait() then stops it and returns none, which fails the test with the process's error
        // output.
        ASSERT_TRUE(app_.start({MORV_APP_BINARY, document.string()}, environment(), dir_ / "app.out", dir_ / "app.err"));
        auto status = app_.wait(10s);
        ASSERT_TRUE(status) << "morv-app did not end: " << read_text(dir_ / "app.err");
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        // Without a session bus the process also says once that it runs alone.
        std::string err = read_text(dir_ / "app.err");
        const std::string alone = "morv: no single running instance (";
        // Drops that one line, newline included. If the newline were absent, npos + 1 wraps to 0
        // and nothing is erased, so the comparison below would show the whole text.
        if (err.rfind(alone, 0) == 0)
            err.erase(0, err.find('\n') + 1);
        // Compares the whole output, so an additional line on standard error fails the test as
        // well.
        EXPECT_EQ(err, fmt::format("morv: Could not open {}: {}\n", document.string(), reason));
    }

    stdfs::path dir_;
    std::string display_;
    // Members are destroyed in reverse order, so app_ is stopped before xvfb_ even without
    // TearDown.
    Child xvfb_, app_;
};

TEST_F(WindowFiles, TheCommandLineDocumentNamesItsWindow) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // application starts.
    std::ofstream(dir_ / "a.md") << "# A\n\nText.\n";
    ASSERT_TRUE(app_.start({MORV_APP_BINARY, (dir_ / "a.md").string()}, environment(), dir_ / "app.out",
                           dir_ / "app.err"));
    EXPECT_TRUE(find_window("Morv — a.md", 30s)) << read_text(dir_ / "app.err");
}

TEST_F(WindowFiles, AFolderIsNotARegularFile) {
    stdfs::create_directories(dir_ / "dir");
    expect_refused(dir_ / "dir", "not a regular file");
}

// The byte 0xFF cannot occur in UTF-8. The last check makes sure that the refusal left the file's
// bytes untouched.
TEST_F(WindowFiles, InvalidUtf8IsRefused) {
    std::ofstream(dir_ / "bad.md", std::ios::binary) << "abc\xff\n";
    expect_refused(dir_ / "bad.md", "file is not valid UTF-8");
    EXPECT_EQ(read_text(dir_ / "bad.md"), "abc\xff\n");
}

// A plain blocking open of a FIFO for reading waits until a writer appears. None does here, so
// such an open would run into the 10 s limit of expect_refused.
TEST_F(WindowFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
    ASSERT_EQ(mkfifo((dir_ / "pipe.md").c_str(), 0644), 0);
    expect_refused(dir_ / "pipe.md", "not a regular file");
}

TEST_F(WindowFiles, AMissingDocumentOpensAWindowBoundToItsName) {
    ASSERT_TRUE(app_.start({MORV_APP_BINARY, (dir_ / "missing.md").string()}, environment(), dir_ / "app.out",
                           dir_ / "app.err"));
    EXPECT_TRUE(find_window("Morv — missing.md", 30s)) << read_text(dir_ / "app.err");
    // Opening a window for a missing name must not create the file.
    EXPECT_FALSE(stdfs::exists(dir_ / "missing.md"));
}

}  // namespace
}  // namespace morv
