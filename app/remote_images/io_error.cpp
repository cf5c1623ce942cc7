/*
 * Builds `IoError` values from the two places failures come from: a remote image error, which is
 * kept inside, or a system error number.
 */
#include "app/remote_images/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace morv {

IoError wrap_remote_error(IoErrorKind kind, RemoteImageError error) {
    IoError wrapped(kind, remote_image_message(error));
    wrapped.remote_ = error;
    return wrapped;
}

IoError os_io_error(int error_number) {
    IoErrorKind kind = IoErrorKind::Other;
    // An if chain rather than a switch: on Linux EAGAIN equals EWOULDBLOCK and ENOTSUP equals
    // EOPNOTSUPP, and duplicate case labels do not compile.
    if (error_number == ENOENT)
        kind = IoErrorKind::NotFound;
    else if (error_number == EAGAIN || error_number == EWOULDBLOCK)
        kind = IoErrorKind::WouldBlock;
    else if (error_number == ETIMEDOUT)
        kind = IoErrorKind::TimedOut;
    else if (error_number == ENOTSUP || error_number == EOPNOTSUPP)
        kind = IoErrorKind::Unsupported;
    char buffer[256];
    // GNU strerror_r: the text may live in `buffer` or be a static string.
    return IoError(kind, ::strerror_r(error_number, buffer, sizeof buffer));
}

}  // namespace morv
