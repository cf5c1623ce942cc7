// The event loop on the headless back end: proxies from many threads, sleeping without polling,
// the one-shot deadline, nested loops holding events, signals, redraw requests and fake monitors.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/window/window.hpp"

namespace morv::window {
namespace {

using namespace std::chrono_literals;

// The sender and its running number let a test check the order of arrival for each posting thread.
struct Numbered : UserEvent {
    Numbered(int s, int n) : sender(s), number(n) {}
    int sender;
    int number;
};

// A handler whose parts a test fills in; it counts what arrived.
struct Script : EventHandler {
    std::function<void(EventLoop&)> on_resumed;
    std::function<void(EventLoop&, std::unique_ptr<UserEvent>)> on_user;
    std::function<void(EventLoop&, WindowId, const WindowEvent&)> on_window;
    std::function<void(EventLoop&)> on_wait;
    int resumed_count = 0, waits = 0, exits = 0;

    void resumed(EventLoop& loop) override {
        ++resumed_count;
        if (on_resumed)
            on_resumed(loop);
    }
    // Without on_user, the event is destroyed when this returns.
    void user_event(EventLoop& loop, std::unique_ptr<UserEvent> event) override {
        if (on_user)
            on_user(loop, std::move(event));
    }
    void window_event(EventLoop& loop, WindowId id, const WindowEvent& event) override {
        if (on_window)
            on_window(loop, id, event);
    }
    void about_to_wait(EventLoop& loop) override {
        // Raised before the callback, so on_wait sees waits == 1 on its first call.
        ++waits;
        if (on_wait)
            on_wait(loop);
    }
    void loop_exiting(EventLoop&) override { ++exits; }
};

EventLoop headless(HeadlessOptions options = {}) {
    auto loop = EventLoop::open_headless(std::move(options));
    if (!loop) {
        ADD_FAILURE() << loop.error().text;
        // ADD_FAILURE() only records the failure and goes on, and there is no loop to return here,
        // so the process stops.
        std::abort();
    }
    // A loop can be moved but not copied, and the dereferenced result is an lvalue, so the move
    // has to be spelled out.
    return std::move(*loop);
}

Window open_window(EventLoop& loop, WindowAttributes attributes = {}) {
    auto window = loop.create_window(attributes);
    if (!window) {
        ADD_FAILURE() << window.error().text;
        std::abort();
    }
    return *window;
}

// Eight threads post 10000 events each. The loop must receive all 80000 on its own thread, with
// the numbers of any one sender rising without a gap; the order between senders is left open.
TEST(Proxies, ManyThreadsArriveOnTheMainThreadInEachSendersOrder) {
    constexpr int SENDERS = 8, POSTS = 10000;
    auto loop = headless();
    auto main_thread = std::this_thread::get_id();
    std::vector<int> next(SENDERS, 0);
    int received = 0, out_of_order = 0, off_thread = 0;
    // Atomic because the sender threads raise it; the other counters are touched on the loop's
    // thread alone.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    Script script;
    // The senders start from inside the running loop, so posting and delivery overlap. Each thread
    // owns a copy of the proxy.
    script.on_resumed = [&](EventLoop& l) {
        for (int s = 0; s < SENDERS; ++s)
            threads.emplace_back([proxy = l.proxy(), s, &refused] {
                for (int n = 0; n < POSTS; ++n)
                    if (proxy.post(std::make_unique<Numbered>(s, n)))
                        ++refused;
            });
    };
    script.on_user = [&](EventLoop& l, std::unique_ptr<UserEvent> event) {
        // The cast to a reference throws if the event is of another type, so a mix-up cannot pass
        // unnoticed.
        auto& e = dynamic_cast<Numbered&>(*event);
        if (std::this_thread::get_id() != main_thread)
            ++off_thread;
        if (e.number != next[e.sender])
            ++out_of_order;
        // Continues from the number that came, so one missing event is counted once and not again
        // for all that follow.
        next[e.sender] = e.number + 1;
        // The last expected event is the sole way out of this loop; one lost post would keep it
        // from ending.
        if (++received == SENDERS * POSTS)
            l.exit();
    };
    loop.run(script);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(received, SENDERS * POSTS);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(off_thread, 0);
    EXPECT_EQ(script.exits, 1);
}

// Follows one proxy through three stages: before the run a post is kept and delivered, after the
// run it is returned while the loop object still exists, and it is returned again once that object
// is destroyed.
TEST(Proxies, APostAfterTheLoopEndedComesBack) {
    Proxy proxy;
    {
        auto loop = headless();
        proxy = loop.proxy();
        Script script;
        int delivered = 0;
        script.on_user = [&](EventLoop& l, std::unique_ptr<UserEvent> event) {
            delivered += dynamic_cast<Numbered&>(*event).number;
            l.exit();
        };
        // Posted before the loop runs: delivered once it does.
        ASSERT_EQ(proxy.post(std::make_unique<Numbered>(0, 1)), nullptr);
        loop.run(script);
        EXPECT_EQ(delivered, 1);
        // run() has closed the queue by now, so the very event that was posted comes back, still
        // holding its number 2.
        auto back = proxy.post(std::make_unique<Numbered>(0, 2));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(dynamic_cast<Numbered&>(*back).number, 2);
    }
    // From another thread, after the loop itself is gone.
    std::unique_ptr<UserEvent> back;
    // Joining at once makes it safe to read back on this thread.
    std::thread([&] { back = proxy.post(std::make_unique<Numbered>(3, 3)); }).join();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dynamic_cast<Numbered&>(*back).sender, 3);
}

// The cycle counter rises after a sleep, so the event that ends the first sleep is delivered with
// the counter at 1.
TEST(Sleeping, WithNothingToDoTheLoopSleepsUntilAPostWakesIt) {
    auto loop = headless();
    std::thread poster;
    std::optional<std::uint64_t> cycles_at_post;
    Script script;
    script.on_resumed = [&](EventLoop& l) {
        poster = std::thread([proxy = l.proxy()] {
            std::this_thread::sleep_for(300ms);
            (void)proxy.post(std::make_unique<Numbered>(0, 0));
        });
    };
    // With no deadline set, nothing but the post can end this sleep.
    script.on_wait = [](EventLoop& l) { l.set_control_flow(ControlFlow::wait()); };
    script.on_user = [&](EventLoop& l, std::unique_ptr<UserEvent>) {
        cycles_at_post = l.cycles();
        l.exit();
    };
    loop.run(script);
    poster.join();
    // One sleep, woken once: a polling loop would have cycled many times in 300 ms.
    ASSERT_TRUE(cycles_at_post);
    EXPECT_EQ(*cycles_at_post, 1u);
    EXPECT_EQ(script.waits, 1);
}

// The deadline wakes the loop once, on the real clock and on the virtual one.
class Deadline : public ::testing::TestWithParam<bool> {};

// The first wait sets a deadline 120 ms ahead and the second checks when and after how many cycles
// the loop came back. The parameter chooses the virtual clock or the real one.
TEST_P(Deadline, WaitUntilWakesTheLoopOnce) {
    HeadlessOptions options;
    options.virtual_clock = GetParam();
    auto loop = headless(options);
    Instant deadline{};
    std::optional<Instant> woke;
    std::uint64_t cycles_at_wake = 0;
    std::thread poster;
    Script script;
    script.on_wait = [&](EventLoop& l) {
        if (script.waits == 1) {
            deadline = l.now() + 120ms;
            l.set_control_flow(ControlFlow::wait_until(deadline));
        } else if (script.waits == 2) {
            woke = l.now();
            cycles_at_wake = l.cycles();
            // Then no deadline: the loop sleeps until the post below ends it.
            l.set_control_flow(ControlFlow::wait());
            // Started in the second wait, 150 ms before its post, so a deadline that fired again
            // meanwhile would show up as a third wait.
            poster = std::thread([proxy = l.proxy()] {
                std::this_thread::sleep_for(150ms);
                (void)proxy.post(std::make_unique<Numbered>(0, 0));
            });
        }
    };
    script.on_user = [](EventLoop& l, std::unique_ptr<UserEvent>) { l.exit(); };
    auto started = Clock::now();
    loop.run(script);
    poster.join();
    ASSERT_TRUE(woke);
    // Waking late is allowed, waking early is not; this is what the rounding up of the deadline
    // provides.
    EXPECT_GE(*woke, deadline);
    EXPECT_EQ(cycles_at_wake, 1u);
    EXPECT_EQ(script.waits, 2);
    if (GetParam()) {
        EXPECT_EQ(*woke, deadline);  // the virtual clock jumps straight to it
    } else {
        // Measured on the real clock from before the run, so the loop must really have slept.
        EXPECT_GE(Clock::now() - started, 120ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, Deadline, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Virtual" : "Real"; });

// The first two waits ask for a time one second in the past, and sleep() returns at once. The
// third asks for an exit, which leaves before the counter is raised: three waits, two cycles.
TEST(Sleeping, APassedDeadlineDoesNotSleep) {
    auto loop = headless({.monitors = {}, .virtual_clock = false});
    Script script;
    auto started = Clock::now();
    script.on_wait = [&](EventLoop& l) {
        if (script.waits == 3)
            l.set_control_flow(ControlFlow::exit());
        else
            l.set_control_flow(ControlFlow::wait_until(l.now() - 1s));
    };
    loop.run(script);
    EXPECT_EQ(script.waits, 3);
    EXPECT_EQ(loop.cycles(), 2u);
    EXPECT_LT(Clock::now() - started, 1s);
}

// The handler of event 1 opens a nested loop while a resize, a redraw request and more posts
// arrive. None of them may reach a handler until the nested loop has returned.
TEST(NestedLoops, HoldEveryEventUntilTheyReturn) {
    auto loop = headless();
    auto window = open_window(loop);
    std::vector<std::string> seen;
    bool nested_running = false;
    int calls_while_nested = 0;
    std::thread poster;
    std::atomic<bool> answered{false};
    Script script;
    auto note = [&](std::string what) {
        // The flag is true only around run_nested(), so a non-zero count means that a handler was
        // called from inside it.
        if (nested_running)
            ++calls_while_nested;
        seen.push_back(std::move(what));
    };
    // Posted before the first cycle, so that the nested loop starts from within an ordinary
    // delivery.
    script.on_resumed = [&](EventLoop& l) { (void)l.proxy().post(std::make_unique<Numbered>(0, 1)); };
    script.on_user = [&](EventLoop& l, std::unique_ptr<UserEvent> event) {
        int n = dynamic_cast<Numbered&>(*event).number;
        note(fmt::format("user {}", n));
        // Events 2 and 3 are only noted; the exit at 3 keeps event 4 from being delivered.
        if (n != 1) {
            if (n == 3)
                l.exit();
            return;
        }
        // A dialog's nested loop: events arrive meanwhile, the answer wakes it.
        l.inject(window.id(), Resized{{640, 480}});
        // Never seen as a redraw: the exit comes while posts are still being delivered, and
        // redraws would follow only after them.
        window.request_redraw();
        poster = std::thread([&answered, proxy = l.proxy()] {
            (void)proxy.post(std::make_unique<Numbered>(0, 2));
            (void)proxy.post(std::make_unique<Numbered>(0, 3));
            // Set before the last post on purpose. That post wakes the nested loop, which then
            // tests the flag again; without it the loop could sleep on with the answer already
            // there.
            answered = true;
            (void)proxy.post(std::make_unique<Numbered>(0, 4));
        });
        nested_running = true;
        EXPECT_EQ(l.modal_depth(), 0);
        l.run_nested([&] {
            // The depth is 1 while the condition is tested and back to 0 once run_nested() has
            // returned.
            EXPECT_EQ(l.modal_depth(), 1);
            return answered.load();
        });
        nested_running = false;
        EXPECT_EQ(l.modal_depth(), 0);
        note("answered");
    };
    script.on_window = [&](EventLoop&, WindowId, const WindowEvent& event) {
        if (auto* r = std::get_if<Resized>(&event))
            note(fmt::format("resized {}x{}", r->size.width, r->size.height));
        else if (std::holds_alternative<RedrawRequested>(event))
            note("redraw");
    };
    loop.run(script);
    poster.join();
    EXPECT_EQ(calls_while_nested, 0);
    // The held events come in order once the first handler has returned; the loop ends at 3.
    EXPECT_EQ(seen, (std::vector<std::string>{"user 1", "answered", "resized 640x480", "user 2", "user 3"}));
}

// A signal must end a waiting loop through loop_exiting(), called once. Each round opens a new
// loop, which works because the previous one is destroyed at the end of the loop body.
TEST(Signals, SigtermLeavesTheLoopThroughItsExitSequence) {
    for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
        auto loop = headless();
        Script script;
        // Raised after the loop has installed its signal sources; before that, the default action
        // would end the test process.
        script.on_resumed = [signum](EventLoop&) { std::raise(signum); };
        script.on_wait = [](EventLoop& l) { l.set_control_flow(ControlFlow::wait()); };
        loop.run(script);
        EXPECT_EQ(script.exits, 1) << signum;
        EXPECT_TRUE(loop.exiting());
    }
}

// The two requests for the first window merge into one redraw in the first cycle. The request made
// in the first wait gives the second redraw, and the second wait exits, so the list holds the
// first window's id twice.
TEST(Redraws, OnePerCycleAndNoneForAClosedWindow) {
    auto loop = headless();
    auto a = open_window(loop);
    auto b = open_window(loop);
    std::vector<std::uint64_t> redraws;
    Script script;
    script.on_resumed = [&](EventLoop&) {
        a.request_redraw();
        a.request_redraw();
        b.request_redraw();
        // Closing clears the request made just before, and the request made after it is ignored
        // because the handle is no longer usable.
        b.close();
        b.request_redraw();
    };
    script.on_window = [&](EventLoop&, WindowId id, const WindowEvent& event) {
        if (std::holds_alternative<RedrawRequested>(event))
            redraws.push_back(id.value);
    };
    script.on_wait = [&](EventLoop& l) {
        if (script.waits == 1)
            a.request_redraw();  // asked while waiting: the next cycle draws it
        else
            l.exit();
    };
    loop.run(script);
    EXPECT_EQ(redraws, (std::vector<std::uint64_t>{a.id().value, a.id().value}));
    EXPECT_TRUE(b.closed());
    EXPECT_FALSE(a.closed());
}

// The first loop has to stay alive while the second is opened, since its destruction would free
// the claim.
TEST(Loops, OnlyOneExistsAtATime) {
    auto first = headless();
    auto second = EventLoop::open_headless();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "an event loop exists already");
}

TEST(HeadlessWindows, TakeTheScaleAndPlaceOfTheirFakeMonitor) {
    HeadlessOptions options;
    // The values are the bounds, the work area and the scale. The monitors share the edge at x =
    // 1000.
    options.monitors = {{{0, 0, 1000, 1000}, {0, 30, 1000, 940}, 1},
                        {{1000, 0, 800, 600}, {1000, 0, 800, 600}, 2}};
    auto loop = headless(options);
    ASSERT_EQ(loop.available_monitors().size(), 2u);
    EXPECT_EQ(loop.primary_monitor()->bounds.width, 1000);

    WindowAttributes on_second;
    on_second.width = 500;
    on_second.height = 300;
    // x = 1100 lies on the second monitor, so scale 2 applies: 500 by 300 points become 1000 by
    // 600 pixels, and the position (1100, 50) becomes (2200, 100).
    on_second.position = LogicalRect{1100, 50, 0, 0};
    auto w = open_window(loop, on_second);
    EXPECT_EQ(w.scale_factor(), 2);
    EXPECT_EQ(w.inner_size(), (PhysicalSize{1000, 600}));
    EXPECT_EQ(w.outer_position(), (PhysicalPosition{2200, 100}));
    ASSERT_TRUE(w.current_monitor());
    // The lookup divides the stored 2200 by the scale again and finds the second monitor at 1100.
    EXPECT_EQ(w.current_monitor()->scale, 2);
    EXPECT_FALSE(w.xlib_handle());

    // With no position given, the window is placed at the origin and belongs to the first monitor.
    auto plain = open_window(loop);
    EXPECT_EQ(plain.current_monitor()->work_area, (LogicalRect{0, 30, 1000, 940}));

    // What a window system grants arrives as events, and the window reports it.
    std::vector<std::string> seen;
    Script script;
    // Queues four events in this order: a resize, a move, an occlusion and a focus for an id that
    // no window has. The handler exits at the fourth.
    script.on_resumed = [&](EventLoop& l) {
        w.request_inner_size({700, 500});
        w.set_outer_position({10, 20});
        l.inject(plain.id(), Occluded{true});
        l.inject(WindowId{999}, Focused{true});
    };
    script.on_window = [&](EventLoop& l, WindowId id, const WindowEvent& event) {
        seen.push_back(fmt::format("{} {}", id.value, event.index()));
        if (seen.size() == 4)
            l.exit();
    };
    // A title change queues no event, so it does not disturb the count of four.
    w.set_title("Morv — a.md");
    loop.run(script);
    EXPECT_EQ(w.title(), "Morv — a.md");
    EXPECT_EQ(w.inner_size(), (PhysicalSize{700, 500}));
    EXPECT_EQ(w.outer_position(), (PhysicalPosition{10, 20}));
    // inject() has copied the event's value into the window's state.
    EXPECT_TRUE(plain.occluded());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3], "999 5");  // an unknown id is passed on; the shell drops it
}

// Real time passes for 20 ms and the loop's clock stands still; advancing it by 530 ms moves it by
// exactly that much.
TEST(HeadlessWindows, TheVirtualClockMovesOnlyWhenTold) {
    auto loop = headless();
    auto t0 = loop.now();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(loop.now(), t0);
    loop.advance_clock(530ms);
    EXPECT_EQ(loop.now() - t0, 530ms);
}

}  // namespace
}  // namespace morv::window
