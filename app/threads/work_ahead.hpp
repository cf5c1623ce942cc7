// Work done ahead of the thread that needs it. An export knows its images before it reaches
// them; helper threads decode and encode them in document order while the export lays out and
// writes, and the export takes each result when it gets there. What the export then does with a
// result (ids, names, warnings) stays in its own order, so the file is the one it would write
// alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/threads/input_clock.hpp"
#include "app/threads/threads.hpp"

namespace morv {

// At most this many helpers per export, beside the export's own thread.
inline constexpr std::size_t WORK_AHEAD_HELPERS = 3;

// How many helpers a job of `items` gets on this machine: none on one core or for one item.
inline std::size_t work_ahead_helpers(std::size_t items) {
    const std::size_t cores = std::thread::hardware_concurrency();
    if (cores < 2 || items < 2)
        return 0;
    return std::min({WORK_AHEAD_HELPERS, cores - 1, items - 1});
}

template <class R>
class WorkAhead {
public:
    // Starts `helpers` threads named `name` over items 0 … count − 1; `work` is called from any
    // of them and from the owner, each item once. A helper makes the export's cancel check
    // (with its own memory of typing) before each item and stops when it says yes. A helper
    // that cannot be started is left out: the owner does its share.
    WorkAhead(std::string_view name, std::size_t count, std::size_t helpers, std::function<R(std::size_t)> work,
              const std::atomic<bool>& cancel, const InputClock* clock = nullptr, YieldHooks hooks = {})
        : work_(std::move(work)), cancel_(cancel), clock_(clock), hooks_(hooks), states_(count, State::Waiting),
          results_(count) {
        for (std::size_t i = 0; i < helpers && i < count; ++i)
            if (auto thread = spawn_thread(name, [this] { help(); }))
                threads_.push_back(std::move(*thread));
    }
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Helpers finish the item in hand and are joined.
    ~WorkAhead() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        threads_.clear();
    }

    // The result of `item`: a helper's, or made here when none has begun it. While a helper is
    // on it, this thread works on the next item nobody has begun. Nothing for an item out of
    // range or taken before.
    std::optional<R> take(std::size_t item) {
        std::unique_lock lock(mutex_);
        if (item >= states_.size() || states_[item] == State::Taken)
            return std::nullopt;
        for (;;) {
            if (states_[item] == State::Waiting) {
                states_[item] = State::Taken;
                lock.unlock();
                return work_(item);
            }
            if (states_[item] == State::Done) {
                states_[item] = State::Taken;
                std::optional<R> out = std::move(results_[item]);
                results_[item].reset();
                return out;
            }
            if (const auto other = cancel_.load(std::memory_order_acquire) ? std::nullopt : claim_next()) {
                lock.unlock();
                finish(*other, work_(*other));
                lock.lock();
                continue;
            }
            done_.wait(lock, [&] { return states_[item] == State::Done; });
        }
    }

    std::size_t helpers() const { return threads_.size(); }

private:
    enum class State : unsigned char { Waiting, Working, Done, Taken };

    // The first item nobody has begun, now Working; called with the mutex held.
    std::optional<std::size_t> claim_next() {
        while (next_ < states_.size() && states_[next_] != State::Waiting)
            ++next_;
        if (stopping_ || next_ == states_.size())
            return std::nullopt;
        states_[next_] = State::Working;
        return next_++;
    }

    void finish(std::size_t item, R result) {
        {
            std::lock_guard lock(mutex_);
            results_[item] = std::move(result);
            states_[item] = State::Done;
        }
        done_.notify_all();
    }

    void help() {
        lower_thread_priority();
        TypingYield typing;
        for (;;) {
            if (export_cancel_check(cancel_, clock_, typing, hooks_))
                return;
            std::optional<std::size_t> item;
            {
                std::lock_guard lock(mutex_);
                item = claim_next();
            }
            if (!item)
                return;
            finish(*item, work_(*item));
        }
    }

    std::function<R(std::size_t)> work_;
    const std::atomic<bool>& cancel_;
    const InputClock* clock_;
    YieldHooks hooks_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<State> states_;
    std::vector<std::optional<R>> results_;
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::vector<NamedThread> threads_;  // last: joined before the state above goes
};

}  // namespace morv
