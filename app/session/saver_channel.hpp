// The Hot Exit saver's channels: an unbounded queue between one sending end and one receiving
// end, each of which learns when the other is gone. The saver's requests and its results travel
// on such queues; a reply is the same queue used once, its sending end consumed by the send.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morv::session_channel {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool sender = true;
    bool receiver = true;
};

// The sending end. Sending never blocks; it fails only when the receiving end is gone. Dropping
// the end closes the queue: the receiver gets what was sent, then learns of the close.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { close(); }

    // False, with `value` dropped, when nobody will receive it.
    bool send(T value) const {
        if (!state_)
            return false;
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver)
            return false;
        state_->queue.push_back(std::move(value));
        lock.unlock();
        state_->ready.notify_one();
        return true;
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    void close() {
        if (!state_)
            return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender = false;
        }
        state_->ready.notify_all();
        state_.reset();
    }
    std::shared_ptr<State<T>> state_;
};

// The receiving end. Dropping it makes later sends fail; what was queued is dropped.
template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // The next value, waiting for one; none once the sender is gone and nothing is left.
    std::optional<T> receive() const {
        if (!state_)
            return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || !state_->sender; });
        return take();
    }

    // The next value if one is waiting, without blocking.
    std::optional<T> try_receive() const {
        if (!state_)
            return std::nullopt;
        std::lock_guard lock(state_->mutex);
        return take();
    }

private:
    std::optional<T> take() const {
        if (state_->queue.empty())
            return std::nullopt;
        std::optional<T> value(std::move(state_->queue.front()));
        state_->queue.pop_front();
        return value;
    }
    void close() {
        if (!state_)
            return;
        std::deque<T> dropped;  // destroyed outside the lock: a value may hold another channel's end
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver = false;
            dropped.swap(state_->queue);
        }
        state_.reset();
    }
    std::shared_ptr<State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace morv::session_channel
