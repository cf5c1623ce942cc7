// Opening files beneath a folder so that neither ".." nor a symbolic link leads outside it.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/links.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

std::unexpected<FileError> leaves_folder() {
    return std::unexpected(FileError{"path leaves its folder", FileErrorKind::LeavesFolder});
}
std::unexpected<FileError> holds_link() {
    return std::unexpected(FileError{"path holds a symbolic link", FileErrorKind::SymbolicLink});
}
std::unexpected<FileError> not_a_path() {
    return std::unexpected(FileError{"not a file path", FileErrorKind::InvalidInput});
}
std::unexpected<FileError> from(const Error& error) { return std::unexpected(FileError{error.text}); }

// The system calls read a path up to its first NUL: "..\0x" would open "..".
bool holds_nul(const stdfs::path& path) { return path.native().find('\0') != std::string::npos; }

int open_flags(OpenMode mode) {
    int common = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
    case OpenMode::Read: return common | O_RDONLY;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
    case OpenMode::ReadRegular: return common | O_RDONLY | O_NONBLOCK;
    case OpenMode::Write: return common | O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::CreateNew: return common | O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::Folder: return common | O_RDONLY | O_DIRECTORY;
    }
    return common | O_RDONLY;
}

// The descriptor judged for ReadRegular: only a regular file passes, and it blocks again. The
// judged size goes to `size` when asked for.
FileResult<File> finish_open(File file, OpenMode mode, std::uint64_t* size) {
    if (mode != OpenMode::ReadRegular)
        return file;
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
        return os_file_failure(errno);
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError{"not a regular file", FileErrorKind::InvalidInput});
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    // Of the flags F_SETFL changes, the open set only O_NONBLOCK.
    ::fcntl(file.fd(), F_SETFL, 0);
    return file;
}

// An open's errno in this layer's terms. ENXIO and ENODEV: a socket, or a device without its
// driver, under a name to read.
FileError open_error(int err, OpenMode mode, Links links) {
    if (err == ELOOP && links == Links::Refuse)
        return FileError{"path holds a symbolic link", FileErrorKind::SymbolicLink};
    if (mode == OpenMode::ReadRegular && (err == ENXIO || err == ENODEV))
        return FileError{"not a regular file", FileErrorKind::InvalidInput};
    return os_file_error(err);
}

// Splits a relative path into its components, leaving out empty ones ("a//b", a trailing "/").
void push_components(std::deque<std::string>& out, std::string_view text, bool front) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        std::size_t slash = text.find('/');
        std::string_view part = text.substr(0, slash);
        if (!part.empty())
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    if (front)
        out.insert(out.begin(), parts.begin(), parts.end());
    else
        out.insert(out.end(), parts.begin(), parts.end());
}

// One component that the kernel reads as itself.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::atomic<bool> openat2_missing{false};

FileResult<File> walk_beneath(const File& folder, const stdfs::path& relative, OpenMode mode, Links links,
                              std::uint64_t* size);

FileResult<File> open_beneath_sized(const File& folder, const stdfs::path& relative, OpenMode mode, Links links,
                                    std::uint64_t* size) {
    if (holds_nul(relative))
        return not_a_path();
    if (!openat2_missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(open_flags(mode));
        how.mode = (how.flags & O_CREAT) ? 0666 : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        if (links == Links::Refuse)
            how.resolve |= RESOLVE_NO_SYMLINKS;
        long fd = -1;
        // EAGAIN: a rename or mount anywhere on the system ran while a ".." was resolved, and
        // the kernel could not prove the path stayed inside. Worth a few more tries; after
        // that the walk decides, which holds against the same races.
        for (int attempt = 0; attempt < 4; ++attempt) {
            fd = ::syscall(SYS_openat2, folder.fd(), relative.c_str(), &how, sizeof how);
            if (fd >= 0 || errno != EAGAIN)
                break;
        }
        if (fd >= 0)
            return finish_open(File(static_cast<int>(fd)), mode, size);
        if (errno == EXDEV)
            return leaves_folder();
        // ENOSYS: a kernel before 5.6. EPERM: also what some sandboxes answer for system calls
        // they do not know, so the walk decides (it gives EPERM again where that was the answer).
        if (errno == ENOSYS)
            openat2_missing.store(true, std::memory_order_relaxed);
        else if (errno != EPERM && errno != EAGAIN)
            return std::unexpected(open_error(errno, mode, links));
    }
    return walk_beneath(folder, relative, mode, links, size);
}

}  // namespace

FileResult<File> open_folder(const stdfs::path& path) {
    File folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return os_file_failure(errno);
    return folder;
}

FileResult<File> open_beneath(const File& folder, const stdfs::path& relative, OpenMode mode, Links links) {
    return open_beneath_sized(folder, relative, mode, links, nullptr);
}

FileResult<RegularFile> open_regular_beneath(const File& folder, const stdfs::path& relative, Links links) {
    std::uint64_t size = 0;
    auto file = open_beneath_sized(folder, relative, OpenMode::ReadRegular, links, &size);
    if (!file)
        return std::unexpected(std::move(file.error()));
    return RegularFile{std::move(*file), size};
}

FileResult<File> open_beneath_by_walking(const File& folder, const stdfs::path& relative, OpenMode mode,
                                         Links links) {
    return walk_beneath(folder, relative, mode, links, nullptr);
}

