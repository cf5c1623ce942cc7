// The chrome's record that something drawn changed. A panel's operations raise it themselves
// whenever they change what the panel shows, so no caller has to remember to; the chrome
// compares the count with the one of its last build and rebuilds the overlay when it grew.
#pragma once

#include <cstdint>

namespace morv::ui {

class Redraw {
public:
    void raise() { ++count_; }
    // Only grows.
    std::uint64_t count() const { return count_; }

private:
    std::uint64_t count_ = 0;
};

}  // namespace morv::ui
