// The operating system's text for an errno value, as a failure.
#pragma once

#include "base/error.hpp"

#include <system_error>

namespace morv::fs {

inline std::unexpected<Error> os_error(int err) { return fail(std::system_category().message(err)); }

}  // namespace morv::fs
