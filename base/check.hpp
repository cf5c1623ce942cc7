// Invariant stops. A broken internal invariant is not a failure to report: the program prints
// "morv: " + message to standard error and aborts. Ordinary editing and outside input never
// reach these.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace morv {

[[noreturn]] void fatal(std::string_view message);

// Stops the program with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message) {
    if (!condition) [[unlikely]]
        fatal(message);
}

// The message, then both values on their own lines.
template <class A, class B>
void check_eq(const A& left, const B& right, std::string_view message) {
    if (!(left == right)) [[unlikely]]
        fatal(fmt::format("{}\n  left: {}\n right: {}", message, left, right));
}

}  // namespace morv
