/*
 * Keeps downloaded images in one flat folder, one file per URL, named by the SHA-256 of the URL
 * text. A store takes the lock beside the folder, lists the entries, evicts the oldest and then
 * renames a finished temporary file into place. Lookups and statistics take no lock; the rename
 * lets a reader see either the old file or the complete new one. There is no index: the
 * modification time is the only record of use, and the image type is sniffed from the content at
 * lookup.
 */
#include "app/remote_images/cache.hpp"

#include "app/remote_images/sniff.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv {
namespace {

IoError not_a_directory() { return IoError(IoErrorKind::Other, std::string(REMOTE_CACHE_NOT_A_DIRECTORY)); }

// Reads errno, so it must be called before anything else can overwrite it.
std::unexpected<IoError> os_failure() { return std::unexpected(os_io_error(errno)); }

// The folder's handle, never through a link; everything below is opened relative to it.
IoResult<fs::File> open_cache_folder(const std::filesystem::path& cache_dir) {
    fs::File folder(::open(cache_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder)
        return folder;
    // A link in the last path component can show up as either error, depending on the system. Both
    // become the answer check_cache_dir gives for something that is not a folder.
    if (errno == ENOTDIR || errno == ELOOP)
        return std::unexpected(not_a_directory());
    return os_failure();
}

// Leftover ".tmp" files are listed like any other entry, so they count towards the limits and are
// evicted or cleared in turn.
IoResult<std::vector<CacheFile>> scan_folder(const fs::File& folder, const std::filesystem::path& cache_dir) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and `folder`
    // stays open for the caller. The duplicate shares its read position with the original, hence
    // the rewind before reading.
    const int listing_fd = ::dup(folder.fd());
    if (listing_fd < 0)
        return os_failure();
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(listing_fd);
        return std::unexpected(os_io_error(error));
    }
    ::rewinddir(listing);
    std::vector<CacheFile> files;
    // Starts as a success and is replaced on failure, so every way out of the loop passes the one
    // closedir.
    IoResult<std::vector<CacheFile>> outcome;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0)
                outcome = os_failure();
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(folder.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            outcome = os_failure();
            break;
        }
        // Links are kept, with their own size and time, so that eviction and clearing remove the
        // link itself. Folders and other kinds are skipped and never deleted.
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
            continue;
        if (info.st_mtim.tv_nsec < 0 || info.st_mtim.tv_nsec > 999'999'999) {
            outcome = std::unexpected(IoError(IoErrorKind::InvalidData, "file modification time out of range"));
            break;
        }
        files.push_back(CacheFile{cache_dir / name, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                                  static_cast<std::uint64_t>(info.st_size)});
    }
    ::closedir(listing);
    if (!outcome)
        return outcome;
    return files;
}

// Uniqueness does not rest on the random part: the caller creates the file with O_EXCL and tries
// another name on a clash.
std::string temporary_name() {
    static constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += ALPHABET[random() % ALPHABET.size()];
    return name;
}

