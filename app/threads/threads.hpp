// How the program starts its threads: each named (the kernel keeps 15 bytes of a name) and
// with a 2 MiB stack; and the wake side of a thread that blocks on an asynchronous answer.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace morv {

inline constexpr std::size_t THREAD_STACK_SIZE = 2 * 1024 * 1024;
inline constexpr std::size_t THREAD_NAME_LIMIT = 15;

// A started thread; joined on destruction unless detached.
class NamedThread {
public:
    NamedThread() = default;
    NamedThread(NamedThread&& other) noexcept : handle_(std::exchange(other.handle_, std::nullopt)) {}
    NamedThread& operator=(NamedThread&& other) noexcept;
    ~NamedThread() { join(); }

    bool joinable() const { return handle_.has_value(); }
    void join();
    void detach();

private:
    friend Result<NamedThread> spawn_thread(std::optional<std::string_view> name, std::function<void()> body);
    std::optional<pthread_t> handle_;
};

// The name the kernel will show: the first 15 bytes, cut back to a whole UTF-8 character.
std::string kernel_thread_name(std::string_view name);

// Starts `body` on a thread of its own; a name that cannot be set is harmless. The error
// carries the system's text.
Result<NamedThread> spawn_thread(std::optional<std::string_view> name, std::function<void()> body);
// For threads the program cannot run without: a failure is fatal with `fatal_text`.
NamedThread spawn_thread_or_fatal(std::optional<std::string_view> name, std::function<void()> body,
                                  std::string_view fatal_text);

// Background work that must never slow typing (exports): the calling thread runs at a lower
// scheduling priority (nice + 10), so the main thread wins on a busy machine. Best effort.
void lower_thread_priority();

// Tests make spawning fail: while set, a spawn whose name the hook answers true for fails.
void set_thread_spawn_fault(std::function<bool(std::string_view)> hook);

// The shared record of a thread blocked until an answer arrives and the wakers that free it.
class SemaphoreWaker {
public:
    SemaphoreWaker();

    // Another reference to the same record (clone); the destructor drops one.
    SemaphoreWaker clone() const { return *this; }
    // Wakes the waiter, then releases this reference.
    void wake() &&;
    void wake_by_ref() const;

    // The waiting side: polls `ready`, blocking between polls until woken.
    void wait_until(const std::function<bool()>& ready) const;

private:
    struct Record {
        std::atomic<bool> woken{false};
        std::atomic<bool> armed{false};
        std::atomic<std::uint8_t> parker_state{0};  // 0xff while the thread is blocked
        std::binary_semaphore semaphore{0};
    };
    std::shared_ptr<Record> record_;
};

}  // namespace morv
