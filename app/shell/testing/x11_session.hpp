// What the shell's tests under X11 start: child processes with their output in files, an Xvfb
// of the test's own (on a display the server picks itself), optionally a session bus and a
// window manager, and the X tools that look at the windows. Everything started is stopped by
// its process id; every wait has a time limit.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

namespace morv::testing {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with its output in files.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // `extra_fd`: a descriptor the child gets as its descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const stdfs::path& out,
               const stdfs::path& err, int extra_fd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extra_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        std::vector<char*> args, envs;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return false;
        }
        return true;
    }

    // The wait status once the child has ended within `limit`; none (and the child killed) when not.
    std::optional<int> wait(Clock::duration limit) {
        if (pid_ <= 0)
            return status_;
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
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

    void signal(int signum) {
        if (pid_ > 0)
            kill(pid_, signum);
    }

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
    std::optional<int> status_;
};

inline std::string lavapipe_manifest() {
    for (auto& entry : stdfs::directory_iterator("/usr/share/vulkan/icd.d"))
        if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
            return entry.path().string();
    return {};
}

// Reads what a child writes to its descriptor 3 until a newline, within `limit`.
inline std::optional<std::string> read_line_from(int fd, Clock::duration limit) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && text.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            auto n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (text.find('\n') == std::string::npos)
        return std::nullopt;
    return text.substr(0, text.find('\n'));
}

// A scratch folder with a home of its own, an Xvfb, and the environment of the programs run on it.
class X11Session : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / fmt::format("morv-x11-{}", random());
        stdfs::create_directories(dir_ / "home");
        stdfs::create_directories(dir_ / "runtime");
        stdfs::permissions(dir_ / "runtime", stdfs::perms::owner_all);
        start_xvfb();
    }

    void TearDown() override {
        for (auto& child : children_)
            child->stop();
        wm_.stop();
        bus_.stop();
        xvfb_.stop();
        if (!HasFailure()) {
            std::error_code ec;
            stdfs::remove_all(dir_, ec);
        } else {
            std::cerr << "kept " << dir_ << " for a look\n";
        }
    }

    void start_xvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool started = xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                                   {"PATH=" + path_variable()}, dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start Xvfb";
        auto number = read_line_from(fds[0], 15s);
        close(fds[0]);
        ASSERT_TRUE(number) << "Xvfb did not start: " << read_text(dir_ / "xvfb.err");
        display_ = ":" + *number;
    }

    // A session bus of the test's own; its address goes into the environment of later programs.
    void start_session_bus() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool started = bus_.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                                  {"PATH=" + path_variable(), "HOME=" + (dir_ / "home").string()}, dir_ / "bus.out",
                                  dir_ / "bus.err", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start dbus-daemon";
        auto address = read_line_from(fds[0], 15s);
        close(fds[0]);
        ASSERT_TRUE(address) << "the session bus did not start: " << read_text(dir_ / "bus.err");
        bus_address_ = *address;
    }
    void stop_session_bus() { bus_.stop(); }

    // A window manager, so that windows can be iconified and restored.
    void start_window_manager() {
        ASSERT_TRUE(wm_.start({"openbox", "--sm-disable"}, environment(), dir_ / "wm.out", dir_ / "wm.err"));
        ASSERT_TRUE(eventually(15s, [&] {
            auto props = tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return props && props->find("window id") != std::string::npos;
        })) << "openbox did not start: " << read_text(dir_ / "wm.err");
    }

    static std::string path_variable() { return std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"; }

    std::vector<std::string> environment() const {
        std::string home = (dir_ / "home").string();
        std::string icd = lavapipe_manifest();
        std::vector<std::string> env = {
            "PATH=" + path_variable(),
            "HOME=" + home,
            "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "LANG=C.UTF-8",
            "GSETTINGS_BACKEND=memory",
            "GIO_USE_VFS=local",
            "NO_AT_BRIDGE=1",
            "GTK_IM_MODULE=gtk-im-context-simple",
            "VK_ICD_FILENAMES=" + icd,
            "VK_DRIVER_FILES=" + icd,
            "DISPLAY=" + display_,
        };
        if (!bus_address_.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
        return env;
    }

    // Starts a program on the display; its output goes to NAME.out and NAME.err.
    Child& start(const std::string& name, const std::vector<std::string>& argv) {
        children_.push_back(std::make_unique<Child>());
        EXPECT_TRUE(children_.back()->start(argv, environment(), dir_ / (name + ".out"), dir_ / (name + ".err")))
            << "cannot start " << argv[0];
        return *children_.back();
    }
    std::string out_of(const std::string& name) const { return read_text(dir_ / (name + ".out")); }
    std::string err_of(const std::string& name) const { return read_text(dir_ / (name + ".err")); }

    // Runs a tool to its end within 15 s; its standard output, or none when it failed.
    std::optional<std::string> tool(const std::vector<std::string>& argv) {
        Child child;
        auto out = dir_ / "tool.out", err = dir_ / "tool.err";
        if (!child.start(argv, environment(), out, err))
            return std::nullopt;
        auto status = child.wait(15s);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            last_tool_error_ = fmt::format("{}: {}", argv[0], read_text(err));
            return std::nullopt;
        }
        return read_text(out);
    }

    // Polls `step` every 100 ms until it answers true or `limit` has passed.
    bool eventually(Clock::duration limit, const std::function<bool()>& step) {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (step())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The ids of the windows with exactly this title (xdotool matches a pattern; the title is
    // checked whole).
    std::vector<std::string> windows_named(const std::string& title) {
        std::vector<std::string> ids;
        auto found = tool({"xdotool", "search", "--name", title});
        if (!found)
            return ids;
        std::istringstream lines(*found);
        for (std::string id; std::getline(lines, id);) {
            auto name = tool({"xdotool", "getwindowname", id});
            if (name && *name == title + "\n")
                ids.push_back(id);
        }
        return ids;
    }
    std::optional<std::string> wait_for_window(const std::string& title, Clock::duration limit = 30s) {
        std::optional<std::string> id;
        eventually(limit, [&] {
            auto ids = windows_named(title);
            if (!ids.empty())
                id = ids.front();
            return id.has_value();
        });
        return id;
    }

    stdfs::path dir_;
    std::string display_;
    std::string bus_address_;
    std::string last_tool_error_;
    Child xvfb_, bus_, wm_;
    std::vector<std::unique_ptr<Child>> children_;
};

}  // namespace morv::testing
