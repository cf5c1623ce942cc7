// Opening, saving and reloading documents: reading a file with its stamp, the place a document
// opens in, the check against the disk with its conflict state, and the save that refuses to
// write over a file changed outside. Main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/shell/documents/disk_stamp.hpp"
#include "base/error.hpp"
#include "core/model/document.hpp"
#include "core/model/sub_target.hpp"
#include "platform/fs/fs.hpp"
#include "platform/window/window.hpp"

namespace morv {

class EditorApp;
struct EditorTab;
class EditorWindow;
class RecentDocuments;

// ---- opening ----

struct LoadedDocument {
    Document document;
    DiskStamp stamp;
};

// The document in a file with the stamp of the bytes read: "not a regular file", "file is not
// valid UTF-8" and the reader's other failures keep their kind.
fs::FileResult<LoadedDocument> load_document(const std::filesystem::path& path, bool plain);

// Equal by bytes, or by components (repeated separators, a trailing separator and "."
// components other than a leading one do not count).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// An untitled tab nothing has touched: clean, never edited, one empty paragraph.
bool tab_reusable(const EditorTab& tab);

// open_path without allowing a missing file; a failure is shown in an alert.
void open_path_with_alert(EditorApp& app, window::EventLoop& loop, const std::string& path,
                          std::optional<window::WindowId> requested);

// A new value of the process-wide document generation counter.
std::uint64_t take_document_generation();
// Rebuilds a tab in place over a new document: a fresh engine and view (keeping the view's
// geometry) and a new document generation; path, stamp and conflict are left alone.
void replace_tab_document(EditorTab& tab, Document document);
// Loads a document into the window's active tab in place, bound to the path and stamp, with
// a fresh document generation and no conflict.
void load_document_into_active_tab(EditorWindow& window, Document document,
                                   std::optional<std::filesystem::path> path, std::optional<DiskStamp> stamp,
                                   window::Instant now);

// Puts an existing regular file first in the recent list; true when the list changed.
bool note_recent_document(RecentDocuments& recent, const std::filesystem::path& path);
// Moves the window's saved paths into the recent list, when there is one.
void flush_pending_recent(EditorApp& app, window::WindowId id);
// After the first presented frame (or at a quit before it): the documents shown until then join
// the recent list, in the order they were shown; later ones join it as they are shown.
void note_recent_after_first_frame(EditorApp& app);

// ---- the check against the disk ----

struct DiskCheck {
    struct Unchanged {
        DiskStamp stamp;  // to keep
    };
    struct Changed {
        Result<std::string> text;  // or "file is not valid UTF-8"
        DiskStamp stamp;
    };
    std::variant<Unchanged, Changed> value;
};

// Compares the file with the stamp: equal time and size count as unchanged without a read, an
// equal digest as unchanged with the new time and size.
fs::FileResult<DiskCheck> check_disk_state(const std::filesystem::path& path, const std::optional<DiskStamp>& stamp);

// A clean tab whose file changed is reloaded in place; a dirty one, or a file that is no longer
// UTF-8, gets ChangedOnDisk; a file gone gets Missing.
void reload_if_changed_on_disk(EditorWindow& window, std::size_t index, window::Instant now);

// Where a caret was, by position rather than by block id, to be put back in a new document.
struct SavedCaret {
    std::size_t block_position = 0;
    SubTarget sub;
    std::size_t offset = 0;
};
SavedCaret saved_caret(const EditorTab& tab);
void restore_tab_caret(EditorTab& tab, const SavedCaret& caret, double scroll);

// Loads the document into the active tab in place, keeping path and stamp, caret and scroll.
void reload_tab(EditorWindow& window, Document document, window::Instant now);

// The conflict's two answers, for the active tab. Keep Mine forgets the conflict (taking the
// file's new stamp, so the next save writes over it); Reload reads the file again and fails
// with "Could not reload {}: {}" in an alert, changing nothing. Both do nothing without one.
void keep_mine(EditorWindow& window);
bool reload_from_disk(EditorWindow& window, window::Instant now);

// Brings the window's copy of "the active tab has a conflict" up to date; true when it changed.
bool sync_conflict_flag(EditorWindow& window);

// ---- saving ----

// The tab's file name, or "Untitled.txt" / "Untitled.md" by the document's kind.
std::string suggested_save_name(const EditorTab& tab);
// The Save As panel, then save_tab; false when cancelled or failed.
bool save_tab_as(EditorWindow& window, window::Instant now);
// Saves the active tab to `destination`; false when nothing was written (the reason shown).
bool save_tab(EditorWindow& window, const std::filesystem::path& destination, window::Instant now);
bool save_active_tab(EditorWindow& window, window::Instant now);

// Before a quit that Hot Exit does not cover: the unsaved-changes question for every dirty tab,
// window by window in creation order; false at the first Cancel or failed save.
bool confirm_unsaved_before_quit(EditorApp& app, window::EventLoop& loop);

// ---- closing and saving ----

// Whether a tab may close: clean, or its changes saved or given up. Asks with the window's
// dialogs after making the tab active and drawing it.
bool confirm_close_tab(EditorApp& app, window::EventLoop& loop, EditorWindow& window, std::size_t index);
// Saves the active tab to its path, or through Save As when untitled; false when it failed
// (the error shown) or the panel was cancelled.
bool save_active_tab(EditorWindow& window);
// Closes one tab; the only tab closes its window.
void close_tab(EditorApp& app, window::EventLoop& loop, window::WindowId id, std::size_t index);

// ---- documents ----

// Opens a document into a tab; a missing file becomes an empty document bound to the path when
// `allow_missing` is set. Errors read "Could not open {}: {}".
Result<void> open_path(EditorApp& app, window::EventLoop& loop, const std::string& path, bool allow_missing,
                       std::optional<window::WindowId> requested);
// Made absolute: the canonical path when the file exists, else against the working folder.
std::filesystem::path absolute_path(const std::filesystem::path& path);

}  // namespace morv
