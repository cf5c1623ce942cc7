// A bounded channel between threads: senders that never wait (a full channel says so) and one
// receiver that waits with or without a time-out. The channel is closed for the receiver when
// every sender is gone, and for senders when the receiver is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace morv {

namespace channel_detail {
// The block that every Sender and the Receiver share through a shared_ptr. `capacity` is set once
// before either end exists; the rest is read and written under `mutex`.
template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t capacity = 1;
    std::size_t senders = 0;
    // Starts true because the Receiver's constructor sets nothing; its destructor lowers the flag
    // for good.
    bool receiver = true;
};
}  // namespace channel_detail

enum class SendOutcome { Sent, Full, Closed };

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { adopt(); }
    Sender(const Sender& other) : state_(other.state_) { adopt(); }
    // The pointer moves without adopt(), so the count stays the same. The moved-from sender holds
    // null: its destructor does nothing, and try_send must not be called on it.
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    // `other` arrives already counted or moved; after the swap it carries the old state away, and
    // its destructor lowers that channel's count.
    Sender& operator=(Sender other) {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        // The receiver's wait also ends on a count of 0, so the last sender must wake it or
        // receive() would sleep on.
        if (--state_->senders == 0)
            state_->ready.notify_all();
    }

    // A gone receiver is reported before a full queue. The value is taken by value, so a refused
    // one is lost to the caller unless it kept a copy.
    SendOutcome try_send(T value) const {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver)
            return SendOutcome::Closed;
        if (state_->queue.size() >= state_->capacity)
            return SendOutcome::Full;
        state_->queue.push_back(std::move(value));
        state_->ready.notify_one();
        return SendOutcome::Sent;
    }

private:
    void adopt() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    std::shared_ptr<channel_detail::State<T>> state_;
};

struct ChannelTimedOut {};
struct ChannelClosed {};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->receiver = false;
        // Destroys waiting values now rather than with the last sender. This runs under the mutex,
        // so a T's destructor must not use this same channel.
        state_->queue.clear();
    }

    // The next value; nothing once every sender is gone and the channel is empty.
    std::optional<T> receive() const {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take(lock);
    }

    std::variant<T, ChannelTimedOut, ChannelClosed> receive_for(std::chrono::steady_clock::duration wait) const {
        std::unique_lock lock(state_->mutex);
        if (!state_->ready.wait_for(lock, wait, [&] { return !state_->queue.empty() || state_->senders == 0; }))
            return ChannelTimedOut{};
        // The queue is tried before closing is reported, so values sent before the last sender
        // left still arrive.
        if (auto value = take(lock))
            return std::move(*value);
        return ChannelClosed{};
    }

private:
    // The unused lock parameter makes the caller show that it holds the mutex.
    std::optional<T> take(std::unique_lock<std::mutex>&) const {
        if (state_->queue.empty())
            return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<channel_detail::State<T>>();
    state->capacity = capacity;
    // The Sender's constructor raises the count from 0 to 1, and moving it into the pair leaves it
    // at 1.
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace morv
