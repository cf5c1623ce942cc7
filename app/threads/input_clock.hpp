// The last-input cell the main thread stamps on every key, composition, wheel, press and drag,
// and the way long background jobs give way to typing through it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace morv {

struct InputClock {
    using Clock = std::chrono::steady_clock;
    explicit InputClock(Clock::time_point made) : base(made) {}

    // Microseconds from `base` plus one; 0 until the first input. One writer (the main thread),
    // readers anywhere: a plain 64-bit load and store.
    std::atomic<std::uint64_t> last{0};
    const Clock::time_point base;
};

// The stamp of an instant: microseconds from the base plus one, 1 for an instant before it.
std::uint64_t input_stamp(const InputClock& cell, InputClock::Clock::time_point at);

void note_input_time(InputClock& cell, InputClock::Clock::time_point now);

// One job's memory of what it has yielded to.
struct TypingYield {
    std::uint64_t last_seen = 0;
    std::uint64_t next_sleep_at = 0;
};

// The clock and the sleep a job yields with; tests replace both.
struct YieldHooks {
    InputClock::Clock::time_point (*now)() = [] { return InputClock::Clock::now(); };
    void (*sleep)(std::chrono::microseconds) = nullptr;  // null: a real sleep resumed when interrupted
};

inline constexpr std::uint64_t YIELD_FORGET_US = 40'000;
inline constexpr std::uint64_t YIELD_EVERY_CHECK_US = 3'000;
inline constexpr std::uint64_t YIELD_SLEEP_US = 1'000;

// The part of yield_to_typing past its first comparison.
bool yield_to_new_input(const InputClock& cell, TypingYield& state, std::uint64_t last, const YieldHooks& hooks);

// Sleeps 1 ms while typing goes on: every check within 3 ms of the last input, at most once
// per millisecond up to 40 ms, never for an input older than that. True when it slept. With
// nothing new since the job stopped yielding it costs one load and one comparison.
inline bool yield_to_typing(const InputClock& cell, TypingYield& state) {
    const std::uint64_t last = cell.last.load(std::memory_order_relaxed);
    return last != state.last_seen && yield_to_new_input(cell, state, last, YieldHooks{});
}
inline bool yield_to_typing(const InputClock& cell, TypingYield& state, const YieldHooks& hooks) {
    const std::uint64_t last = cell.last.load(std::memory_order_relaxed);
    return last != state.last_seen && yield_to_new_input(cell, state, last, hooks);
}

// An export's cancel check: the flag (acquire), then a yield when the job has a cell.
bool export_cancel_check(const std::atomic<bool>& cancel, const InputClock* cell, TypingYield& state,
                         const YieldHooks& hooks = {});

}  // namespace morv
