// Atomic replacement of a document file: resolve links, check the target, write a temporary
// file beside it, flush, rename over the target.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/folder_flush.hpp"
#include "platform/fs/detail/links.hpp"
#include "platform/fs/detail/os_error.hpp"
#include "platform/fs/testing/temporary_names.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// A taken name is retried with a new random value; a folder that answers EEXIST for every name
// (a broken or hostile file system) must not loop for ever.
constexpr int MAX_NAME_ATTEMPTS = 1000;

// Follows symbolic links from `path`; a target that does not exist ends the walk.
Result<stdfs::path> resolve_links(stdfs::path target) {
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return target;
            return os_error(errno);
        }
        if (!S_ISLNK(st.st_mode))
            return target;
        if (followed == MAX_LINKS)
            return fail("too many levels of symbolic links");
        auto text = read_link_at(AT_FDCWD, target.c_str());
        if (!text)
            return std::unexpected(text.error());
        stdfs::path link(std::move(*text));
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
}

bool has_normal_name(const stdfs::path& path) {
    stdfs::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

std::atomic<TemporaryRandomSource> random_override{nullptr};

Result<std::uint64_t> random_u64() {
    if (TemporaryRandomSource source = random_override.load(std::memory_order_relaxed))
        return source();
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        got += static_cast<std::size_t>(n);
    }
    return value;
}

}  // namespace

std::string temporary_name(std::uint64_t random) {
    char pid[24], hex[24];
    char* pid_end = std::to_chars(pid, pid + sizeof pid, static_cast<long long>(::getpid())).ptr;
    char* hex_end = std::to_chars(hex, hex + sizeof hex, random, 16).ptr;  // lowercase, no padding
    std::string name = ".morv-tmp-";
    name.append(pid, pid_end);
    name += '-';
    name.append(hex, hex_end);
    return name;
}

void set_temporary_random_for_testing(TemporaryRandomSource source) {
    random_override.store(source, std::memory_order_relaxed);
}

namespace {

struct Target {
    bool exists = false;
    mode_t mode = 0;  // permission bits of an existing target
};

Result<Target> check_target(const stdfs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return Target{};
        return os_error(errno);
    }
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    if ((st.st_mode & 0222) == 0)
        return fail("file is read-only");
    // Non-blocking, so a target swapped for a FIFO since the check cannot hang the save.
    File test(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!test)
        return os_error(errno);
    // Set-id and sticky bits are not carried over to the new file.
    return Target{true, static_cast<mode_t>(st.st_mode & 0777)};
}

Result<void> write_temporary(File& file, std::string_view text, const Target& target, const stdfs::path& tmp,
                             const stdfs::path& dest) {
    if (auto r = write_all(file, text); !r)
        return r;
    if (target.exists && ::fchmod(file.fd(), target.mode) != 0)
        return os_error(errno);
    // The text reaches the disk before its new name does.
    if (::fsync(file.fd()) != 0)
        return os_error(errno);
    if (::close(file.release()) != 0 && errno != EINTR)
        return os_error(errno);
    if (::rename(tmp.c_str(), dest.c_str()) != 0)
        return os_error(errno);
    return {};
}

}  // namespace

Result<void> write_file_atomic(const stdfs::path& path, std::string_view text) {
    auto resolved = resolve_links(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    const stdfs::path& target_path = *resolved;
    if (!has_normal_name(target_path))
        return fail("not a file path");
    auto target = check_target(target_path);
    if (!target)
        return std::unexpected(target.error());

    stdfs::path dir = target_path.parent_path();
    if (dir.empty())
        dir = ".";

    File file;
    stdfs::path tmp;
    int last_error = EEXIST;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        auto random = random_u64();
        if (!random)
            return std::unexpected(random.error());
        tmp = dir / temporary_name(*random);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        target->exists ? 0600 : 0666);
        if (fd >= 0) {
            file = File(fd);
            break;
        }
        last_error = errno;
        if (last_error != EEXIST)
            return os_error(last_error);
    }
    if (!file)
        return os_error(last_error);

    if (auto r = write_temporary(file, text, *target, tmp, target_path); !r) {
        file = File();
        ::unlink(tmp.c_str());
        return r;
    }
    // The new name is durable only once the folder that holds it is flushed.
    return flush_folder(dir, FolderFlush::Lenient);
}

}  // namespace morv::fs
