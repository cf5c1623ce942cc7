#include "app/remote_images/io_error.hpp"

namespace morv {

IoError wrap_remote_error(IoErrorKind kind, RemoteImageError error) {
    IoError wrapped(kind, remote_image_message(error));
    wrapped.remote_ = error;
    return wrapped;
}

}  // namespace morv
