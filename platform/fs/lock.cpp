/*
 * Takes advisory flock locks and hands the open file over inside a FileLock. The path overload of
 * lock_file opens or creates the file, then leaves the locking to the File overload. Under
 * LockWait::Try a conflicting lock is an error there, while try_lock_private_file reports it as an
 * empty optional.
 */
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace morv::fs {

Result<FileLock> lock_file(File file, LockMode mode, LockWait wait) {
    int op = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | (wait == LockWait::Try ? LOCK_NB : 0);
    // A signal can interrupt a waiting flock, so EINTR repeats the call.
    while (::flock(file.fd(), op) != 0) {
        if (errno != EINTR)
            return os_error(errno);
    }
    return FileLock(std::move(file));
}

Result<FileLock> lock_file(const std::filesystem::path& path, LockMode mode, LockWait wait) {
    File file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file)
        return os_error(errno);
    return lock_file(std::move(file), mode, wait);
}

Result<std::optional<FileLock>> try_lock_private_file(const std::filesystem::path& path) {
    File file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file)
        return os_error(errno);
    while (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        if (errno != EINTR)
            return os_error(errno);
    }
    return std::optional<FileLock>(FileLock(std::move(file)));
}

}  // namespace morv::fs
