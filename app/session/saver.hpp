// The Hot Exit saver: one background thread, "morv-session", that writes every snapshot of the
// session the main thread sends it, so that the main thread never waits for the disk while the
// user types. A snapshot names every window and tab and carries only the drafts that changed;
// the saver writes those as new buffer files, then the manifest, then removes what the new
// manifest no longer names, in an order that leaves either the previous or the new session on
// disk whenever a crash or a power cut strikes.
//
// The main thread's side builds the snapshots: it decides which buffer files can be reused
// (a tab whose revision did not change keeps its file) and which drafts get a new number, finds
// the staged-image folders of tabs that no longer exist, and collects the saver's answers.
// Nothing here decides when to save; the shell does.
#pragma once

#include "app/session/restore.hpp"
#include "app/session/saver_channel.hpp"
#include "app/session/session.hpp"

#include "base/error.hpp"
#include "core/model/document.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morv {

// ---- Errors ----

// What went wrong, beside the text, for callers that branch on it.
enum class SessionErrorKind : std::uint8_t {
    Other,         // the file system's own failures, as they come
    NotFound,      // "staged buffer {} is missing"
    InvalidInput,  // "invalid session windows"
    BrokenPipe,    // "Hot Exit session saver stopped"
};

struct SessionError {
    std::string text;
    SessionErrorKind kind = SessionErrorKind::Other;

    friend bool operator==(const SessionError&, const SessionError&) = default;
};

template <class T = void>
using SessionResult = std::expected<T, SessionError>;

// ---- What travels between the threads ----

// The saver's answer to one snapshot: the staged-image ids it was given, handed back whether or
// not the save succeeded, and the error that ended the save, if any.
struct SessionSaveResult {
    std::vector<std::uint64_t> stale_stage_ids;
    std::optional<SessionError> error;
};

using SessionReplySender = session_channel::Sender<SessionSaveResult>;
using SessionReplyReceiver = session_channel::Receiver<SessionSaveResult>;

// One request: everything the saver needs, moved whole into the channel.
struct SessionSnapshot {
    std::optional<SessionReplySender> reply;     // the answer goes here, else to the result channel
    std::filesystem::path folder;                // the session folder
    std::vector<SessionWindow> windows;
    std::vector<std::uint64_t> stale_stage_ids;  // staged-image folders to remove after the save
    std::map<std::uint64_t, std::string> texts;  // tab id -> a buffer file to write now
};

// Hands a stale tab's staging folder ("staged-images/{id}" in the session folder) to whoever
// owns staged images, which removes it now or when its last reader lets go. Runs on the saver
// thread, after a successful save; whatever it does is not reported.
using StagedImagesRemoval = std::function<void(const std::filesystem::path& staging_folder)>;

// ---- The save itself ----

// Writes one snapshot, in this order: checks that every reused buffer file is a regular file
// ("staged buffer {} is missing", NotFound, before anything is written); creates the session
// folder; writes the new buffer files and flushes "buffers"; writes "session.conf" and flushes
// the session folder; then, the new session being on the disk, removes every ".buf" file of
// "buffers" the manifest does not name and every ".stage-" temporary of both folders, and hands
// each stale staging folder to `remove_staged`. The first failure ends the save with its error
// and the previous manifest stays in force; failures of the removals are ignored. Windows that
// break the manifest's rules, or a text for a tab without a buffer, give "invalid session
// windows" (InvalidInput) and touch nothing. This is the saver thread's work, callable on its own.
SessionResult<void> write_session_snapshot(const SessionSnapshot& snapshot, const StagedImagesRemoval& remove_staged);

// ---- The saver and its handle ----

// The thread the saver runs on, as its starter made it: `join` waits for it to end, `detach`
// lets it run on alone.
struct SaverThread {
    std::function<void()> join;
    std::function<void()> detach;
};

// Starts `body` on a thread named `name`. The shell passes the program's named-thread spawner
// (this module does not know the shell); a failure carries the system's text.
using SaverThreadStarter =
    std::function<Result<SaverThread>(std::string_view name, std::function<void()> body)>;

// A starter on std::thread with the name set, for tools and tests.
Result<SaverThread> start_plain_saver_thread(std::string_view name, std::function<void()> body);

// Tab ids as keys, hashed with a seed of the map's own drawn at random.
struct SeededIdHash {
    std::uint64_t seed = 0;
    std::size_t operator()(std::uint64_t id) const noexcept;
};
using WrittenBuffers = std::unordered_map<std::uint64_t, BufferRef, SeededIdHash>;
using TabIdSet = std::unordered_set<std::uint64_t, SeededIdHash>;

// The main thread's handle of the saver. Without a request channel (dismantled) every save
// fails with "Hot Exit session saver stopped"; there is no restart.
class SessionSaver {
public:
    SessionSaver(SessionSaver&&) noexcept;
    SessionSaver& operator=(SessionSaver&&) noexcept;
    SessionSaver(const SessionSaver&) = delete;
    SessionSaver& operator=(const SessionSaver&) = delete;
    // Closes the request channel and waits for the thread, which first writes what is queued.
    ~SessionSaver();

    const std::filesystem::path& folder() const { return folder_; }
    bool stopped() const { return !requests_; }
    // The buffer file of each tab as the most recent snapshot sent names it.
    const WrittenBuffers& written_buffers() const { return written_buffers_; }
    // Tabs whose staging folders went to the saver and whose answer has not come back.
    const TabIdSet& pending_stage_removals() const { return pending_stage_removals_; }
    // Failed saves since the last one that succeeded, for a status once they repeat.
    std::uint64_t consecutive_failures() const { return consecutive_failures_; }

