// Equality assertions for broken invariants: the message, then both values on their own lines.
#pragma once

#include <string_view>

#include <fmt/format.h>

#include "core/base/error.hpp"

namespace morv {

template <class A, class B>
void check_eq(const A& left, const B& right, std::string_view message) {
    if (!(left == right)) [[unlikely]]
        fatal(fmt::format("{}\n  left: {}\n right: {}", message, left, right));
}

}  // namespace morv
