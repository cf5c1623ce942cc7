/*
 * Ownership of descriptors, and the loops that read, write and copy through them. A File closes
 * its descriptor when it is destroyed or assigned over, and a move leaves -1 behind, so the source
 * closes nothing. The loops only borrow a File and move its file position. They go on after EINTR
 * and short counts, and copy_capped hands each buffer it reads to write_all.
 */
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {

// The descriptor held so far is closed before the new one is taken. Without the self check, a move
// onto itself would close the descriptor and keep its dead number.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0)
        ::close(fd_);
}

int File::release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

Result<std::string> read_all(const File& file) {
    std::string out;
    struct stat st {};
    std::size_t chunk = 64 * 1024;
    // For a regular file of 100,000 bytes the chunk is 100,001, so the first read can take it all
    // and the second meets the end in the spare byte, without growing the string.
    if (::fstat(file.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        chunk = std::max(chunk, static_cast<std::size_t>(st.st_size) + 1);  // room to see the end
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(used + chunk);
        ssize_t n = ::read(file.fd(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return out;
}

Result<void> write_all(const File& file, std::string_view text) {
    while (!text.empty()) {
        // One write takes at most INT_MAX bytes everywhere.
        std::size_t chunk = std::min<std::size_t>(text.size(), INT_MAX);
        ssize_t n = ::write(file.fd(), text.data(), chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (n == 0)
            return fail("failed to write whole buffer");
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::uint64_t> copy_capped(const File& from, const File& to, std::uint64_t limit, std::size_t chunk) {
    // A limit of 10 gives a stop of 11, so a result of 11 tells the caller there was too much. The
    // largest limit stays as it is, since adding one would wrap to 0.
    const std::uint64_t stop = limit == UINT64_MAX ? limit : limit + 1;
    std::uint64_t copied = 0;
    // In the kernel first: no bytes pass through this process. A file system or file kind that
    // cannot do it answers at the first call, and the buffer below takes over.
    while (copied < stop) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(stop - copied, 1u << 30));
        ssize_t n = ::copy_file_range(from.fd(), nullptr, to.fd(), nullptr, want, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                                errno == EBADF || errno == ETXTBSY))
                break;
            return os_error(errno);
        }
        if (n == 0)
            return copied;
        copied += static_cast<std::uint64_t>(n);
    }
    if (copied >= stop)
        return copied;
    // A buffer of 0 bytes would make read answer 0, which the loop takes for the end of the file.
    std::vector<char> buffer(chunk == 0 ? 1 : chunk);
    while (copied < stop) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stop - copied));
        ssize_t n = ::read(from.fd(), buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (n == 0)
            break;
        if (auto written = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written)
            return std::unexpected(written.error());
        copied += static_cast<std::uint64_t>(n);
    }
    return copied;
}

}  // namespace morv::fs
