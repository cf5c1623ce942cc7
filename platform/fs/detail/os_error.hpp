// The operating system's text for an errno value, as a failure.
#pragma once

#include "base/error.hpp"
#include "platform/fs/fs.hpp"

#include <cerrno>
#include <system_error>

namespace morv::fs {

inline std::unexpected<Error> os_error(int err) { return fail(std::system_category().message(err)); }

// The same with the kind that callers branch on.
inline FileError os_file_error(int err) {
    FileErrorKind kind = FileErrorKind::Other;
    if (err == ENOENT)
        kind = FileErrorKind::NotFound;
    else if (err == EACCES || err == EPERM)
        kind = FileErrorKind::PermissionDenied;
    else if (err == EEXIST)
        kind = FileErrorKind::AlreadyExists;
    return FileError{std::system_category().message(err), kind};
}

inline std::unexpected<FileError> os_file_failure(int err) { return std::unexpected(os_file_error(err)); }

}  // namespace morv::fs
