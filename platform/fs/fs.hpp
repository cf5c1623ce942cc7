// File-system services: atomic replacement of a document file, reading a document's text,
// durable files and folders for the program's own state, opening files beneath a folder without
// leaving it, advisory locks, and showing a folder in the file manager.
//
// Every failure is a value. Where a function detects a condition itself its message is one of
// "too many levels of symbolic links", "not a file path", "not a regular file", "file is
// read-only", "file is not valid UTF-8", "file is too large", "failed to write whole buffer",
// "file changed while reading", "file modification time out of range", "path leaves its
// folder", "path holds a symbolic link" or "the path of an open file is unknown"; every other
// failure carries the operating system's own text
// ("Permission denied", "No such file or directory" ...).
// Messages never contain the path: callers show them as "{path}: {message}".
#pragma once

#include "base/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv::fs {

// An open file or folder descriptor, closed when the value goes away.
class File {
public:
    File() = default;
    explicit File(int fd) noexcept : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives up ownership: the caller closes the descriptor.
    int release() noexcept;

private:
    int fd_ = -1;
};

// Reads from the current position to the end, retrying reads interrupted by a signal.
Result<std::string> read_all(const File& file);
// Writes all of `text`, retrying interrupted and short writes; a write that writes nothing fails
// with "failed to write whole buffer".
Result<void> write_all(const File& file, std::string_view text);

// ---- Document files ----

// Replaces the file at `path` with `text` so that a reader of the path sees either the old file
// or the whole new one, never a part.
//
// Symbolic links are followed, at most 40 (a relative link text is taken from the folder that
// holds the link); the file they lead to is replaced and the links stay. A missing file is
// created with the default permissions (0666 less the umask); an existing one must be a regular
// file with at least one write permission bit that opens for writing, and keeps its permission
// bits (0777 only). The text goes to ".morv-tmp-{pid}-{random hex}" in the same folder, is
// flushed to the disk together with the folder, and is renamed over the target. On any failure
// the target is left exactly as it was and the temporary file is removed (only a crash can leave
// one behind).
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view text);

// The whole text of a document file: read_file_with_stamp without the stamp, then bytes that are
// not UTF-8 fail with "file is not valid UTF-8".
Result<std::string> read_file_text(const std::filesystem::path& path);

// ---- Document files with their stamp ----

// What is known of a document file as it was read: its modification time in nanoseconds since
// the Unix epoch (negative before it), its size in bytes and the SHA-256 digest of its bytes.
struct DiskStamp {
    __int128 modified = 0;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};

    friend bool operator==(const DiskStamp&, const DiskStamp&) = default;
};

// Why reading a document file failed, beside the text: callers tell a missing file apart, and
// keep the kind when they wrap the text.
enum class FileErrorKind : std::uint8_t {
    Other,
    NotFound,     // no file has that name (a dangling link too)
    InvalidInput, // "not a regular file"
    InvalidData,  // "file is not valid UTF-8"
    Interrupted,  // "file changed while reading"
    TooLarge,     // "file is too large"
    PermissionDenied,  // the system refused access (EACCES, EPERM)
    AlreadyExists,     // the name is taken (EEXIST)
    LeavesFolder,      // "path leaves its folder"
    SymbolicLink,      // "path holds a symbolic link", where links are refused
};

struct FileError {
    std::string text;
    FileErrorKind kind = FileErrorKind::Other;

    friend bool operator==(const FileError&, const FileError&) = default;
};

template <class T>
using FileResult = std::expected<T, FileError>;

struct StampedBytes {
    std::string bytes;
    DiskStamp stamp;
};

// The bytes of a document file, unchecked, and their stamp, all from one descriptor: the open
// does not block and anything but a regular file fails with "not a regular file" (FIFOs and
// devices are never read); the time and size are those of the descriptor before the read, and
// when the bytes read differ in number from that size, or the descriptor then reports another
// size or time, the read fails with "file changed while reading". A time whose nanoseconds lie
// outside 0 to 999,999,999 fails with "file modification time out of range".
FileResult<StampedBytes> read_file_with_stamp(const std::filesystem::path& path);

