// Reading symbolic links.
#include "platform/fs/detail/links.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <cerrno>

#include <unistd.h>

namespace morv::fs {

Result<std::string> read_link_at(int dir, const char* name) {
    std::string text(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(dir, name, text.data(), text.size());
        if (n < 0)
            return os_error(errno);
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);  // possibly cut off: read again with more room
    }
}

}  // namespace morv::fs
