// The event loop on the X11 back end, on an X server of the test's own: what the window system
// holds when the loop wakes is all delivered before the cycle's redraws, and a lone event costs
// the one pass over the sources that dispatched it.
//
// GTK opens one display per process, so each test runs in a process of its own (as CTest runs
// them).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/window/window.hpp"
#include "testing/x_session.hpp"

// Last: Xlib's macros clash with our names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace morv::window {
namespace {

using namespace std::chrono_literals;

struct Script : EventHandler {
    std::function<void(EventLoop&, WindowId, const WindowEvent&)> on_window;
    std::function<void(EventLoop&)> on_wait;
    void resumed(EventLoop&) override {}
    void user_event(EventLoop&, std::unique_ptr<UserEvent>) override {}
    void window_event(EventLoop& loop, WindowId id, const WindowEvent& event) override {
        if (on_window)
            on_window(loop, id, event);
    }
    void about_to_wait(EventLoop& loop) override {
        if (on_wait)
            on_wait(loop);
    }
    void loop_exiting(EventLoop&) override {}
};

class X11Loop : public testing::XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        if (HasFatalFailure())
            return;
        use_display_here();
        sender_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(sender_, nullptr);
    }
    void TearDown() override {
        window_.reset();
        loop_.reset();  // while the server still runs
        if (sender_)
            XCloseDisplay(sender_);
        XSession::TearDown();
    }

    // Key presses and releases typed into the window through XTest, all in the server before
    // this returns.
    void type_keys(unsigned long window, int pairs) {
        focus(window);
        const KeyCode code = XKeysymToKeycode(sender_, XK_a);
        for (int i = 0; i < pairs; ++i) {
            XTestFakeKeyEvent(sender_, code, True, CurrentTime);
            XTestFakeKeyEvent(sender_, code, False, CurrentTime);
        }
        XSync(sender_, False);
    }

    void focus(unsigned long window) {
        XSetInputFocus(sender_, window, RevertToPointerRoot, CurrentTime);
        XSync(sender_, False);
    }

    // One key event, in the server before this returns.
    void press(bool down) {
        XTestFakeKeyEvent(sender_, XKeysymToKeycode(sender_, XK_a), down ? True : False, CurrentTime);
        XSync(sender_, False);
    }

    // The X11 loop with one small window.
    void open_loop_and_window() {
        auto opened = EventLoop::open_x11();
        ASSERT_TRUE(opened) << opened.error().text;
        loop_.emplace(std::move(*opened));
        WindowAttributes attributes;
        attributes.width = 200;
        attributes.height = 120;
        auto window = loop_->create_window(attributes);
        ASSERT_TRUE(window) << window.error().text;
        window_ = *window;
    }

    Display* sender_ = nullptr;
    std::optional<EventLoop> loop_;
    std::optional<Window> window_;
};

TEST_F(X11Loop, KeysThatArriveTogetherAreAllDeliveredInTheCycleTheyWokeItIn) {
    open_loop_and_window();
    ASSERT_FALSE(HasFatalFailure());
    EventLoop& loop = *loop_;
    Window* window = &*window_;

    constexpr int PAIRS = 12;
    struct Arrival {
        std::uint64_t cycle;
        bool pressed;
    };
    std::vector<Arrival> keys;
    std::optional<std::uint64_t> redraw_cycle_after_keys;
    bool sent = false;
    const Instant limit = loop.now() + 20s;
    const Instant settle = loop.now() + 300ms;  // the window mapped and its first events handled

    Script script;
    script.on_window = [&](EventLoop& l, WindowId, const WindowEvent& event) {
        if (auto* key = std::get_if<KeyboardInput>(&event)) {
            keys.push_back({l.cycles(), key->pressed});
            window->request_redraw();
        } else if (std::holds_alternative<RedrawRequested>(event) && !keys.empty() && !redraw_cycle_after_keys) {
            redraw_cycle_after_keys = l.cycles();
        }
    };
    script.on_wait = [&](EventLoop& l) {
        const Instant now = l.now();
        if (now >= limit || keys.size() == 2 * PAIRS) {
            l.exit();
            return;
        }
        if (!sent && now >= settle && window->xlib_handle()) {
            type_keys(window->xlib_handle()->window, PAIRS);
            sent = true;
        }
        l.set_control_flow(sent ? ControlFlow::wait_until(limit) : ControlFlow::wait_until(now + 20ms));
    };
    loop.run(script);

    ASSERT_TRUE(sent) << "the window never had an X window to send to";
    ASSERT_EQ(keys.size(), 2u * PAIRS) << "key events were lost";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].pressed, i % 2 == 0) << "key event " << i << " out of order";
        EXPECT_EQ(keys[i].cycle, keys.front().cycle) << "key event " << i << " waited for a later cycle";
    }
    // The redraw the keys asked for comes in their cycle, after all of them.
    ASSERT_TRUE(redraw_cycle_after_keys.has_value());
    EXPECT_EQ(*redraw_cycle_after_keys, keys.front().cycle);
}

// Each key event reaches an idle loop on its own. The pass that dispatched it ends the sleep, and
// no second pass looks for more: the fewest passes any of them took, from the sleep's start to
// the event's delivery, is one (other wake-ups, such as a property the toolkit changes after a
// press, may add passes to some).
TEST_F(X11Loop, AKeyAloneCostsOnePass) {
    open_loop_and_window();
    ASSERT_FALSE(HasFatalFailure());
    EventLoop& loop = *loop_;
    Window* window = &*window_;

    constexpr int EVENTS = 8;
    std::vector<std::uint64_t> costs;
    std::optional<std::uint64_t> passes_at_send;
    bool focused = false;
    int sent = 0;
    const Instant limit = loop.now() + 20s;
    const Instant settle = loop.now() + 300ms;
    Instant next = settle;

    Script script;
    script.on_window = [&](EventLoop& l, WindowId, const WindowEvent& event) {
        if (std::holds_alternative<KeyboardInput>(event) && passes_at_send) {
            costs.push_back(l.passes() - *passes_at_send);
            passes_at_send.reset();
        }
    };
    script.on_wait = [&](EventLoop& l) {
        const Instant now = l.now();
        if (now >= limit || (sent == EVENTS && !passes_at_send)) {
            l.exit();
            return;
        }
        if (!focused && now >= settle && window->xlib_handle()) {
            focus(window->xlib_handle()->window);
            focused = true;
            next = now + 100ms;  // the focus change handled first
        } else if (focused && !passes_at_send && sent < EVENTS && now >= next) {
            press(sent % 2 == 0);
            ++sent;
            passes_at_send = l.passes();
            next = now + 30ms;
        }
        l.set_control_flow(passes_at_send ? ControlFlow::wait_until(limit) : ControlFlow::wait_until(next));
    };
    loop.run(script);

    ASSERT_EQ(costs.size(), std::size_t(EVENTS)) << "key events were lost";
    EXPECT_EQ(*std::min_element(costs.begin(), costs.end()), 1u);
}

}  // namespace
}  // namespace morv::window
