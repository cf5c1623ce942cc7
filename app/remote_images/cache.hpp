// The remote image cache: a plain folder of response bodies named by the SHA-256 digest of their
// remote URL, at most 256 files and 128 MiB, the least recently used evicted first, so that a
// document shows its remote images again without traffic and exports embed them offline.
//
// Stores and clears are serialised by an advisory lock on "<cache folder>.lock" beside the
// folder, also between running instances; lookups and scans take no lock, since a cache file
// only ever appears or changes by an atomic rename. Every entry is opened relative to the
// folder's handle and never through a symbolic link.
#pragma once

#include "app/remote_images/io_error.hpp"
#include "platform/fs/fs.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// The body cap of one remote image, which is also the largest cache file.
inline constexpr std::uint64_t MAX_REMOTE_IMAGE_BYTES = 16'777'216;
inline constexpr std::uint64_t REMOTE_CACHE_MAX_BYTES = 134'217'728;
inline constexpr std::size_t REMOTE_CACHE_MAX_FILES = 256;

inline constexpr std::string_view REMOTE_CACHE_NOT_A_DIRECTORY = "Remote image cache is not a directory";

// One listed entry of the cache folder; a symbolic link counts with the link's own size.
struct CacheFile {
    std::filesystem::path path;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::uint64_t size = 0;
};

struct RemoteCacheStats {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const RemoteCacheStats&, const RemoteCacheStats&) = default;
};

// A hit: the cache file open for reading at its start, and its format's extension.
struct CachedRemoteImage {
    fs::File file;
    std::string_view extension;
};

// "remote-image-cache" in the application-support folder.
std::filesystem::path remote_image_cache_dir(const std::filesystem::path& support_folder);
// The lock file: the cache folder's path with ".lock" added.
std::filesystem::path remote_cache_lock_path(const std::filesystem::path& cache_dir);

// Whether the folder exists; anything but a folder under its name (a link included) fails with
// REMOTE_CACHE_NOT_A_DIRECTORY.
IoResult<bool> check_cache_dir(const std::filesystem::path& cache_dir);

// The 64 lower-case hex digits of the SHA-256 digest of the URL's text.
std::string cache_file_name(std::string_view url_text);
std::filesystem::path cache_file_path(const std::filesystem::path& cache_dir, std::string_view url_text);

// The lock file opened (created 0666 less the umask, never through a link) and locked
// exclusively, waiting for another holder. Dropping the lock releases it.
IoResult<fs::FileLock> lock_remote_cache(const std::filesystem::path& cache_dir);

// The cached body of the URL, when it is a regular file of at most MAX_REMOTE_IMAGE_BYTES in an
// accepted format. Opening does not block (a FIFO is refused) and does not touch the file's
// times. A missing folder or file is an error like any other: the caller treats it as a miss.
IoResult<CachedRemoteImage> lookup_remote_image_cache(const std::filesystem::path& cache_dir,
                                                      std::string_view url_text);

// Marks a served cache file as just used, so that eviction removes others first.
void mark_cache_file_used(const fs::File& file);

// Stores a complete body (read from offset 0, wherever the file stands) under the URL: a body
// above MAX_REMOTE_IMAGE_BYTES is refused before anything is created. Under the lock, evicts
// the oldest entries until the new body fits the count and byte limits (never the URL's own
// old file unless it is oversized), then writes a ".tmp" file, flushes it, renames it over the
// cache file and flushes the folder. A failure leaves no temporary file behind.
IoResult<void> store_remote_image(const std::filesystem::path& cache_dir, std::string_view url_text,
                                  const fs::File& body);

// Every regular file and symbolic link directly in the folder (sub-folders and other kinds are
// skipped); a missing folder gives none.
IoResult<std::vector<CacheFile>> scan_remote_cache(const std::filesystem::path& cache_dir);

// The listed entries and their bytes; 0 and 0 without a folder or when the scan fails.
RemoteCacheStats remote_cache_stats(const std::optional<std::filesystem::path>& cache_dir);

// Removes every listed entry under the lock (links themselves, not what they name); the first
// failure stops and is returned. Nothing to do without a folder.
IoResult<void> clear_remote_cache(const std::optional<std::filesystem::path>& cache_dir);

}  // namespace morv
