#include "platform/fs/fs.hpp"
#include "platform/fs/detail/open_regular.hpp"
#include "platform/fs/detail/os_error.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {

namespace detail {

FileResult<File> open_regular(const std::filesystem::path& path, struct stat* st) {
    File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        int err = errno;
        return std::unexpected(FileError{os_error(err).error().text,
                                         err == ENOENT ? FileErrorKind::NotFound : FileErrorKind::Other});
    }
    struct stat own {};
    if (!st)
        st = &own;
    if (::fstat(file.fd(), st) != 0)
        return std::unexpected(FileError{os_error(errno).error().text});
    if (!S_ISREG(st->st_mode))
        return std::unexpected(FileError{"not a regular file", FileErrorKind::InvalidInput});
    int flags = ::fcntl(file.fd(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

}  // namespace detail

namespace {

// At most `limit` bytes from the current position. `expected` is the size the file says it has:
// the first read asks for one byte more, which sees the end of a file that did not grow, so a
// small file costs a small buffer rather than a zeroed 64 KiB one.
Result<std::string> read_at_most(const File& file, std::size_t limit, std::size_t expected) {
    std::string out;
    std::size_t used = 0;
    while (used < limit) {
        if (used == out.size()) {
            const std::size_t first = expected > 0 && expected < 64 * 1024 ? expected + 1 : 64 * 1024;
            out.resize(std::min(limit, used + std::max<std::size_t>(used == 0 ? first : 64 * 1024, used)));
        }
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

}  // namespace

Result<std::string> read_file_text(const std::filesystem::path& path) {
    auto read = read_file_with_stamp(path);
    if (!read)
        return fail(std::move(read.error().text));
    if (!utf8::is_valid(read->bytes))
        return fail("file is not valid UTF-8");
    return std::move(read->bytes);
}

Result<std::optional<std::string>> read_file_text_if_exists(const std::filesystem::path& path) {
    auto read = read_file_with_stamp(path);
    if (!read) {
        if (read.error().kind == FileErrorKind::NotFound)
            return std::nullopt;
        return fail(std::move(read.error().text));
    }
    if (!utf8::is_valid(read->bytes))
        return fail("file is not valid UTF-8");
    return std::optional<std::string>(std::move(read->bytes));
}

Result<std::optional<std::string>> read_file_capped(const std::filesystem::path& path, std::size_t max_bytes) {
    struct stat st {};
    auto file = detail::open_regular(path, &st);
    if (!file) {
        if (file.error().kind == FileErrorKind::NotFound)
            return std::nullopt;
        return fail(std::move(file.error().text));
    }
    // A file that says it is larger is refused unread (a sparse file costs nothing to claim).
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return fail("file is too large");
    // One byte past the cap tells a file at the cap from a larger one.
    std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
    auto bytes = read_at_most(*file, limit, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (bytes->size() > max_bytes)
        return fail("file is too large");
    return std::optional<std::string>(std::move(*bytes));
}

bool is_plain_text_name(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string_view ext = std::string_view(name).substr(dot + 1);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return ext.size() == 3 && lower(ext[0]) == 't' && lower(ext[1]) == 'x' && lower(ext[2]) == 't';
}

}  // namespace morv::fs
