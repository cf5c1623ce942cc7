#include "platform/http/detail/closer.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace morv::http::detail {
namespace {

// How often the thread looks for work while agents exist.
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(5);

struct Closer {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::move_only_function<void()>> jobs;
    std::size_t agents = 0;
    bool started = false, running_job = false, exiting = false;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (exiting)
                return;
            if (jobs.empty()) {
                if (agents > 0)
                    changed.wait_for(lock, LOOK_INTERVAL);
                else
                    changed.wait(lock);
                continue;
            }
            std::move_only_function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            running_job = true;
            lock.unlock();
            job();
            job = nullptr;  // what the job held goes before the lock is taken again
            lock.lock();
            running_job = false;
            changed.notify_all();
        }
    }

    // With `mutex` held: the thread runs, or it could not be started.
    bool start() {
        if (started)
            return !exiting;
        try {
            std::thread thread([this] { run(); });
            pthread_setname_np(thread.native_handle(), "morv-http-close");
            thread.detach();
        } catch (const std::system_error&) {
            return false;
        }
        started = true;
        // Registered after the TLS library's own exit handler, so it runs first.
        std::atexit([] { closer().stop(); });
        return true;
    }

    void stop() {
        std::unique_lock lock(mutex);
        exiting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !running_job; });
    }

    static Closer& closer();
};

// Never destroyed: the thread may still be waiting on it while the process exits.
Closer& Closer::closer() {
    static Closer* c = new Closer;
    return *c;
}

}  // namespace

void agent_started() {
    Closer& c = Closer::closer();
    bool first = false;
    {
        std::lock_guard lock(c.mutex);
        first = c.agents++ == 0;
    }
    if (first)
        c.changed.notify_all();  // from waiting for agents to looking every few milliseconds
}

void agent_ended() {
    Closer& c = Closer::closer();
    std::lock_guard lock(c.mutex);
    --c.agents;
}

bool close_in_background(std::move_only_function<void()>& close) {
    Closer& c = Closer::closer();
    std::lock_guard lock(c.mutex);
    if (!c.start())
        return false;
    c.jobs.push_back(std::move(close));
    if (c.agents == 0)
        c.changed.notify_all();  // not looking on its own
    return true;
}

}  // namespace morv::http::detail
