// Symbolic links inside the file-system layer: how many a path may pass through, and reading
// one link's text.
#pragma once

#include "base/error.hpp"

#include <string>

namespace morv::fs {

// The most symbolic links one path may pass through, as the kernel's own limit.
constexpr int MAX_LINKS = 40;

// The text of the link `name` in the folder `dir` (AT_FDCWD for the current folder; an empty
// name with an O_PATH descriptor of the link itself), however long it is.
Result<std::string> read_link_at(int dir, const char* name);

}  // namespace morv::fs
