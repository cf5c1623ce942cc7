// Runs a test's steps through run_app, one loop cycle at a time: each step sees the first window
// and answers true once it is done; the next step runs on a later cycle. Steps that wait for
// threads (an export, a save panel's waiter) get a wall-clock limit rather than a cycle count.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/testing/key_presses.hpp"
#include "app/shell/testing/shell_fixture.hpp"

namespace morv::testing {

using Step = std::function<bool(EditorApp&, window::EventLoop&, EditorWindow&)>;

// A key press as the window layer delivers it, with its modifiers around it.
inline void send_key(EditorApp& app, window::EventLoop& loop, EditorWindow& w, window::KeyboardInput k) {
    const WindowId id = w.window.id();
    app_window_event(app, loop, id, window::ModifiersChanged{k.modifiers});
    app_window_event(app, loop, id, k);
    app_window_event(app, loop, id, window::ModifiersChanged{});
}

// Runs `steps` over the first window of a run with `args`; a step not done within `limit` fails the test.
inline int run_steps(AppEnvironment& env, std::vector<std::string> args, std::vector<Step> steps,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    std::size_t next = 0;
    auto since = std::chrono::steady_clock::now();
    auto step = [&](EditorApp& app, window::EventLoop& loop) {
        if (loop.exiting())
            return;
        if (next < steps.size() && !app.windows.empty()) {
            if (steps[next](app, loop, app.windows.begin()->second)) {
                ++next;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > limit) {
                ADD_FAILURE() << "step " << next << " never finished";
                next = steps.size();
            }
        }
        if (next >= steps.size())
            loop.exit();
        else
            // A millisecond on, so that a virtual clock moves and the idle step's slices come due.
            loop.set_control_flow(window::ControlFlow::wait_until(loop.now() + std::chrono::milliseconds(1)));
    };
    env.on_launched = step;
    env.on_about_to_wait = step;
    return app_main(args, env);
}

}  // namespace morv::testing
