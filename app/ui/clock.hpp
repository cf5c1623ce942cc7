// The instants the interface's animations run on. The shell reads the steady clock; tests hand
// the chrome a virtual clock they move by hand.
#pragma once

#include <chrono>

namespace morv::ui {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

class SteadyClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

// Stands still until moved.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Instant start = Instant{} + std::chrono::hours(1)) : now_(start) {}
    Instant now() const override { return now_; }
    void set(Instant t) { now_ = t; }
    void advance(Duration d) { now_ += d; }

private:
    Instant now_;
};

// A process-wide steady clock for callers that have no other.
const Clock& steady_clock();

}  // namespace morv::ui
