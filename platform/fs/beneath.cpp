// Opening files beneath a folder so that neither ".." nor a symbolic link leads outside it.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/links.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <atomic>
#include <cerrno>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

std::unexpected<Error> leaves_folder() { return fail("path leaves its folder"); }

// The system calls read a path up to its first NUL: "..\0x" would open "..".
bool holds_nul(const stdfs::path& path) { return path.native().find('\0') != std::string::npos; }

int open_flags(OpenMode mode) {
    int common = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
    case OpenMode::Read: return common | O_RDONLY;
    case OpenMode::Write: return common | O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::CreateNew: return common | O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::Folder: return common | O_RDONLY | O_DIRECTORY;
    }
    return common | O_RDONLY;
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

std::atomic<bool> openat2_missing{false};

}  // namespace

Result<File> open_folder(const stdfs::path& path) {
    File folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return os_error(errno);
    return folder;
}

Result<File> open_beneath(const File& folder, const stdfs::path& relative, OpenMode mode) {
    if (holds_nul(relative))
        return fail("not a file path");
    if (!openat2_missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(open_flags(mode));
        how.mode = (how.flags & O_CREAT) ? 0666 : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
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
            return File(static_cast<int>(fd));
        if (errno == EXDEV)
            return leaves_folder();
        // ENOSYS: a kernel before 5.6. EPERM: also what some sandboxes answer for system calls
        // they do not know, so the walk decides (it gives EPERM again where that was the answer).
        if (errno == ENOSYS)
            openat2_missing.store(true, std::memory_order_relaxed);
        else if (errno != EPERM && errno != EAGAIN)
            return os_error(errno);
    }
    return open_beneath_by_walking(folder, relative, mode);
}

Result<File> open_beneath_by_walking(const File& folder, const stdfs::path& relative, OpenMode mode) {
    const std::string& text = relative.native();
    if (holds_nul(relative))
        return fail("not a file path");
    if (text.empty())
        return os_error(ENOENT);
    if (text.front() == '/')
        return leaves_folder();
    std::deque<std::string> pending;
    push_components(pending, text, false);
    if (pending.empty())
        return os_error(ENOENT);
    // "name/" names a folder, as it does for the kernel: a file there is not a directory, and
    // nothing is created under such a name.
    bool folder_only = text.back() == '/';

    // The folders walked into below `folder`; ".." steps back out of the last one.
    std::vector<File> walked;
    auto current = [&] { return walked.empty() ? folder.fd() : walked.back().fd(); };
    int links = 0;
    auto follow = [&](std::string link) -> Result<void> {
        if (++links > MAX_LINKS)
            return os_error(ELOOP);
        if (link.empty())
            return os_error(ENOENT);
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
                return os_error(errno);
            struct stat st {};
            if (::fstat(step.fd(), &st) != 0)
                return os_error(errno);
            if (S_ISLNK(st.st_mode)) {
                auto link = read_link_at(step.fd(), "");
                if (!link)
                    return std::unexpected(link.error());
                if (auto r = follow(std::move(*link)); !r)
                    return std::unexpected(r.error());
                continue;
            }
            if (!S_ISDIR(st.st_mode))
                return os_error(ENOTDIR);
            walked.push_back(std::move(step));
            continue;
        }
        int flags = open_flags(mode);
        if (folder_only) {
            if (mode == OpenMode::Write || mode == OpenMode::CreateNew)
                return os_error(EISDIR);
            flags |= O_DIRECTORY;
        }
        File file(::openat(current(), entry, flags | O_NOFOLLOW, 0666));
        if (file)
            return file;
        int err = errno;
        // O_EXCL never follows a link: an existing link is a taken name.
        struct stat st {};
        if (mode != OpenMode::CreateNew && ::fstatat(current(), entry, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            auto link = read_link_at(current(), entry);
            if (!link)
                return std::unexpected(link.error());
            if (auto r = follow(std::move(*link)); !r)
                return std::unexpected(r.error());
            continue;
        }
        return os_error(err);
    }
    return os_error(ENOENT);  // not reached: the last component always returns above
}

}  // namespace morv::fs
