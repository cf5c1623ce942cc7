// Durable files: whole-file writes that a crash cannot leave half done, folder flushes, folders
// created durably, and the small checks and renames built on them.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/folder_flush.hpp"
#include "platform/fs/detail/os_error.hpp"
#include "platform/fs/testing/durable_files.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// Every attempt of every durable write in the process takes the next value, so two writers in
// one process never try the same name; the process id keeps other processes apart.
std::atomic<std::uint64_t> stage_counter{0};

// A folder whose every name answers EEXIST (a broken or hostile file system) must not keep a
// writer looping for ever.
constexpr std::uint64_t MAX_STAGE_ATTEMPTS = 100000;

std::atomic<FolderFsync> folder_fsync_override{nullptr};

int folder_fsync(int fd) {
    if (FolderFsync call = folder_fsync_override.load(std::memory_order_relaxed))
        return call(fd);
    return ::fsync(fd);
}

int fsync_retrying(int fd, int (*call)(int)) {
    int r;
    do {
        r = call(fd);
    } while (r != 0 && errno == EINTR);
    return r;
}

bool cannot_flush_folders(int err) { return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP; }

bool flush_counts_as_done(int err, FolderFlush rule) {
    return cannot_flush_folders(err) || (rule == FolderFlush::Lenient && (err == EACCES || err == EPERM));
}

stdfs::path folder_of(const stdfs::path& target) {
    stdfs::path dir = target.parent_path();
    return dir.empty() ? stdfs::path(".") : dir;
}

}  // namespace

Result<void> flush_folder(const stdfs::path& dir, FolderFlush rule) {
    File folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        if (rule == FolderFlush::Lenient && flush_counts_as_done(errno, rule))
            return {};
        return os_error(errno);
    }
    if (fsync_retrying(folder.fd(), folder_fsync) != 0 && !flush_counts_as_done(errno, rule))
        return os_error(errno);
    return {};
}

std::string durable_temporary_name(std::uint64_t counter) {
    char pid[24], number[24];
    char* pid_end = std::to_chars(pid, pid + sizeof pid, static_cast<long long>(::getpid())).ptr;
    char* number_end = std::to_chars(number, number + sizeof number, counter).ptr;
    std::string name = ".stage-";
    name.append(pid, pid_end);
    name += '-';
    name.append(number, number_end);
    name += ".tmp";
    return name;
}

std::uint64_t next_durable_counter() { return stage_counter.load(); }

void set_folder_fsync_for_testing(FolderFsync call) { folder_fsync_override.store(call, std::memory_order_relaxed); }

Result<void> write_file_durably(const stdfs::path& path, std::string_view text) {
    stdfs::path dir = folder_of(path);
    File file;
    stdfs::path tmp;
    int last_error = EEXIST;
    for (std::uint64_t attempt = 0; attempt < MAX_STAGE_ATTEMPTS && !file; ++attempt) {
        tmp = dir / durable_temporary_name(stage_counter.fetch_add(1));
        file = File(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file) {
            last_error = errno;
            if (last_error != EEXIST)
                return os_error(last_error);  // nothing was created
        }
    }
    if (!file)
        return os_error(last_error);

    Result<void> done = write_all(file, text);
    if (done && fsync_retrying(file.fd(), ::fsync) != 0)
        done = os_error(errno);
    file = File();  // a failed close cannot undo a flushed write
    if (done && ::rename(tmp.c_str(), path.c_str()) != 0)
        done = os_error(errno);
    if (!done)
        ::unlink(tmp.c_str());
    return done;
}

Result<void> sync_dir(const stdfs::path& dir) { return flush_folder(dir, FolderFlush::Strict); }

namespace {

Result<void> create_dir_durably(const stdfs::path& path, bool parent_created) {
    if (::mkdir(path.c_str(), 0777) == 0) {
        stdfs::path parent = path.parent_path();
        return parent.empty() ? Result<void>{} : sync_dir(parent);
    }
    int err = errno;
    if (err == EEXIST) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return {};
        return os_error(EEXIST);
    }
    if (err != ENOENT || parent_created)
        return os_error(err);
    stdfs::path parent = path.parent_path();
    // "a/b/" has the parent "a/b"; a parent that does not get shorter would never end.
    if (parent.empty() || parent.native().size() >= path.native().size())
        return os_error(err);
    if (auto made = create_dir_durably(parent, false); !made)
        return made;
    return create_dir_durably(path, true);
}

}  // namespace

Result<void> create_dir_durably(const stdfs::path& path) { return create_dir_durably(path, false); }

Result<bool> entry_exists(const stdfs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    return os_error(errno);
}

Result<bool> rename_unless_taken(const stdfs::path& from, const stdfs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EEXIST || err == ENOTEMPTY)
        return false;
    if (err != EINVAL && err != ENOSYS)
        return os_error(err);
    // A file system without the no-replace rename: check, then rename.
    auto taken = entry_exists(to);
    if (!taken)
        return std::unexpected(taken.error());
    if (*taken)
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    err = errno;
    if (err == EEXIST || err == ENOTEMPTY)
        return false;
    return os_error(err);
}

}  // namespace morv::fs
