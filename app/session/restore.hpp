// Hot Exit restore: reading the session folder back at start-up into the windows and tabs to
// rebuild, each tab with its unsaved text. Nothing is ever deleted: a session that cannot be read
// as a whole is moved aside under a ".corrupt-" name, an unreadable buffer file costs only its
// tab and is moved into the folder "corrupt", and when even the moving aside fails Hot Exit is
// switched off for the run so that nothing overwrites what could not be read. The losses are
// reported on standard error and returned, with the paths where the text now lies.
//
// The session folder is claimed first (claim_session): only the process holding session.lock
// restores and saves, so a second Morv process cannot replace the first one's manifest or clean
// away its buffer files and staged images.
#pragma once

#include "app/session/session.hpp"

#include "base/error.hpp"
#include "core/model/document.hpp"
#include "platform/fs/fs.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// ---- Claiming the session folder ----

// The session folder of this process, held through an exclusive lock on session.lock in the
// application-support folder until the value goes away.
class SessionClaim {
public:
    const std::filesystem::path& folder() const { return folder_; }

private:
    friend std::optional<SessionClaim> claim_session();
    SessionClaim(std::filesystem::path folder, fs::FileLock lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}

    std::filesystem::path folder_;
    fs::FileLock lock_;
};

// Claims the session folder: none without HOME (silently: Hot Exit does nothing), and none
// when another Morv process holds the session or the lock cannot be taken, which is said in one
// line on standard error; Hot Exit is then off for the run. Creates the application-support
// folder when it is missing.
std::optional<SessionClaim> claim_session();
// Makes the application-support folder claim_session locks in when it is missing, durably, and
// nothing else: a launch makes it while the window system starts, so that the claim only takes
// the lock. A failure is left for claim_session to meet and report.
void make_session_support_folder();

// ---- Restoring ----

struct RestoredTab {
    SessionTab tab;                    // as read; its buffer names the file the draft came from
    std::optional<std::string> draft;  // the buffer file's text; none for a tab without buffer
};

struct RestoredWindow {
    std::uint64_t id = 0;
    std::optional<SessionFrame> frame;  // in the meaning of `format`
    bool active = false;
    std::size_t active_tab = 0;  // below the tab count
    SessionFormat format = SessionFormat::Version3;
    std::vector<RestoredTab> tabs;  // at least one
};

// A buffer file that could not be read and was moved into "corrupt".
struct RescuedDraft {
    std::uint64_t tab_id = 0;
    std::filesystem::path path;  // where the file now lies
};

struct RestoredSession {
    std::vector<RestoredWindow> windows;
    // Every buffer read successfully, by tab id: a save may reuse these files while the tab's
    // revision stays the same.
    std::map<std::uint64_t, BufferRef> read_buffers;
    // The drafts moved into "corrupt", in file order; their tabs were dropped.
    std::vector<RescuedDraft> rescued;
};

// Reads the session in `folder`: no manifest is no session (nothing restored). A manifest that
// cannot be read or is invalid, or an unreadable buffer file that cannot be moved into
// "corrupt", is the error. A missing buffer file drops its tab; an unreadable one (not UTF-8,
// not a regular file, any other read error) is moved into "corrupt" and drops its tab; each
// prints "morv: session: could not read {}: {}". A window left without tabs is dropped; the
// active tab follows its tab, or becomes the first when that tab was dropped.
Result<RestoredSession> restore_session(const std::filesystem::path& folder);

struct SessionRestore {
    RestoredSession session;
    // Where an unreadable session was moved; it holds everything the folder held.
    std::optional<std::filesystem::path> quarantined;
    // The session could not be read nor moved aside: nothing may write to it for the rest of
    // the run, so the caller must not start saving.
    bool hot_exit_off = false;
};

// restore_session, and when it fails the whole folder moved aside (see quarantine_session_folder)
// with the Part's lines on standard error. Never fails; an empty list of windows is nothing to
// restore. `now_secs` is the time in whole seconds since 1970 that names a quarantine.
SessionRestore restore_or_quarantine_session(const std::filesystem::path& folder);
SessionRestore restore_or_quarantine_session(const std::filesystem::path& folder, std::uint64_t now_secs);

// Renames the folder to "{name}.corrupt-{secs}" beside it, or "{name}.corrupt-{secs}-{i}" for
// i = 1, 2, 3 ... when a name is taken, never replacing anything, and flushes the parent
// (whose failure is ignored). The new path, or the error; a folder whose last component is no
// name fails with "session directory has no name".
Result<std::filesystem::path> quarantine_session_folder(const std::filesystem::path& folder, std::uint64_t secs);

// The document of a restored draft: read as plain text for a plain-text tab, as Markdown
// otherwise.
Document draft_document(DocumentKind kind, std::string_view draft);

}  // namespace morv
