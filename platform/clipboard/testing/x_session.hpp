// For the clipboard tests under X: an Xvfb of the test's own on a display the server picks, the
// window layer's X11 loop on it, xclip as the other application, and a loop that runs a script
// of steps while it keeps handling events. Everything started is stopped by its process id, and
// every wait has a limit.
//
// GTK opens one display per process, so each test runs in a process of its own (as CTest runs
// them); a second X session in one process is skipped.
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

#include "platform/window/window.hpp"

extern char** environ;

namespace morv::clipboard::testing {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::string read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const stdfs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A child process with its output in files.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // `extra_fd`: a descriptor the child gets as its descriptor 3.
    bool start(const std::vector<std::string>& argv, const stdfs::path& out, const stdfs::path& err,
               int extra_fd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extra_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    bool running() const { return pid_ > 0; }

    // The exit status once it has ended; none while it runs.
    std::optional<int> poll() {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_;
    }

    void signal(int signum) {
        if (pid_ > 0)
            kill(pid_, signum);
    }

    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGCONT);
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

// Runs the loop through steps, each asked again after every cycle (at least every 10 ms) until
// it answers true; counts what the loop delivered meanwhile.
class ScriptedLoop : public window::EventHandler {
public:
    using Step = std::function<bool()>;

    void add(std::string name, Step step) { steps_.push_back({std::move(name), std::move(step)}); }

    // Empty when every step finished within `limit`; else the name of the step that did not.
    std::string run(window::EventLoop& loop, Clock::duration limit) {
        deadline_ = Clock::now() + limit;
        loop_ = &loop;
        loop.run(*this);
        loop_ = nullptr;
        return next_ < steps_.size() ? steps_[next_].name : std::string();
    }

    // The loop while it runs.
    window::EventLoop& loop() const { return *loop_; }

    std::size_t cycles() const { return cycles_; }
    std::size_t user_events() const { return user_events_; }

    void resumed(window::EventLoop& loop) override { loop.set_control_flow(window::ControlFlow::wait_until(loop.now())); }
    void user_event(window::EventLoop&, std::unique_ptr<window::UserEvent> event) override {
        ++user_events_;
        if (on_user_event)
            on_user_event(std::move(event));
    }
    void window_event(window::EventLoop&, window::WindowId, const window::WindowEvent&) override {}
    void loop_exiting(window::EventLoop&) override {}
    void about_to_wait(window::EventLoop& loop) override {
        ++cycles_;
        while (next_ < steps_.size() && steps_[next_].step())
            ++next_;
        if (next_ == steps_.size() || Clock::now() > deadline_) {
            loop.exit();
            return;
        }
        loop.set_control_flow(window::ControlFlow::wait_until(loop.now() + 10ms));
    }

    std::function<void(std::unique_ptr<window::UserEvent>)> on_user_event;

private:
    struct Named {
        std::string name;
        Step step;
    };
    std::vector<Named> steps_;
    std::size_t next_ = 0;
    std::size_t cycles_ = 0;
    std::size_t user_events_ = 0;
    Clock::time_point deadline_{};
    window::EventLoop* loop_ = nullptr;
};

// A fixture with an Xvfb of its own, DISPLAY set for this process, GTK open on it, and xclip
// helpers. A loop runs once, so every script gets a new one.
class XSession : public ::testing::Test {
protected:
    void SetUp() override {
        static bool used = false;
        if (used)
            GTEST_SKIP() << "one X session per process: run the cases one by one, as CTest does";
        used = true;
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / ("morv-clipboard-" + std::to_string(random()));
        stdfs::create_directories(dir_);
        start_xvfb();
        if (HasFatalFailure())
            return;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        open_loop();
    }

    void open_loop() {
        Result<window::EventLoop> loop = window::EventLoop::open_x11();
        ASSERT_TRUE(loop) << loop.error().text;
        loop_.emplace(std::move(*loop));
    }

    // Runs the script on the open loop (a new one when the last has run); empty when every step
    // finished within `limit`, else the name of the one that did not.
    std::string run(ScriptedLoop& script, Clock::duration limit) {
        if (!loop_)
            open_loop();
        if (!loop_)
            return "opening the loop";
        std::string stuck = script.run(*loop_, limit);
        loop_.reset();
        return stuck;
    }

    void TearDown() override {
        owner_.stop();
        loop_.reset();
        xvfb_.stop();
        std::error_code ec;
        if (!HasFailure())
            stdfs::remove_all(dir_, ec);
        else if (!dir_.empty())
            std::cerr << "kept " << dir_ << " for a look\n";
    }

    void start_xvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The server picks a free display and writes its number to descriptor 3 once it is ready.
        bool started = xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                                   dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start Xvfb";
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = Clock::now() + 15s;
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 100) > 0) {
                char buf[16];
                auto n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << read_file(dir_ / "xvfb.err");
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    // Runs xclip to its end within 10 s; its output. Only while this process owns nothing: no
    // loop serves our side meanwhile.
    std::optional<std::string> xclip(const std::vector<std::string>& args) {
        Child child;
        std::vector<std::string> argv = {"xclip"};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!child.start(argv, dir_ / "xclip.out", dir_ / "xclip.err"))
            return std::nullopt;
        auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (std::optional<int> status = child.poll())
                return *status == 0 ? std::optional(read_file(dir_ / "xclip.out")) : std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // xclip in the foreground as the clipboard's owner of `target` with these bytes, once it
    // answers for it.
    void own_with_xclip(const std::string& target, std::string_view bytes) {
        owner_.stop();
        stdfs::path file = dir_ / "owned.bin";
        write_file(file, bytes);
        ASSERT_TRUE(owner_.start({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()},
                                 dir_ / "owner.out", dir_ / "owner.err"));
        auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            std::optional<std::string> targets = xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"});
            if (targets && targets->find(target) != std::string::npos)
                return;
            std::this_thread::sleep_for(20ms);
        }
        FAIL() << "xclip did not take the clipboard: " << read_file(dir_ / "owner.err");
    }

    stdfs::path dir_;
    std::string display_;
    Child xvfb_;
    Child owner_;
    std::optional<window::EventLoop> loop_;
};

}  // namespace morv::clipboard::testing