// Copies the whole body from offset 0, refusing one that has grown past the cap since its size
// was read.
IoResult<void> copy_body(const fs::File& body, const fs::File& target) {
    std::array<char, 65536> buffer;
    std::uint64_t total = 0;
    for (;;) {
        // Reading at an explicit offset leaves the position of the caller's handle untouched. A
        // body of 150000 bytes needs at least three reads, of 65536, 65536 and 18928 bytes.
        const ssize_t n = ::pread(body.fd(), buffer.data(), buffer.size(), static_cast<off_t>(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return os_failure();
        if (n == 0)
            return {};
        total += static_cast<std::uint64_t>(n);
        // Tested before the write, so the chunk that crosses the cap never reaches the file.
        if (total > MAX_REMOTE_IMAGE_BYTES)
            return std::unexpected(wrap_remote_error(IoErrorKind::InvalidData, RemoteImageError::Kind::TooLarge));
        if (auto written = fs::write_all(target, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            !written)
            return std::unexpected(IoError(IoErrorKind::Other, written.error().text));
    }
}

// Writes the body to a fresh ".tmp" file, flushes it and renames it over `name`.
IoResult<void> write_cache_file(const fs::File& folder, const std::string& name, const fs::File& body) {
    std::string temporary;
    fs::File target;
    // Only a name clash is retried, at most 16 times; any other error ends the store at once.
    for (int attempt = 0; attempt < 16 && !target; ++attempt) {
        temporary = temporary_name();
        target = fs::File(::openat(folder.fd(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!target && errno != EEXIST)
            return os_failure();
    }
    if (!target)
        return std::unexpected(os_io_error(EEXIST));
    IoResult<void> outcome = copy_body(body, target);
    // The data must be flushed before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (outcome && ::fsync(target.fd()) != 0)
        outcome = os_failure();
    if (outcome && ::renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) != 0)
        outcome = os_failure();
    // A failed copy, flush or rename must not leave its temporary file behind. `outcome` already
    // holds the error, so a failure to unlink does not hide it.
    if (!outcome)
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
    return outcome;
}

// Removes the oldest entries until a body of `incoming` bytes fits beside the rest.
IoResult<void> evict_for(const fs::File& folder, std::vector<CacheFile> files, const std::filesystem::path& target,
                         std::uint64_t incoming) {
    // Oldest first; the path breaks ties, so the eviction order does not depend on the order
    // readdir gave.
    std::sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) {
        if (a.modified_seconds != b.modified_seconds)
            return a.modified_seconds < b.modified_seconds;
        if (a.modified_nanoseconds != b.modified_nanoseconds)
            return a.modified_nanoseconds < b.modified_nanoseconds;
        return a.path < b.path;
    });
    // `incoming` must not exceed REMOTE_CACHE_MAX_BYTES, or the unsigned subtraction wraps;
    // store_remote_image limits it beforehand. With a limit of 100 and 30 incoming the budget is
    // 70: files of 40, 25 and 20 total 85, so removing the oldest leaves 45 and the loop stops.
    const std::uint64_t budget = REMOTE_CACHE_MAX_BYTES - incoming;
    std::uint64_t total = 0;
    for (const CacheFile& f : files)
        total += f.size;
    std::size_t count = files.size();
    for (const CacheFile& f : files) {
        // The count must end strictly below the limit to leave a place for the new file.
        if (total <= budget && count < REMOTE_CACHE_MAX_FILES)
            break;
        // The URL's own old file is about to be replaced by the rename.
        if (f.path == target && f.size <= MAX_REMOTE_IMAGE_BYTES)
            continue;
        // Removed by name relative to the open handle, so the deletion stays in the folder that
        // was scanned even if the path now leads elsewhere.
        if (::unlinkat(folder.fd(), f.path.filename().c_str(), 0) != 0)
            return os_failure();
        total -= f.size;
        --count;
    }
    return {};
}

IoResult<fs::File> open_or_create_cache_folder(const std::filesystem::path& cache_dir) {
    auto exists = check_cache_dir(cache_dir);
    if (!exists)
        return std::unexpected(exists.error());
    // EEXIST is accepted because another process may create the folder after the check; the open
    // that follows still refuses anything but a real folder.
    if (!*exists && ::mkdir(cache_dir.c_str(), 0777) != 0 && errno != EEXIST)
        return os_failure();
    return open_cache_folder(cache_dir);
}

}  // namespace

std::filesystem::path remote_image_cache_dir(const std::filesystem::path& support_folder) {
    return support_folder / "remote-image-cache";
}

std::filesystem::path remote_cache_lock_path(const std::filesystem::path& cache_dir) {
    std::filesystem::path lock = cache_dir;
    // Appends to the last component instead of adding one: "x/remote-image-cache" gives
    // "x/remote-image-cache.lock". Lying beside the folder, the lock can exist before it and is
    // not listed or cleared with the images.
    lock += ".lock";
    return lock;
}

// True for a folder, false when nothing is there, and an error otherwise. lstat does not follow a
// link in the last component, so a link to a folder is refused as well.
IoResult<bool> check_cache_dir(const std::filesystem::path& cache_dir) {
    struct stat info {};
    if (::lstat(cache_dir.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return false;
        return os_failure();
    }
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(not_a_directory());
    return true;
}

std::string cache_file_name(std::string_view url_text) {
    static constexpr std::string_view HEX = "0123456789abcdef";
    std::string name;
    // Each byte gives two digits, high half first, so 0xA7 becomes "a7" and the 32-byte digest a
    // 64-character name.
    for (std::uint8_t byte : fs::sha256_digest(url_text)) {
        name += HEX[byte >> 4];
        name += HEX[byte & 0xF];
    }
    return name;
}

std::filesystem::path cache_file_path(const std::filesystem::path& cache_dir, std::string_view url_text) {
    return cache_dir / cache_file_name(url_text);
}

// Waits until any other holder lets go. The parent folder must exist, since O_CREAT makes only the
// file itself.
IoResult<fs::FileLock> lock_remote_cache(const std::filesystem::path& cache_dir) {
    // Never through a link: a planted one would make the editor create or lock another file.
    fs::File file(::open(remote_cache_lock_path(cache_dir).c_str(),
                         O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file)
        return os_failure();
    auto lock = fs::lock_file(std::move(file), fs::LockMode::Exclusive, fs::LockWait::Block);
    if (!lock)
        return std::unexpected(IoError(IoErrorKind::Other, lock.error().text));
    return std::move(*lock);
}

IoResult<CachedRemoteImage> lookup_remote_image_cache(const std::filesystem::path& cache_dir,
                                                      std::string_view url_text) {
    auto exists = check_cache_dir(cache_dir);
    if (!exists)
        return std::unexpected(exists.error());
    // A missing folder is reported just like a missing file, so the caller has one kind of miss to
    // handle.
    if (!*exists)
        return std::unexpected(os_io_error(ENOENT));
    auto folder = open_cache_folder(cache_dir);
    if (!folder)
        return std::unexpected(folder.error());
    const std::string name = cache_file_name(url_text);
    // O_NONBLOCK keeps the open from hanging on a FIFO under this name; the file type test below
    // then refuses it.
    fs::File file(::openat(folder->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return os_failure();
    struct stat info {};
    // Type and size are read from the open handle, so they describe the very file that is
    // returned, even if a store replaces the name meanwhile.
    if (::fstat(file.fd(), &info) != 0)
        return os_failure();
    if (!S_ISREG(info.st_mode))
        return std::unexpected(IoError(IoErrorKind::InvalidData, "not a regular file"));
    if (static_cast<std::uint64_t>(info.st_size) > MAX_REMOTE_IMAGE_BYTES)
        return std::unexpected(IoError(IoErrorKind::InvalidData, "file is too large"));
    auto extension = sniff_remote_image(file);
    if (!extension)
        return std::unexpected(extension.error());
    return CachedRemoteImage{std::move(file), *extension};
}

// The null argument sets the times to now, which moves the file to the end of the eviction order.
void mark_cache_file_used(const fs::File& file) {
    // A file whose time cannot be set is merely evicted sooner.
    ::futimens(file.fd(), nullptr);
}

IoResult<void> store_remote_image(const std::filesystem::path& cache_dir, std::string_view url_text,
                                  const fs::File& body) {
    struct stat info {};
    if (::fstat(body.fd(), &info) != 0)
        return os_failure();
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > MAX_REMOTE_IMAGE_BYTES)
        return std::unexpected(wrap_remote_error(IoErrorKind::InvalidData, RemoteImageError::Kind::TooLarge));
    // The lock file lies in this parent folder, so it has to exist before the lock is taken.
    if (auto made = fs::create_dir_durably(cache_dir.parent_path()); !made)
        return std::unexpected(IoError(IoErrorKind::Other, made.error().text));
    // Held until return, so no other store or clear can change the folder between the scan, the
    // eviction and the rename.
    auto lock = lock_remote_cache(cache_dir);
    if (!lock)
        return std::unexpected(lock.error());
    auto folder = open_or_create_cache_folder(cache_dir);
    if (!folder)
        return std::unexpected(folder.error());
    const std::string name = cache_file_name(url_text);
    auto files = scan_folder(*folder, cache_dir);
    if (!files)
        return std::unexpected(files.error());
    // The target path is built the same way as the paths in the scan, or the URL's old file would
    // not be recognised.
    if (auto evicted = evict_for(*folder, std::move(*files), cache_dir / name, size); !evicted)
        return evicted;
    if (auto written = write_cache_file(*folder, name, body); !written)
        return written;
    // The rename itself lasts through a crash only once the folder is flushed too. If this fails,
    // the error is returned although the new file is already in place.
    if (auto synced = fs::sync_dir(cache_dir); !synced)
        return std::unexpected(IoError(IoErrorKind::Other, synced.error().text));
    return {};
}

IoResult<std::vector<CacheFile>> scan_remote_cache(const std::filesystem::path& cache_dir) {
    auto exists = check_cache_dir(cache_dir);
    if (!exists)
        return std::unexpected(exists.error());
    if (!*exists)
        return std::vector<CacheFile>{};
    auto folder = open_cache_folder(cache_dir);
    if (!folder)
        return std::unexpected(folder.error());
    return scan_folder(*folder, cache_dir);
}

// Any failure gives zeros, the same as an empty cache.
RemoteCacheStats remote_cache_stats(const std::optional<std::filesystem::path>& cache_dir) {
    if (!cache_dir)
        return {};
    auto files = scan_remote_cache(*cache_dir);
    if (!files)
        return {};
    RemoteCacheStats stats;
    for (const CacheFile& f : *files) {
        ++stats.files;
        stats.bytes += f.size;
    }
    return stats;
}

IoResult<void> clear_remote_cache(const std::optional<std::filesystem::path>& cache_dir) {
    if (!cache_dir)
        return {};
    // Checked before locking, because taking the lock would create a lock file for a cache that
    // does not exist.
    auto exists = check_cache_dir(*cache_dir);
    if (!exists)
        return std::unexpected(exists.error());
    if (!*exists)
        return {};
    auto lock = lock_remote_cache(*cache_dir);
    if (!lock)
        return std::unexpected(lock.error());
    auto folder = open_cache_folder(*cache_dir);
    if (!folder)
        return std::unexpected(folder.error());
    auto files = scan_folder(*folder, *cache_dir);
    if (!files)
        return std::unexpected(files.error());
    // Stops at the first entry that cannot be removed; those before it are already gone. The
    // folder and the lock file remain.
    for (const CacheFile& f : *files)
        if (::unlinkat(folder->fd(), f.path.filename().c_str(), 0) != 0)
            return os_failure();
    return {};
}

}  // namespace morv