// The stamp alone, with the same rules; the bytes are hashed 8192 at a time and dropped.
FileResult<DiskStamp> stamp_file(const std::filesystem::path& path);

// The modification time and size of the file a path names, following links, without opening it:
// for a quick look before a read. Anything but a regular file fails with "not a regular file".
struct FileTimes {
    __int128 modified = 0;
    std::uint64_t size = 0;
};
FileResult<FileTimes> file_times(const std::filesystem::path& path);

// A file system's seconds and nanoseconds as nanoseconds since the epoch; nanoseconds outside
// 0 to 999,999,999 fail with "file modification time out of range".
Result<__int128> stamp_time(std::int64_t seconds, std::int64_t nanoseconds);

// The SHA-256 digest of the bytes.
std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes);

// SHA-256 of bytes handed over in pieces: finish gives sha256_digest of them all, in order, as
// if joined. For a text produced piece by piece that need not be held whole.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    // A copy goes on from what was handed over so far, apart from the original.
    Sha256Hasher(const Sha256Hasher& other);
    Sha256Hasher& operator=(const Sha256Hasher& other);

    void update(std::string_view bytes);
    // The digest; nothing more may be handed over afterwards.
    std::array<std::uint8_t, 32> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// read_file_text, except that a missing name (a dangling link too) gives none.
Result<std::optional<std::string>> read_file_text_if_exists(const std::filesystem::path& path);

// The bytes of a small file of the program's own that may not exist yet: nothing when no file
// has that name, else its bytes unchecked (a reader of its own format decides what a bad byte
// costs). Like read_file_text, anything but a regular file fails with "not a regular file"
// without blocking. A file of more than `max_bytes` bytes fails with "file is too large": at
// once when its size says so, else after at most max_bytes + 1 bytes have been read.
Result<std::optional<std::string>> read_file_capped(const std::filesystem::path& path, std::size_t max_bytes);

// True when the path's last component is a name whose extension (the text after its last '.',
// that dot not being the name's first character) is "txt" in any letter case: such a file is a
// plain-text document. "notes.TXT" is; "notes.md", "notes", ".txt" and "notes.txt/" are not.
bool is_plain_text_name(const std::filesystem::path& path);

// ---- Durable files ----
//
// For state that must survive a crash or a power cut at any moment. Nothing here follows the
// document rules of write_file_atomic: no links are resolved and permissions are not kept.

// Writes `text` under `path` so that the name holds either what it held before or the whole
// text, never a part: the text goes to ".stage-{pid}-{counter}.tmp" in the same folder (created
// new with 0600, never through a link; a name that exists moves on to the next value of a
// process-wide counter), is flushed to the disk and renamed over `path`. On failure the
// temporary is removed and the first error returned. The folder is not flushed: flush it once
// after a batch of writes with sync_dir.
Result<void> write_file_durably(const std::filesystem::path& path, std::string_view text);

// Flushes a folder so that the names created, renamed and removed in it are on the disk. A file
// system that cannot flush folders (EINVAL, ENOTSUP, EOPNOTSUPP) counts as done; every other
// failure, a folder that cannot be opened included, is returned.
Result<void> sync_dir(const std::filesystem::path& path);

// Creates a folder (0777 less the umask) and flushes the folder that holds it; missing parents
// are created the same way first, from the top. A folder that exists (or a link to one)
// succeeds without a flush; anything else under the name fails with "File exists".
Result<void> create_dir_durably(const std::filesystem::path& path);

// Whether anything (a file, a folder, a link even when dangling) has that name; links are not
// followed.
Result<bool> entry_exists(const std::filesystem::path& path);

// Renames `from` to `to` unless something already has the name `to`: false then, and nothing
// changed. Uses the kernel's no-replace rename; where the file system lacks it, a check and a
// plain rename.
Result<bool> rename_unless_taken(const std::filesystem::path& from, const std::filesystem::path& to);

// ---- Files beneath a folder ----
//
// Their failures carry a kind: NotFound, PermissionDenied and AlreadyExists for the system's
// answers of those meanings, LeavesFolder and SymbolicLink for the refusals of this layer,
// InvalidInput for "not a regular file" and "not a file path", Other for everything else.

