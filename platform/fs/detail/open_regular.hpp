// Opening a file that must be a regular one, shared by the readers of document and own files.
#pragma once

#include "platform/fs/fs.hpp"

#include <sys/stat.h>

namespace morv::fs::detail {

// Opens a regular file for reading. The open does not block, so a FIFO or a device is refused
// with "not a regular file" instead of waiting for a writer; the descriptor blocks again for the
// reads that follow. `st`, when given, receives the descriptor's metadata.
FileResult<File> open_regular(const std::filesystem::path& path, struct stat* st = nullptr);

}  // namespace morv::fs::detail
