/*
 * Supplies bytes from a descriptor or a memory span through one call shape: fill the buffer,
 * return the count, and return 0 once nothing is left. open_for_reading prepares the file that
 * file_reader then reads.
 */
#include "platform/image/image.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::image {

namespace {

std::unexpected<Error> os_error(int err) { return fail(std::system_category().message(err)); }

}  // namespace

Reader file_reader(const fs::File& file) {
    // Only the descriptor number is captured, so the File must stay open for as long as the reader
    // is used.
    const int fd = file.fd();
    return [fd](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        for (;;) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                return os_error(errno);
        }
    };
}

Reader memory_reader(std::span<const std::uint8_t> bytes) {
    // The remaining span is shared, so copies of the reader advance one position; the bytes are
    // not copied and must outlive them all.
    auto rest = std::make_shared<std::span<const std::uint8_t>>(bytes);
    return [rest](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        std::size_t n = std::min(buffer.size(), rest->size());
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n > 0)
            std::memcpy(buffer.data(), rest->data(), n);
        *rest = rest->subspan(n);
        return n;
    };
}

Result<OpenedFile> open_for_reading(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; the decision is then
    // made on the descriptor itself, so a path swapped after a check cannot slip through.
    OpenedFile opened;
    opened.file = fs::File(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.file)
        return os_error(errno);
    struct stat st {};
    if (::fstat(opened.file.fd(), &st) != 0)
        return os_error(errno);
    opened.regular = S_ISREG(st.st_mode);
    opened.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (opened.regular) {
        // Non-blocking mode was needed only for the open; the other status flags stay as F_GETFL
        // returned them.
        int flags = ::fcntl(opened.file.fd(), F_GETFL);
        if (flags < 0 || ::fcntl(opened.file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return os_error(errno);
    }
    return opened;
}

}  // namespace morv::image