enum class OpenMode {
    Read,         // an existing file, for reading
    ReadRegular,  // an existing regular file, for reading: opened without blocking and judged on
                  // the descriptor, so a FIFO, device, socket or folder swapped in under the name
                  // fails with "not a regular file" instead of waiting; the reads then block
    Write,        // for writing, created (0666 less the umask) or truncated
    CreateNew,    // for writing, created; fails when the name exists (never through a link)
    Folder,       // an existing folder, for opening further files beneath it
};

enum class Links {
    FollowInside,  // links that stay inside the folder are followed, at most 40
    Refuse,        // any link on the way, the last component included, fails with "path holds a
                   // symbolic link" (SymbolicLink)
};

// A folder to open files beneath; a link to a folder is followed (the folder is the caller's
// choice). NotFound when nothing has that name.
FileResult<File> open_folder(const std::filesystem::path& path);

// Opens `relative` beneath `folder` so that no ".." and no symbolic link can lead outside it:
// such a path fails with "path leaves its folder", and so does an absolute path or an absolute
// link. Links and ".." that stay inside are followed (at most 40 links) unless `links` refuses
// them. A path holding a NUL byte fails with "not a file path". Uses the kernel's beneath
// resolution, or open_beneath_by_walking where the kernel lacks it or keeps refusing a ".."
// while renames run.
FileResult<File> open_beneath(const File& folder, const std::filesystem::path& relative, OpenMode mode,
                              Links links = Links::FollowInside);

// open_beneath with OpenMode::ReadRegular, together with the size of the file as the open found
// it, so that a caller judging the size needs no second look at the descriptor.
struct RegularFile {
    File file;
    std::uint64_t size = 0;
};
FileResult<RegularFile> open_regular_beneath(const File& folder, const std::filesystem::path& relative,
                                             Links links = Links::FollowInside);

// The same rules, resolved one component at a time without following any link by the kernel.
FileResult<File> open_beneath_by_walking(const File& folder, const std::filesystem::path& relative, OpenMode mode,
                                         Links links = Links::FollowInside);

// The text of the symbolic link that `relative` names beneath `folder`, or none when the entry
// is not a link. The last component is not followed; the ones before it are resolved as
// open_beneath resolves a folder. A missing entry fails (NotFound).
FileResult<std::optional<std::string>> read_link_beneath(const File& folder, const std::filesystem::path& relative);

// The absolute path of an open file or folder with every link resolved, as the kernel names it.
FileResult<std::filesystem::path> canonical_path(const File& file);

// Creates the folder `name` (one file name, as for read_regular_beneath) in `folder` with 0777
// less the umask unless something has that name already, then opens it as open_beneath does.
FileResult<File> open_or_create_folder_beneath(const File& folder, std::string_view name,
                                               Links links = Links::FollowInside);

// Removes the entry `name` of `folder` when it is not a folder (a link is removed itself).
FileResult<void> remove_file_beneath(const File& folder, std::string_view name);

// Removes the entry `name` of `folder` when it is an empty folder; anything else, a link to a
// folder or a folder with entries included, stays and fails.
FileResult<void> remove_empty_folder_beneath(const File& folder, std::string_view name);

// Removes the entry `name` of `folder` and, when it is a folder, everything below it, level by
// level through descriptors opened without following links: a symbolic link met anywhere is
// removed itself, never entered, so nothing outside the tree is touched. A missing name
// succeeds. The first failure stops the removal and is returned.
FileResult<void> remove_tree_beneath(const File& folder, std::string_view name);

// Copies from the current position of `from` to `to` until the end of `from` or until more than
// `limit` bytes were copied (at most limit + 1 are), and returns the number copied. The kernel
// copies between files directly where it can; otherwise the bytes go through a buffer of `chunk`
// bytes. Interrupted calls are retried.
Result<std::uint64_t> copy_capped(const File& from, const File& to, std::uint64_t limit, std::size_t chunk);

// ---- Small files read by name beneath a folder ----
//
// For files of the program's own folders that the user may replace with anything: the name is
// opened relative to an open folder, never through a symbolic link and without blocking, and
// the size and time are those of that very descriptor, so nothing can be swapped in between a
// check and the read.

