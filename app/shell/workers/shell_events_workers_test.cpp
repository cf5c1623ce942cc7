// The worker-thread rules: yielding to typing through the last-input cell, thread names as the
// kernel reports them, stack sizes, failed spawns, and the waker of a blocked thread.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/threads/input_clock.hpp"
#include "app/threads/threads.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using Clock = InputClock::Clock;

// The job's clock, moved by the test and by every sleep.
Clock::time_point fake_now;
int sleeps = 0;

// Stands in for clock and sleep: a sleep is counted and moves the fake clock by its length, so the
// tests take no real time and their numbers are exact.
YieldHooks fake_hooks() {
    YieldHooks hooks;
    hooks.now = [] { return fake_now; };
    hooks.sleep = [](std::chrono::microseconds d) {
        ++sleeps;
        fake_now += d;
    };
    return hooks;
}

class Yield : public ::testing::Test {
protected:
    void SetUp() override {
        // The same instant as the cell's base. It lies an hour after the clock's zero, which
        // leaves room for times before the base.
        fake_now = Clock::time_point{} + 1h;
        sleeps = 0;
    }
    InputClock cell{Clock::time_point{} + 1h};
    TypingYield state;
};

TEST_F(Yield, NoInputYetReturnsAtOnce) {
    fake_now += 5s;
    EXPECT_FALSE(yield_to_typing(cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 0);
}

TEST_F(Yield, AClockBeforeTheBaseStampsOne) {
    // A stamp is the microseconds since the base plus one: 2500 gives 2501. A time before the base
    // counts as the base itself and gives 1.
    EXPECT_EQ(input_stamp(cell, cell.base - 1s), 1u);
    note_input_time(cell, cell.base - 1s);
    EXPECT_EQ(cell.last.load(), 1u);
    note_input_time(cell, cell.base + 2500us);
    EXPECT_EQ(cell.last.load(), 2501u);
}

TEST_F(Yield, AnInputTwoMillisecondsOldMakesEveryCheckSleep) {
    // The input is at 0 ms and the first check at 1 ms. Its sleep ends at 2 ms, still below 3, so
    // the second check sleeps at once and ends at 3 ms.
    note_input_time(cell, fake_now);
    fake_now += 1ms;
    // Each check sleeps 1 ms while the input is younger than 3 ms.
    EXPECT_TRUE(yield_to_typing(cell, state, fake_hooks()));
    EXPECT_TRUE(yield_to_typing(cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 2);
    EXPECT_EQ(fake_now - cell.base, 3ms);
}

TEST_F(Yield, AnInputTenMillisecondsOldSleepsOncePerMillisecond) {
    note_input_time(cell, fake_now);
    // The first check sleeps from 10 to 11 ms. At 11 and at 11.999 ms less than a millisecond has
    // passed since, so the checks return false; at 12 ms the next sleep is due.
    fake_now += 10ms;
    EXPECT_TRUE(yield_to_typing(cell, state, fake_hooks()));
    // Right after a sleep: no second one until a millisecond has passed.
    EXPECT_FALSE(yield_to_typing(cell, state, fake_hooks()));
    fake_now += 999us;
    EXPECT_FALSE(yield_to_typing(cell, state, fake_hooks()));
    fake_now += 1us;
    EXPECT_TRUE(yield_to_typing(cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 2);
}

TEST_F(Yield, AnInputFortyOneMillisecondsOldStopsSleepingUntilTheNextInput) {
    note_input_time(cell, fake_now);
    fake_now += 41ms;
    EXPECT_FALSE(yield_to_typing(cell, state, fake_hooks()));
    // The check remembers the stamp of the input it has given up on.
    EXPECT_EQ(state.last_seen, cell.last.load());
    // Even a clock moved back cannot make the forgotten input count again.
    fake_now -= 40ms;
    EXPECT_FALSE(yield_to_typing(cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 0);
    // A new input is yielded to again.
    note_input_time(cell, fake_now);
    EXPECT_TRUE(yield_to_typing(cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 1);
}

TEST_F(Yield, ACancelledCheckReturnsWithoutSleeping) {
    std::atomic<bool> cancel{true};
    note_input_time(cell, fake_now);
    // Cancelling comes first: the input is fresh, yet the check answers without a sleep, so a
    // cancelled job ends without delay.
    EXPECT_TRUE(export_cancel_check(cancel, &cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 0);
    cancel = false;
    // The answer tells about cancelling alone; it is false although this check slept.
    EXPECT_FALSE(export_cancel_check(cancel, &cell, state, fake_hooks()));
    EXPECT_EQ(sleeps, 1);
    // Without a cell there is no typing to yield to.
    EXPECT_FALSE(export_cancel_check(cancel, nullptr, state, fake_hooks()));
    EXPECT_EQ(sleeps, 1);
}

TEST(Threads, EveryThreadCarriesItsNameAsTheKernelReportsIt) {
    const std::vector<std::string> names = {"morv-session",    "morv-images", "morv-remote-images", "morv-image-dns",
                                            "morv-pdf-picker", "morv-pdf",    "morv-docx",          "morv-cadence",
                                            "morv-export-smoke"};
    for (const auto& name : names) {
        // `named` tells the test that tid and stack are written. `read` keeps the thread alive
        // until its name has been read, since its directory under /proc goes away with it.
        std::latch named(1), read(1);
        pid_t tid = 0;
        std::size_t stack = 0;
        auto thread = spawn_thread(name, [&] {
            // The kernel's thread id, which names the directory under /proc/self/task;
            // pthread_self() would not do.
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            pthread_attr_t attributes;
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &stack);
                pthread_attr_destroy(&attributes);
            }
            named.count_down();
            read.wait();
        });
        // Must come before the wait: without a thread nothing would count `named` down.
        ASSERT_TRUE(thread) << thread.error().text;
        named.wait();
        std::string comm;
        std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm"), comm);
        // Lets the thread end; a join before this would wait for good.
        read.count_down();
        thread->join();
        // Linux keeps 15 bytes of a thread's name and a closing zero, so "morv-remote-images" with
        // its 18 bytes is cut.
        const std::string expected = name.substr(0, std::min<std::size_t>(name.size(), 15));
        EXPECT_EQ(comm, expected) << name;
        EXPECT_EQ(stack, THREAD_STACK_SIZE) << name;
    }
    EXPECT_EQ(kernel_thread_name("morv-remote-images"), "morv-remote-ima");
    EXPECT_EQ(kernel_thread_name("morv-pdf-picker"), "morv-pdf-picker");
    // Never a part of a character: "morv-xёжики" is 16 bytes, the 15th the first of "и".
    EXPECT_EQ(kernel_thread_name("morv-xёжики"), "morv-xёжик");
}

TEST(Threads, AFailedSpawnIsAnErrorAndTheSaverIsFatal) {
    // One name fails and the others still start, as the spawn of "morv-session" below shows.
    set_thread_spawn_fault([](std::string_view name) { return name == "morv-images"; });
    bool ran = false;
    auto images = spawn_thread("morv-images", [&] { ran = true; });
    ASSERT_FALSE(images);
    EXPECT_FALSE(images.error().text.empty());
    auto other = spawn_thread("morv-session", [] {});
    EXPECT_TRUE(other);
    set_thread_spawn_fault(nullptr);
    EXPECT_FALSE(ran);

    // The block runs in a child process, so the fault set inside it does not reach this one. The
    // text is looked for in the child's error output.
    EXPECT_DEATH(
        {
            set_thread_spawn_fault([](std::string_view) { return true; });
            spawn_thread_or_fatal("morv-session", [] {}, "spawn Hot Exit session saver");
        },
        "spawn Hot Exit session saver");
}

TEST(Waker, TheAnswerIsVisibleWhenTheWaiterWakes) {
    // Many rounds, with the wake before, during and after the waiter blocks.
    for (int round = 0; round < 500; ++round) {
        SemaphoreWaker waker;
        std::atomic<bool> ready{false};
        int answer = 0;
        auto sender = waker.clone();
        std::thread answering([&, sender = std::move(sender)]() mutable {
            // The round number picks the timing: remainder 1 delays the answering thread, 2 the
            // waiter, 0 neither.
            if (round % 3 == 1)
                std::this_thread::yield();
            // `answer` is a plain int. The release store after it and the acquire load in the
            // waiter's condition make it visible. The wake must follow the store, or the waiter
            // could find `ready` still false and block with no wake left to come.
            answer = round;
            ready.store(true, std::memory_order_release);
            // Odd rounds wake through a reference, even ones use the sender up, so both forms are
            // run.
            if (round % 2)
                sender.wake_by_ref();
            else
                std::move(sender).wake();
        });
        if (round % 3 == 2)
            std::this_thread::yield();
        waker.wait_until([&] { return ready.load(std::memory_order_acquire); });
        EXPECT_EQ(answer, round);
        // The thread refers to variables of this round and has to end before they do.
        answering.join();
    }
}

TEST(Waker, ASecondWakeIsHarmless) {
    SemaphoreWaker waker;
    waker.wake_by_ref();
    waker.wake_by_ref();
    int polls = 0;
    // The condition is false the first time and true the second, so the wait has to return after
    // one wake sent before it began.
    waker.wait_until([&] { return ++polls == 2; });
    EXPECT_EQ(polls, 2);
}

}  // namespace
}  // namespace morv
