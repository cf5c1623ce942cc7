// The recent documents: the last ten documents opened, newest first, for the Open Recent menu
// and the recent rows of the interface, kept in recent.conf beside preferences.conf with every
// path as the hexadecimal form of its bytes, so that any path survives whatever its encoding.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv {

inline constexpr std::size_t MAX_RECENT_DOCUMENTS = 10;
// recent.conf files larger than this are not read.
inline constexpr std::size_t MAX_RECENT_FILE_BYTES = 2 * 1024 * 1024;

class RecentDocuments;

// The list of recent.conf; an empty one without HOME (no file: nothing is ever written) or
// when the file is missing, too large or unreadable. A file that exists but cannot be read is
// never replaced during the run: the first save says so on standard error instead.
RecentDocuments load_recent_documents();
// Replaces recent.conf with the list; a failure prints one line on standard error.
void write_recent_documents(RecentDocuments& recent);
// Puts the document at `path` first, once it resolves to an existing regular file; true when
// the list changed (and was written). An entry already first changes nothing.
bool update_recent_documents(RecentDocuments& recent, const std::filesystem::path& path);
// Removes the first entry equal to `path` (as given, not resolved); true when one was removed
// (and the list was written).
bool remove_recent_document(RecentDocuments& recent, const std::filesystem::path& path);

// One label per entry, in entry order: the file name, made unique with the folder's name, then
// the whole folder, then a number; as display text (bytes that are not UTF-8 and control
// characters shown as U+FFFD).
std::vector<std::string> recent_menu_labels(const RecentDocuments& recent);
std::vector<std::string> recent_menu_labels(std::span<const std::filesystem::path> entries);

// The entries of recent.conf's bytes (lines that are not one valid, new, absolute path with a
// normal last name are skipped; at most ten), and the file's text for a list.
std::vector<std::filesystem::path> parse_recent_documents(std::string_view bytes);
std::string serialize_recent_documents(std::span<const std::filesystem::path> entries);

class RecentDocuments {
public:
    // An empty list kept in `file` (none: nothing is read or written).
    explicit RecentDocuments(std::optional<std::filesystem::path> file = std::nullopt) : file_(std::move(file)) {}

    // Newest first, at most ten, absolute, each with a normal last name, no two equal.
    const std::vector<std::filesystem::path>& entries() const { return entries_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }
    // Empties the list in memory (Clear Recent Files, which then writes it).
    void clear() { entries_.clear(); }

private:
    friend RecentDocuments load_recent_documents();
    friend void write_recent_documents(RecentDocuments& recent);
    friend bool update_recent_documents(RecentDocuments& recent, const std::filesystem::path& path);
    friend bool remove_recent_document(RecentDocuments& recent, const std::filesystem::path& path);

    std::vector<std::filesystem::path> entries_;
    std::optional<std::filesystem::path> file_;
    // Why the existing file could not be read; while set the file is never replaced.
    std::optional<std::string> unreadable_;
    bool unreadable_reported_ = false;
};

}  // namespace morv
