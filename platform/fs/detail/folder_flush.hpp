// Flushing a folder to the disk, shared by document saves and the durable files: one
// implementation, two rules for what counts as done.
#pragma once

#include "base/error.hpp"

#include <filesystem>

namespace morv::fs {

enum class FolderFlush {
    // A file system that cannot flush folders (EINVAL, ENOTSUP, EOPNOTSUPP) counts as done;
    // every other failure, a folder that cannot be opened too, is returned.
    Strict,
    // Also a folder that is writable but not readable (EACCES, EPERM), whether at the open or the
    // flush: a document's own data is on the disk either way.
    Lenient,
};

Result<void> flush_folder(const std::filesystem::path& dir, FolderFlush rule);

}  // namespace morv::fs
