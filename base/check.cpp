/*
 * The precision argument bounds the print, so the message needs no terminating NUL.
 */
#include "base/check.hpp"

#include <cstdio>
#include <cstdlib>

namespace morv {

void fatal(std::string_view message) {
    std::fprintf(stderr, "morv: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace morv