    // After a restore: the buffers read, which a save may reuse while their tabs' revisions stay;
    // the tabs whose drafts went into "corrupt" are remembered so that their staged images,
    // which belong to the rescued text, are never collected.
    void adopt_restored(const RestoredSession& restored);
    // Lets the thread go for the rest of the run (after a restore that could not move an
    // unreadable session aside): the request channel closes, the thread ends after what is
    // queued and is not waited for.
    void dismantle();

private:
    // The operations below, which keep the maps in step with what was sent and answered.
    friend struct SaverAccess;
    friend SessionSaver spawn_session_saver(std::filesystem::path, const SaverThreadStarter&, StagedImagesRemoval);
    SessionSaver();
    void stop_and_wait();

    session_channel::Receiver<SessionSaveResult> results_;
    std::optional<session_channel::Sender<SessionSnapshot>> requests_;
    SaverThread thread_;
    std::filesystem::path folder_;
    WrittenBuffers written_buffers_;
    TabIdSet pending_stage_removals_;
    TabIdSet rescued_tabs_;
    std::uint64_t consecutive_failures_ = 0;
};

// Starts the saver thread "morv-session" over the session folder; creates nothing on disk.
// `remove_staged` takes the stale staging folders (nothing: they stay). A thread that cannot be
// started stops the program with "spawn Hot Exit session saver: {}".
SessionSaver spawn_session_saver(std::filesystem::path folder, const SaverThreadStarter& start,
                                 StagedImagesRemoval remove_staged = {});

// The thread's body: takes the snapshots in sending order, writes each, and answers into its
// reply or else into `results` (an answer nobody receives is dropped). Returns when the request
// channel is closed and empty.
void session_saver_main(session_channel::Receiver<SessionSnapshot> requests,
                        session_channel::Sender<SessionSaveResult> results, const StagedImagesRemoval& remove_staged);

// ---- Save requests (main thread) ----

// A tab as the shell sees it at a save: the manifest's fields, and instead of a buffer the
// revision whose text must be on disk, or none when the tab needs no buffer file.
struct SessionTabRequest {
    SessionTab tab;  // its buffer is ignored: the save decides it
    std::optional<std::uint64_t> draft_revision;
};

struct SessionWindowRequest {
    std::uint64_t id = 0;
    std::vector<SessionTabRequest> tabs;
    std::uint64_t active_tab = 0;
    std::optional<SessionFrame> frame;
    bool active = false;
};

// Where a save finds what to write for a tab with a draft request. The shell gives `document`,
// the document of a tab by its id (none: no such tab), which is serialised as a save of the tab
// would write it and keeps the tab's caret inside its field. The self-tests give `text` and
// supply the drafts themselves. When both are set, `text` wins.
struct DraftSource {
    std::function<const Document*(std::uint64_t tab_id)> document;
    std::function<std::optional<std::string>(const SessionTab& tab, std::uint64_t revision)> text;
};

// Builds a snapshot and queues it; returns as soon as it is queued. First every answer waiting
// from earlier background saves is collected, a failed one printed as
// "morv: session: background save failed: {}". A non-finite scroll is saved as 0. Windows or
// tabs that break the manifest's id and consistency rules give "invalid session windows"
// (InvalidInput) and nothing is sent. A tab whose revision is the one last sent keeps its
// buffer file; any other draft gets the first free number above its last one (0 for a tab
// never written) and its text goes into the snapshot. With `collect_stale`, the staging
// folders of tabs not in the snapshot go along for removal. A stopped saver gives "Hot Exit
// session saver stopped" (BrokenPipe). On any error the handle's maps are as before, except that
// staging ids already handed over stay pending after a failed send.
SessionResult<void> send_session_snapshot(SessionSaver& saver, const std::vector<SessionWindowRequest>& windows,
                                          const DraftSource& drafts, bool collect_stale,
                                          std::optional<SessionReplySender> reply = std::nullopt);

// send_session_snapshot with a reply of its own, then waits until the saver has written every
// earlier snapshot and this one; the answer's error, if any.
SessionResult<void> save_session_and_wait(SessionSaver& saver, const std::vector<SessionWindowRequest>& windows,
                                          const DraftSource& drafts, bool collect_stale);

// Writes the empty session (a manifest without windows; every buffer file removed) after what
// is queued, and waits for it. Staging folders are not collected.
SessionResult<void> clear_hot_exit_session(SessionSaver& saver);

// Takes one answer of the saver: its staging ids are no longer pending, and an error forgets
// every buffer file, so that the next save writes every draft afresh. The answer's error.
SessionResult<void> apply_session_save_result(SessionSaver& saver, SessionSaveResult result);

// The first number from `start` up under which nothing at all (not even a dangling link) lies in
// `buffers` for the tab; a status error other than not-found is the error. The probe is bounded:
// no free number is an error, never a wrap-around onto a live file.
SessionResult<std::uint64_t> next_free_buffer_number(const std::filesystem::path& buffers, std::uint64_t tab_id,
                                                     std::uint64_t start);

// The ids of the staging folders under "staged-images" in the session folder, opened beneath
// it, that belong to no tab of `live` and are not in `pending`, in listing order. Only folders
// named by a plain decimal number (no sign, no leading zero but "0" itself, at most 64 bits)
// count. A folder that cannot be opened gives none.
std::vector<std::uint64_t> stale_staged_image_ids(const std::filesystem::path& folder, const TabIdSet& live,
                                                  const TabIdSet& pending);

}  // namespace morv
