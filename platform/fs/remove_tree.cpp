// Removing a folder tree through descriptors, never through a link placed inside it.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {
namespace {

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The names in an open folder, read through a second descriptor so that `dir` stays usable.
FileResult<std::vector<std::string>> names_in(int dir) {
    int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return os_file_failure(errno);
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        int err = errno;
        ::close(copy);
        return os_file_failure(err);
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(stream)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    int err = errno;
    ::closedir(stream);
    if (err != 0)
        return os_file_failure(err);
    return names;
}

// Removes `name` in `dir`: a file or link by unlinking it, a folder by emptying it through its
// own descriptor first. Each level holds one descriptor, so depth is bounded by the process's
// descriptor limit, which ends a deeper tree with an error rather than a crash.
FileResult<void> remove_entry(int dir, const std::string& name) {
    if (::unlinkat(dir, name.c_str(), 0) == 0)
        return {};
    if (errno == ENOENT)
        return {};
    // Linux answers EISDIR for a folder; other systems EPERM.
    if (errno != EISDIR && errno != EPERM)
        return os_file_failure(errno);
    // O_NOFOLLOW: had a link been put under the name meanwhile, it is not entered.
    File child(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child) {
        if (errno == ENOENT)
            return {};
        return os_file_failure(errno);
    }
    // Entries created while the folder is emptied are caught by another round.
    for (int round = 0; round < 8; ++round) {
        auto names = names_in(child.fd());
        if (!names)
            return std::unexpected(names.error());
        for (const std::string& inner : *names)
            if (auto removed = remove_entry(child.fd(), inner); !removed)
                return removed;
        if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return {};
        if (errno != ENOTEMPTY && errno != EEXIST)
            return os_file_failure(errno);
    }
    return os_file_failure(ENOTEMPTY);
}

}  // namespace

FileResult<void> remove_tree_beneath(const File& folder, std::string_view name) {
    if (!is_plain_name(name))
        return std::unexpected(FileError{"not a file path", FileErrorKind::InvalidInput});
    return remove_entry(folder.fd(), std::string(name));
}

}  // namespace morv::fs
