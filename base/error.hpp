// Failures are values: a function that can fail returns Result<T>, whose error carries a
// human-readable text. Broken internal invariants are not failures; they stop the program
// (base/check.hpp).
#pragma once

#include <expected>
#include <string>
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

}  // namespace morv
