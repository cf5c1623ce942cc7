// Failures are values: a function that can fail returns Result<T>, whose error carries a
// human-readable text. Broken internal invariants are not failures; they stop the program
// through fatal().
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace morv {

struct Error {
    std::string text;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T = void>
using Result = std::expected<T, Error>;

// The usual way to fail: `return fail("not a regular file");`
inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(Error{std::move(text)}); }

// Prints "morv: " + message to standard error and aborts. For broken invariants only: ordinary
// editing and outside input never reach it.
[[noreturn]] void fatal(std::string_view message);

// Stops the program with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message) {
    if (!condition) [[unlikely]]
        fatal(message);
}

}  // namespace morv
