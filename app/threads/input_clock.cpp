/*
 * Makes background jobs sleep briefly while input is recent. The input side stores stamps in a
 * shared cell; a job compares the last one with the present and keeps its own memory in a
 * TypingYield. The cancel flag is read before any yield, so a cancelled job leaves without
 * sleeping.
 */
#include "app/threads/input_clock.hpp"

#include <cerrno>
#include <ctime>

namespace morv {

namespace {

void sleep_resuming(std::chrono::microseconds duration) {
    timespec left{static_cast<time_t>(duration.count() / 1'000'000),
                  static_cast<long>(duration.count() % 1'000'000) * 1000};
    // nanosleep writes the unslept rest back, so an interrupted sleep continues instead of
    // starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::uint64_t input_stamp(const InputClock& cell, InputClock::Clock::time_point at) {
    if (at < cell.base)
        return 1;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - cell.base).count();
    return static_cast<std::uint64_t>(us) + 1;
}

void note_input_time(InputClock& cell, InputClock::Clock::time_point now) {
    cell.last.store(input_stamp(cell, now), std::memory_order_relaxed);
}

bool yield_to_new_input(const InputClock& cell, TypingYield& state, std::uint64_t last, const YieldHooks& hooks) {
    const std::uint64_t stamp = input_stamp(cell, hooks.now());
    // An input stamped after the clock was read counts as age 0; plain subtraction would wrap.
    const std::uint64_t age = stamp > last ? stamp - last : 0;
    if (age >= YIELD_FORGET_US) {
        // Remembering this input makes the caller's first comparison fail until another arrives.
        state.last_seen = last;
        return false;
    }
    if (age >= YIELD_EVERY_CHECK_US && stamp < state.next_sleep_at)
        return false;
    (hooks.sleep ? hooks.sleep : sleep_resuming)(std::chrono::microseconds(YIELD_SLEEP_US));
    // Read again after the sleep, so the pause runs from its real end.
    state.next_sleep_at = input_stamp(cell, hooks.now()) + YIELD_SLEEP_US;
    return true;
}

bool export_cancel_check(const std::atomic<bool>& cancel, const InputClock* cell, TypingYield& state,
                         const YieldHooks& hooks) {
    if (cancel.load(std::memory_order_acquire))
        return true;
    if (cell)
        yield_to_typing(*cell, state, hooks);
    return false;
}

}  // namespace morv
