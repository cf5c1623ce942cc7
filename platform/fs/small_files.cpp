// Small files of the program's own folders read by name beneath the folder, their stamps, the
// folder's names, and new files moved into place without replacing another.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

FileError os_failure(int err) {
    return FileError{os_error(err).error().text, err == ENOENT ? FileErrorKind::NotFound : FileErrorKind::Other};
}

FileError not_regular() { return FileError{"not a regular file", FileErrorKind::InvalidInput}; }

// One component that the kernel reads as itself.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

EntryStamp stamp_of(const struct stat& st) {
    EntryStamp stamp;
    if (auto time = stamp_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec))
        stamp.modified = *time;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    return stamp;
}

FileResult<EntryStamp> stamp_at(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_failure(errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(not_regular());
    return stamp_of(st);
}

}  // namespace

FileResult<CappedFile> read_regular_beneath(const File& folder, std::string_view name, std::size_t max_bytes) {
    if (!is_plain_name(name))
        return std::unexpected(FileError{"not a file path", FileErrorKind::InvalidInput});
    const std::string name_z(name);
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
    File file(::openat(folder.fd(), name_z.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        int err = errno;
        // ELOOP: the name is a link; ENXIO: a socket, or a device without its driver.
        if (err == ELOOP || err == ENXIO || err == ENODEV)
            return std::unexpected(not_regular());
        return std::unexpected(os_failure(err));
    }
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
        return std::unexpected(os_failure(errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(not_regular());
    const FileError too_large{"file is too large", FileErrorKind::TooLarge};
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return std::unexpected(too_large);
    // A regular file never blocks, but a read is clearer in blocking mode.
    if (int flags = ::fcntl(file.fd(), F_GETFL); flags >= 0)
        ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);

    CappedFile out;
    out.stamp = stamp_of(st);
    // One byte past the cap tells a file that grew meanwhile from one at the cap.
    const std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
    out.bytes.resize(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(st.st_size) + 1));
    std::size_t used = 0;
    for (;;) {
        if (used == out.bytes.size()) {
            if (used >= limit)
                break;
            out.bytes.resize(std::min<std::size_t>(limit, std::max<std::size_t>(used * 2, 4096)));
        }
        ssize_t n = ::read(file.fd(), out.bytes.data() + used, out.bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_failure(errno));
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > max_bytes)
        return std::unexpected(too_large);
    out.bytes.resize(used);
    return out;
}

FileResult<CappedFile> read_regular_beneath(const stdfs::path& folder, std::string_view name, std::size_t max_bytes) {
    File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return std::unexpected(os_failure(errno));
    return read_regular_beneath(dir, name, max_bytes);
}

FileResult<EntryStamp> regular_entry_stamp(const stdfs::path& path) { return stamp_at(AT_FDCWD, path.c_str()); }

FileResult<EntryStamp> regular_entry_stamp(const File& folder, std::string_view name) {
    if (!is_plain_name(name))
        return std::unexpected(FileError{"not a file path", FileErrorKind::InvalidInput});
    return stamp_at(folder.fd(), std::string(name).c_str());
}

Result<std::vector<std::string>> folder_entry_names(const File& folder) {
    // A descriptor of its own: readdir moves the offset, which a dup would share.
    int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return os_error(errno);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int err = errno;
        ::close(fd);
        return os_error(err);
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            int err = errno;
            ::closedir(dir);
            if (err != 0)
                return os_error(err);
            return names;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
}

Result<TemporaryFile> create_temporary_file(const stdfs::path& folder) {
    std::string pattern = (folder / ".tmpXXXXXX").native();
    // mkostemp creates with O_CREAT | O_EXCL and mode 0600, so neither a link nor a taken name
    // is ever opened.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return os_error(errno);
    return TemporaryFile{File(fd), stdfs::path(std::move(pattern))};
}

Result<void> flush_file(const File& file) {
    int r;
    do {
        r = ::fsync(file.fd());
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        return os_error(errno);
    return {};
}

Result<bool> move_file_unless_taken(const stdfs::path& from, const stdfs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EEXIST || err == ENOTEMPTY)
        return false;
    if (err != EINVAL && err != ENOSYS)
        return os_error(err);
    // No no-replace rename here: a new link fails on a taken name just as atomically.
    if (::link(from.c_str(), to.c_str()) != 0) {
        err = errno;
        if (err == EEXIST)
            return false;
        return os_error(err);
    }
    if (::unlink(from.c_str()) != 0)
        return os_error(errno);  // both names now lead to the file; the caller removes `from`
    return true;
}

}  // namespace morv::fs