// A regular file's modification time in nanoseconds since the epoch (none when the system gives
// nanoseconds outside 0 to 999,999,999) and its size in bytes.
struct EntryStamp {
    std::optional<__int128> modified;
    std::uint64_t size = 0;

    friend bool operator==(const EntryStamp&, const EntryStamp&) = default;
};

struct CappedFile {
    std::string bytes;  // unchecked
    EntryStamp stamp;   // of the descriptor, taken before the read
};

// Reads the entry `name` of `folder`. The name must be one file name (not empty, not "." or "..",
// no "/" and no NUL), else "not a file path" (InvalidInput). The open is read-only, does not
// follow a symbolic link and does not block: a link, a folder, a FIFO, a device or a socket under
// the name fails with "not a regular file" (InvalidInput), a missing name with the system's text
// (NotFound). A descriptor that reports more than `max_bytes`, or more than `max_bytes` bytes
// read when at most max_bytes + 1 are, fails with "file is too large" (TooLarge).
FileResult<CappedFile> read_regular_beneath(const File& folder, std::string_view name, std::size_t max_bytes);
// The same beneath the folder at `folder`, which is opened first (a link to a folder is followed:
// the folder is the caller's choice, its entries are not); a folder that cannot be opened fails
// with the system's text (NotFound when nothing has that name).
FileResult<CappedFile> read_regular_beneath(const std::filesystem::path& folder, std::string_view name,
                                            std::size_t max_bytes);

// The stamp of the entry a path names, from one fstatat that does not follow a symbolic link:
// anything but a regular file fails with "not a regular file" (InvalidInput), a missing name with
// the system's text (NotFound).
FileResult<EntryStamp> regular_entry_stamp(const std::filesystem::path& path);
// The same for the entry `name` of an open folder (the name rules of read_regular_beneath).
FileResult<EntryStamp> regular_entry_stamp(const File& folder, std::string_view name);

// The names of an open folder's entries except "." and "..", in the order the system gives them.
// The folder's own descriptor is not moved: the names come from a second one.
Result<std::vector<std::string>> folder_entry_names(const File& folder);

// ---- New files that never replace another ----

struct TemporaryFile {
    File file;  // open for writing
    std::filesystem::path path;
};

// Creates a new file named ".tmp" and six random characters in `folder` (0600, close-on-exec),
// never through a link and never over an existing name.
Result<TemporaryFile> create_temporary_file(const std::filesystem::path& folder);

// Flushes a file's data to the disk, repeated when interrupted.
Result<void> flush_file(const File& file);

// Moves the file `from` to the name `to` unless something already has that name: false then, and
// nothing changed. Uses the kernel's no-replace rename; where the file system lacks it, a hard
// link under the new name and the old name removed, which refuses a taken name just the same.
// For files only (folders cannot be linked).
Result<bool> move_file_unless_taken(const std::filesystem::path& from, const std::filesystem::path& to);

// ---- Advisory locks ----

enum class LockMode { Shared, Exclusive };
enum class LockWait { Block, Try };

// An advisory lock on a whole file, held until the value goes away. Locks are per open file:
// two locks on the same path taken in one process exclude each other like those of two
// processes.
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(File file) : file_(std::move(file)) {}
    const File& file() const { return file_; }

private:
    File file_;  // closing the descriptor releases the lock
};

// Locks an open file. With LockWait::Try a lock held elsewhere fails at once
// ("Resource temporarily unavailable") instead of waiting.
Result<FileLock> lock_file(File file, LockMode mode, LockWait wait);
// Opens (creating with 0644 if needed) and locks a lock file.
Result<FileLock> lock_file(const std::filesystem::path& path, LockMode mode, LockWait wait);

// Takes an exclusive lock on a lock file of the user's own without waiting: opened (created with
// 0600 if needed) read-write and never through a symbolic link. None when another open file
// holds a lock on it, in this process or another.
Result<std::optional<FileLock>> try_lock_private_file(const std::filesystem::path& path);

// ---- File manager ----

// Shows `folder` in the desktop's file manager through xdg-open, started without waiting for
// it. Fails only when it cannot be started ("xdg-open is not installed" or the system's text).
Result<void> open_in_file_manager(const std::filesystem::path& folder);

}  // namespace morv::fs
