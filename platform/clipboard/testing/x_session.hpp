// For the clipboard tests under X: the X session of testing/x_session.hpp (on a small screen),
// the window layer's X11 loop on it in this process, xclip as the other application, and a loop
// that runs a script of steps while it keeps handling events.
//
// GTK opens one display per process, so each test runs in a process of its own (as CTest runs
// them); a second X session in one process is skipped.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.hpp"
#include "testing/x_session.hpp"

namespace morv::clipboard::testing {

using morv::testing::Child;
using morv::testing::Clock;
using morv::testing::read_text;
using namespace std::chrono_literals;

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

// An X session with DISPLAY set for this process, GTK open on it, and xclip helpers. A loop
// runs once, so every script gets a new one.
class LoopSession : public morv::testing::XSession {
protected:
    LoopSession() {
        screen_ = "640x480x24";
        checked_app_ = false;
    }

    void SetUp() override {
        static bool used = false;
        if (used)
            GTEST_SKIP() << "one X session per process: run the cases one by one, as CTest does";
        used = true;
        XSession::SetUp();
        if (HasFatalFailure())
            return;
        use_display_here();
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
        XSession::TearDown();
    }

    // Runs xclip to its end within 10 s; its output. Only while this process owns nothing: no
    // loop serves our side meanwhile.
    std::optional<std::string> xclip(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xclip"};
        argv.insert(argv.end(), args.begin(), args.end());
        return tool(argv, 10s);
    }

    // xclip in the foreground as the clipboard's owner of `target` with these bytes, once it
    // answers for it.
    void own_with_xclip(const std::string& target, std::string_view bytes) {
        owner_.stop();
        std::filesystem::path file = dir_ / "owned.bin";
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
        FAIL() << "xclip did not take the clipboard: " << read_text(dir_ / "owner.err");
    }

    Child owner_;
    std::optional<window::EventLoop> loop_;
};

}  // namespace morv::clipboard::testing
