/*
 * Starts pthreads with a fixed stack size and lets a thread block until another wakes it. The name
 * and body travel to the new thread in a heap object, which changes owner once pthread_create
 * succeeds. The handle that comes back is joined or detached once and then cleared. Clones of a
 * waker share one record, whose atomics decide whether a wake must release the semaphore.
 */
#include "app/threads/threads.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/check.hpp"
#include "base/utf8.hpp"

namespace morv {

namespace {

std::mutex fault_lock;
std::function<bool(std::string_view)> fault_hook;

struct Start {
    std::string name;
    bool named = false;
    std::function<void()> body;
};

void* trampoline(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    if (start->named)
        (void)pthread_setname_np(pthread_self(), start->name.c_str());  // a refusal is harmless
    start->body();
    return nullptr;
}

}  // namespace

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        // Waits for the thread held so far; overwriting its handle would leave it neither joined
        // nor detached.
        join();
        handle_ = std::exchange(other.handle_, std::nullopt);
    }
    return *this;
}

void NamedThread::join() {
    if (handle_) {
        pthread_join(*handle_, nullptr);
        handle_.reset();
    }
}

void NamedThread::detach() {
    if (handle_) {
        pthread_detach(*handle_);
        handle_.reset();
    }
}

std::string kernel_thread_name(std::string_view name) {
    if (name.size() <= THREAD_NAME_LIMIT)
        return std::string(name);
    std::size_t end = THREAD_NAME_LIMIT;
    // With 14 ASCII bytes and then a two-byte character, byte 15 falls inside the character and
    // the name is cut to 14.
    while (end > 0 && !utf8::is_boundary(name, end))
        --end;
    return std::string(name.substr(0, end));
}

void set_thread_spawn_fault(std::function<bool(std::string_view)> hook) {
    std::lock_guard guard(fault_lock);
    fault_hook = std::move(hook);
}

void lower_thread_priority() {
    // On Linux a thread's nice value is its own: PRIO_PROCESS with the thread id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority can return -1 as a real nice value, so only errno tells a failure.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, tid, std::min(now + 10, 19));
}

Result<NamedThread> spawn_thread(std::optional<std::string_view> name, std::function<void()> body) {
    {
        std::lock_guard guard(fault_lock);
        // The hook runs with the lock held, so it must not start a thread or replace the hook
        // itself. A thread without a name is passed as an empty string.
        if (fault_hook && fault_hook(name.value_or("")))
            return fail("Resource temporarily unavailable (os error 11)");
    }
    auto start = std::make_unique<Start>();
    if (name) {
        start->name = kernel_thread_name(*name);
        start->named = true;
    }
    start->body = std::move(body);

    pthread_attr_t attributes;
    if (int e = pthread_attr_init(&attributes); e != 0)
        return fail(fmt::format("{} (os error {})", std::strerror(e), e));
    int e = pthread_attr_setstacksize(&attributes, THREAD_STACK_SIZE);
    pthread_t handle{};
    if (e == 0)
        e = pthread_create(&handle, &attributes, trampoline, start.get());
    pthread_attr_destroy(&attributes);
    if (e != 0)
        return fail(fmt::format("{} (os error {})", std::strerror(e), e));
    start.release();  // the thread owns it now
    NamedThread thread;
    thread.handle_ = handle;
    return thread;
}

NamedThread spawn_thread_or_fatal(std::optional<std::string_view> name, std::function<void()> body,
                                  std::string_view fatal_text) {
    auto thread = spawn_thread(name, std::move(body));
    if (!thread)
        fatal(fatal_text);
    return std::move(*thread);
}

SemaphoreWaker::SemaphoreWaker() : record_(std::make_shared<Record>()) {}

void SemaphoreWaker::wake_by_ref() const {
    Record& r = *record_;
    // A wake that is still pending covers this one too.
    if (r.woken.exchange(true, std::memory_order_acq_rel))
        return;
    // Nobody waits yet. The flag stays set, and the waiter finds it at its first exchange. If that
    // exchange came first instead, this thread's own exchange makes `armed` visible here.
    if (!r.armed.load(std::memory_order_acquire))
        return;
    // The state is 0 when idle, 1 when notified and 0xff when blocked. Only a blocked waiter gets
    // a release, which keeps the binary semaphore from going above one.
    if (r.parker_state.exchange(1, std::memory_order_acq_rel) == 0xff)
        r.semaphore.release();
}

void SemaphoreWaker::wake() && {
    wake_by_ref();
    record_.reset();
}

void SemaphoreWaker::wait_until(const std::function<bool()>& ready) const {
    Record& r = *record_;
    r.armed.store(true, std::memory_order_release);
    while (!ready()) {
        // The flag is cleared before `ready` is polled again, so a wake that comes during the poll
        // is kept for the next round.
        while (!r.woken.exchange(false, std::memory_order_acq_rel)) {
            // A notification that came before we blocked is taken without sleeping.
            if (r.parker_state.exchange(0xff, std::memory_order_acq_rel) == 1) {
                r.parker_state.store(0, std::memory_order_release);
                continue;
            }
            r.semaphore.acquire();
            r.parker_state.store(0, std::memory_order_release);
        }
    }
}

}  // namespace morv