namespace {

FileResult<File> walk_beneath(const File& folder, const stdfs::path& relative, OpenMode mode, Links links,
                              std::uint64_t* size) {
    const std::string& text = relative.native();
    if (holds_nul(relative))
        return not_a_path();
    if (text.empty())
        return os_file_failure(ENOENT);
    if (text.front() == '/')
        return leaves_folder();
    std::deque<std::string> pending;
    push_components(pending, text, false);
    if (pending.empty())
        return os_file_failure(ENOENT);
    // "name/" names a folder, as it does for the kernel: a file there is not a directory, and
    // nothing is created under such a name.
    bool folder_only = text.back() == '/';

    // The folders walked into below `folder`; ".." steps back out of the last one.
    std::vector<File> walked;
    auto current = [&] { return walked.empty() ? folder.fd() : walked.back().fd(); };
    int links_followed = 0;
    auto follow = [&](std::string link) -> FileResult<void> {
        if (links == Links::Refuse)
            return holds_link();
        if (++links_followed > MAX_LINKS)
            return os_file_failure(ELOOP);
        if (link.empty())
            return os_file_failure(ENOENT);
        if (link.front() == '/')
            return leaves_folder();
        if (pending.empty() && link.back() == '/')
            folder_only = true;
        push_components(pending, link, true);
        return {};
    };

    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        bool last = pending.empty();
        if (name == "." || name == "..") {
            if (name == "..") {
                if (walked.empty())
                    return leaves_folder();
                walked.pop_back();
            }
            if (!last)
                continue;
        }
        // A path ending in "." or ".." names the folder reached so far.
        const char* entry = name == ".." ? "." : name.c_str();
        if (!last) {
            File step(::openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!step)
                return os_file_failure(errno);
            struct stat st {};
            if (::fstat(step.fd(), &st) != 0)
                return os_file_failure(errno);
            if (S_ISLNK(st.st_mode)) {
                auto link = read_link_at(step.fd(), "");
                if (!link)
                    return from(link.error());
                if (auto r = follow(std::move(*link)); !r)
                    return std::unexpected(r.error());
                continue;
            }
            if (!S_ISDIR(st.st_mode))
                return os_file_failure(ENOTDIR);
            walked.push_back(std::move(step));
            continue;
        }
        int flags = open_flags(mode);
        if (folder_only) {
            if (mode == OpenMode::Write || mode == OpenMode::CreateNew)
                return os_file_failure(EISDIR);
            flags |= O_DIRECTORY;
        }
        File file(::openat(current(), entry, flags | O_NOFOLLOW, 0666));
        if (file)
            return finish_open(std::move(file), mode, size);
        int err = errno;
        // O_EXCL never follows a link: an existing link is a taken name.
        struct stat st {};
        if (mode != OpenMode::CreateNew && ::fstatat(current(), entry, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            auto link = read_link_at(current(), entry);
            if (!link)
                return from(link.error());
            if (auto r = follow(std::move(*link)); !r)
                return std::unexpected(r.error());
            continue;
        }
        return std::unexpected(open_error(err, mode, Links::FollowInside));
    }
    return os_file_failure(ENOENT);  // not reached: the last component always returns above
}

}  // namespace

FileResult<std::optional<std::string>> read_link_beneath(const File& folder, const stdfs::path& relative) {
    if (holds_nul(relative))
        return not_a_path();
    std::string_view text = relative.native();
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string name(slash == std::string_view::npos ? text : text.substr(slash + 1));
    if (name.empty())
        return os_file_failure(ENOENT);
    File parent;
    int dir = folder.fd();
    if (slash != std::string_view::npos) {
        const std::string_view up = text.substr(0, slash);
        if (up.empty())
            return leaves_folder();
        auto opened = open_beneath(folder, stdfs::path(std::string(up)), OpenMode::Folder);
        if (!opened)
            return std::unexpected(opened.error());
        parent = std::move(*opened);
        dir = parent.fd();
    }
    if (name == "." || name == "..")
        return std::optional<std::string>();  // a folder reached by the walk, never a link
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
        if (n < 0) {
            if (errno == EINVAL)  // there, and no link
                return std::optional<std::string>();
            return os_file_failure(errno);
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return std::optional<std::string>(std::move(target));
        }
        target.resize(target.size() * 2);  // possibly cut off: read again with more room
    }
}

FileResult<stdfs::path> canonical_path(const File& file) {
    // The kernel's own name of the descriptor: one call, and no window for a link to change
    // between resolving a path and opening it.
    const std::string proc = "/proc/self/fd/" + std::to_string(file.fd());
    auto text = read_link_at(AT_FDCWD, proc.c_str());
    if (text && text->starts_with('/') && !text->ends_with(" (deleted)"))
        return stdfs::path(std::move(*text));
    struct stat st {};
    if (::fstat(file.fd(), &st) == 0 && st.st_nlink == 0)
        return os_file_failure(ENOENT);
    return std::unexpected(FileError{"the path of an open file is unknown"});
}

FileResult<File> open_or_create_folder_beneath(const File& folder, std::string_view name, Links links) {
    if (!is_plain_name(name))
        return not_a_path();
    const std::string name_z(name);
    if (::mkdirat(folder.fd(), name_z.c_str(), 0777) != 0 && errno != EEXIST)
        return os_file_failure(errno);
    return open_beneath(folder, name_z, OpenMode::Folder, links);
}

FileResult<void> remove_file_beneath(const File& folder, std::string_view name) {
    if (!is_plain_name(name))
        return not_a_path();
    if (::unlinkat(folder.fd(), std::string(name).c_str(), 0) != 0)
        return os_file_failure(errno);
    return {};
}

FileResult<void> remove_empty_folder_beneath(const File& folder, std::string_view name) {
    if (!is_plain_name(name))
        return not_a_path();
    if (::unlinkat(folder.fd(), std::string(name).c_str(), AT_REMOVEDIR) != 0)
        return os_file_failure(errno);
    return {};
}

}  // namespace morv::fs
