// The main thread's side of the saver: building snapshots from the shell's windows, choosing
// buffer numbers, finding stale staging folders, and taking the saver's answers. Nothing here
// writes a file.
#include "app/session/numbers.hpp"
#include "app/session/saver.hpp"

#include "core/markdown/write.hpp"
#include "platform/fs/fs.hpp"

#include <cmath>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

namespace morv {

namespace stdfs = std::filesystem;

namespace {

// A "buffers" folder in which every number from the start on is taken (a hostile or broken
// folder) must not keep the main thread probing for ever.
constexpr std::uint64_t MAX_BUFFER_PROBES = 100000;

// Turns the shell's window requests into one SessionSnapshot for the saver thread and keeps the
// handle's maps in step with the answers. A send first drains finished background results, then
// validates the windows, reuses or numbers the buffer of each draft, and queues the snapshot;
// written_buffers_ is replaced only once that has worked. A caller either goes on and lets a later
// send drain the result, or passes a reply channel and waits. A reported error empties
// written_buffers_, so the next send supplies the text of every draft again.
std::unexpected<SessionError> invalid_windows() {
    return std::unexpected(SessionError{"invalid session windows", SessionErrorKind::InvalidInput});
}

// Covers a handle without a request channel, a channel that refuses the snapshot, and a reply
// channel that closes without an answer.
std::unexpected<SessionError> saver_stopped() {
    return std::unexpected(SessionError{"Hot Exit session saver stopped", SessionErrorKind::BrokenPipe});
}

// One draw fills the upper 32 bits and a second one the lower, since a single draw is too short
// for the 64-bit seed.
std::uint64_t fresh_seed() {
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

// The caret kept inside the document: a block beyond the end becomes the first, an offset beyond
// its field the field's end.
void keep_caret_inside(SessionTab& tab, const Document& document) {
    const BlockList& blocks = document.blocks();
    // An empty document is caught here too: caret_block 0 is not below size 0, so the index
    // further down is never reached. With three blocks, a caret in block 5 goes to block 0, offset
    // 0.
    if (tab.caret_block >= blocks.size()) {
        tab.caret_block = 0;
        tab.caret_field = SubTarget{};
        tab.caret_offset = 0;
        return;
    }
    std::optional<FieldRef> field = document.field(blocks[std::size_t(tab.caret_block)].id, tab.caret_field);
    // A field that the block does not have counts as length 0, which puts the offset at 0.
    std::uint64_t length = field ? field->length() : 0;
    if (tab.caret_offset > length)
        tab.caret_offset = length;
}

// The text callback takes precedence, and the document is serialized only when there is no
// callback. Without a text the whole send fails as invalid windows, so a draft is never left out
// silently.
std::optional<std::string> draft_text(const DraftSource& drafts, const SessionTab& tab, std::uint64_t revision,
                                      const Document* document) {
    if (drafts.text)
        return drafts.text(tab, revision);
    if (!document)
        return std::nullopt;
    return tab.kind == DocumentKind::PlainText ? serialize_plain_text(*document) : serialize_markdown(*document);
}

}  // namespace

// The operations that keep the handle's maps in step with what was sent and answered.
struct SaverAccess {
    // Takes the results that have already arrived and does not wait for more. No caller is waiting
    // for a background save, so its error is printed here, after apply has brought the maps up to
    // date.
    static void drain(SessionSaver& saver) {
        while (std::optional<SessionSaveResult> result = saver.results_.try_receive()) {
            if (auto applied = apply(saver, std::move(*result)); !applied)
                fmt::print(stderr, "morv: session: background save failed: {}\n", applied.error().text);
        }
    }

    // The ids leave the pending set whether the save worked or not, so a later send can list a
    // folder again if it is still there.
    static SessionResult<void> apply(SessionSaver& saver, SessionSaveResult result) {
        for (std::uint64_t id : result.stale_stage_ids)
            saver.pending_stage_removals_.erase(id);
        if (!result.error) {
            saver.consecutive_failures_ = 0;
            return {};
        }
        ++saver.consecutive_failures_;
        // After a failure the map can no longer say which buffer files are on disk. Once it is
        // empty, each draft is sent with its text again, under a number that
        // next_free_buffer_number finds unused.
        saver.written_buffers_.clear();  // keeps its seed
        return std::unexpected(std::move(*result.error));
    }

    static SessionResult<void> send(SessionSaver& saver, const std::vector<SessionWindowRequest>& requests,
                                    const DraftSource& drafts, bool collect_stale,
                                    std::optional<SessionReplySender> reply) {
        // Draining must come first: a failure found here empties written_buffers_, and the reuse
        // test below must not match entries that belong to a failed save.
        drain(saver);
        auto windows = validated_windows(requests, drafts);
        if (!windows)
            return std::unexpected(windows.error());
        // A stopped saver has no folder to look into; nothing may change.
        if (!saver.requests_)
            return saver_stopped();

        SessionSnapshot snapshot;
        snapshot.folder = saver.folder_;
        // Collects only the drafts of this snapshot, so closed tabs and tabs without a draft drop
        // out when it replaces the old map. It stays separate until the send succeeds, so an early
        // return leaves the old entries as they were.
        WrittenBuffers next(0, saver.written_buffers_.hash_function());
        const stdfs::path buffers = saver.folder_ / SESSION_BUFFERS_NAME;
        for (std::size_t w = 0; w < windows->size(); ++w)
            for (std::size_t t = 0; t < (*windows)[w].tabs.size(); ++t) {
                SessionTab& tab = (*windows)[w].tabs[t];
                // validated_windows keeps the order and drops nothing, so the same w and t lead to
                // the request this tab was built from.
                const std::optional<std::uint64_t>& revision = requests[w].tabs[t].draft_revision;
                if (!revision)
                    continue;
                auto written = saver.written_buffers_.find(tab.id);
                // An equal revision means the text has not changed, so the snapshot names the
                // existing file and carries no text. If tab 7 was written at revision 3 as number
                // 2, a request at revision 3 keeps number 2, while revision 4 looks for a free
                // number from 3 on.
                if (written != saver.written_buffers_.end() && written->second.revision == *revision) {
                    tab.buffer = written->second;
                } else {
                    // A tab without an entry starts at 0, any other just past its last number. The
                    // largest 64-bit number has no successor, and the send then fails instead of
                    // wrapping round to 0.
                    std::uint64_t start = 0;
                    if (written != saver.written_buffers_.end() &&
                        __builtin_add_overflow(written->second.number, 1, &start))
                        return std::unexpected(SessionError{
                            fmt::format("no free buffer number for tab {}", tab.id), SessionErrorKind::Other});
                    auto number = next_free_buffer_number(buffers, tab.id, start);
                    if (!number)
                        return std::unexpected(number.error());
                    const Document* document = drafts.document ? drafts.document(tab.id) : nullptr;
                    auto text = draft_text(drafts, tab, *revision, document);
                    if (!text)
                        return invalid_windows();  // the shell has no such tab
                    snapshot.texts.emplace(tab.id, std::move(*text));
                    tab.buffer = BufferRef{*revision, *number};
                }
                next.emplace(tab.id, *tab.buffer);
            }

        if (collect_stale) {
            // Each tab in the windows counts as live, with or without a draft, so the staged
            // images of a tab that is still open are not listed.
            TabIdSet live(0, saver.pending_stage_removals_.hash_function());
            for (const SessionWindow& window : *windows)
                for (const SessionTab& tab : window.tabs)
                    live.insert(tab.id);
            // The images of a rescued draft belong to its text in "corrupt".
            live.insert(saver.rescued_tabs_.begin(), saver.rescued_tabs_.end());
            snapshot.stale_stage_ids = stale_staged_image_ids(saver.folder_, live, saver.pending_stage_removals_);
            // Marked before the answer comes, so that the next send does not list the same folders
            // while the saver may still be working on them. apply takes them out again.
            saver.pending_stage_removals_.insert(snapshot.stale_stage_ids.begin(), snapshot.stale_stage_ids.end());
        }
        snapshot.windows = std::move(*windows);
        snapshot.reply = std::move(reply);
        if (!saver.requests_->send(std::move(snapshot)))
            return saver_stopped();
        // Only a queued snapshot may change the map. Recorded earlier, an entry could make a later
        // send name a buffer file whose text was never handed over.
        saver.written_buffers_ = std::move(next);
        return {};
    }

    // Blocks until the saver has answered. Receiving nothing means the sending end went away
    // without an answer.
    static SessionResult<void> wait(SessionSaver& saver, const SessionReplyReceiver& reply) {
        std::optional<SessionSaveResult> answer = reply.receive();
        if (!answer)
            return saver_stopped();
        return apply(saver, std::move(*answer));
    }

    // Sends a snapshot that holds no windows and waits for its answer. The saver works in sending
    // order, so snapshots queued before this one are handled first.
    static SessionResult<void> clear(SessionSaver& saver) {
        drain(saver);
        auto [reply, answer] = session_channel::make_channel<SessionSaveResult>();
        if (!saver.requests_)
            return saver_stopped();
        SessionSnapshot snapshot;
        snapshot.folder = saver.folder_;
        snapshot.reply = std::move(reply);
        if (!saver.requests_->send(std::move(snapshot)))
            return saver_stopped();
        // Forgotten as soon as the snapshot is queued and whatever the answer will be, so no later
        // send reuses a buffer from before the clearing. The new map gets a new seed, unlike the
        // one emptied in apply.
        saver.written_buffers_ = WrittenBuffers(0, SeededIdHash{fresh_seed()});
        return wait(saver, answer);
    }

    // The windows as the manifest will hold them, still without buffers, or "invalid session
    // windows". A scroll that is not finite becomes 0 and a caret outside its document is
    // brought inside, so that one odd value never stops every draft from being saved.
    static SessionResult<std::vector<SessionWindow>> validated_windows(const std::vector<SessionWindowRequest>& requests,
                                                                       const DraftSource& drafts) {
        std::vector<SessionWindow> windows;
        windows.reserve(requests.size());
        // Both sets span the whole request, so a tab id used twice is refused even when the two
        // tabs are in different windows.
        std::unordered_set<std::uint64_t> window_ids, tab_ids;
        for (const SessionWindowRequest& request : requests) {
            if (request.id == NO_SESSION_ID || !window_ids.insert(request.id).second)
                return invalid_windows();
            if (request.tabs.empty() || request.active_tab >= request.tabs.size())
                return invalid_windows();
            SessionWindow window{request.id, {}, request.active_tab, request.frame, request.active};
            window.tabs.reserve(request.tabs.size());
            for (const SessionTabRequest& tab_request : request.tabs) {
                SessionTab tab = tab_request.tab;
                if (tab.id == NO_SESSION_ID || !tab_ids.insert(tab.id).second)
                    return invalid_windows();
                // A dirty tab must bring a draft revision, or its unsaved text would be lost
                // without notice. The next test is the reverse: a clean tab with a path may not
                // bring one. A clean tab without a path may do either.
                if (tab.dirty && !tab_request.draft_revision)
                    return invalid_windows();
                if (!tab.dirty && tab.path && tab_request.draft_revision)
                    return invalid_windows();
                // Any reference the request carried is dropped; send alone decides which buffer
                // file the tab names.
                tab.buffer.reset();
                if (!std::isfinite(tab.scroll))
                    tab.scroll = 0;
                // Without a document source, or without a document for this tab, the caret is kept
                // as it came.
                if (drafts.document) {
                    if (const Document* document = drafts.document(tab.id))
                        keep_caret_inside(tab, *document);
                }
                window.tabs.push_back(std::move(tab));
            }
            windows.push_back(std::move(window));
        }
        return windows;
    }
};

SessionResult<void> send_session_snapshot(SessionSaver& saver, const std::vector<SessionWindowRequest>& windows,
                                          const DraftSource& drafts, bool collect_stale,
                                          std::optional<SessionReplySender> reply) {
    return SaverAccess::send(saver, windows, drafts, collect_stale, std::move(reply));
}

// Uses the same send as a background save but brings its own reply channel, so the result comes
// back here and not through drain. If the send fails nothing was queued, and waiting is skipped.
SessionResult<void> save_session_and_wait(SessionSaver& saver, const std::vector<SessionWindowRequest>& windows,
                                          const DraftSource& drafts, bool collect_stale) {
    auto [reply, answer] = session_channel::make_channel<SessionSaveResult>();
    if (auto sent = SaverAccess::send(saver, windows, drafts, collect_stale, std::move(reply)); !sent)
        return sent;
    return SaverAccess::wait(saver, answer);
}

SessionResult<void> clear_hot_exit_session(SessionSaver& saver) { return SaverAccess::clear(saver); }

SessionResult<void> apply_session_save_result(SessionSaver& saver, SessionSaveResult result) {
    return SaverAccess::apply(saver, std::move(result));
}

// Asks the disk and not the map, so files left by an earlier run keep their numbers. With start 3
// and files for 3 and 4 present, the answer is 5. A lookup that fails ends the search with an
// error, because the number can't be taken as free.
SessionResult<std::uint64_t> next_free_buffer_number(const stdfs::path& buffers, std::uint64_t tab_id,
                                                     std::uint64_t start) {
    std::uint64_t number = start;
    for (std::uint64_t probe = 0; probe < MAX_BUFFER_PROBES; ++probe) {
        stdfs::path file = buffers / buffer_file_name(tab_id, number);
        auto taken = fs::entry_exists(file);
        if (!taken)
            return std::unexpected(
                SessionError{fmt::format("{}: {}", file.native(), taken.error().text), SessionErrorKind::Other});
        if (!*taken)
            return number;
        // At the largest 64-bit number the search stops instead of starting over at 0.
        if (__builtin_add_overflow(number, 1, &number))
            break;
    }
    return std::unexpected(SessionError{fmt::format("no free buffer number for tab {}", tab_id), SessionErrorKind::Other});
}

// A folder that can't be opened or listed gives an empty list and no error: finding stale images
// is optional work and must not stop the drafts from being saved.
std::vector<std::uint64_t> stale_staged_image_ids(const stdfs::path& folder, const TabIdSet& live,
                                                  const TabIdSet& pending) {
    std::vector<std::uint64_t> stale;
    auto session = fs::open_folder(folder);
    if (!session)
        return stale;
    auto staged = fs::open_beneath(*session, SESSION_STAGED_IMAGES_NAME, fs::OpenMode::Folder);
    if (!staged)
        return stale;
    auto names = fs::folder_entry_names(*staged);
    if (!names)
        return stale;
    for (const std::string& name : *names) {
        // Digits only, and no leading zero but "0" itself: each id has exactly one name.
        if (name.empty() || (name.size() > 1 && name[0] == '0') ||
            name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto id = session_numbers::parse_integer<std::uint64_t>(name);
        // Skips numbers that do not parse, tabs still in use, and folders whose removal was
        // already requested.
        if (!id || live.contains(*id) || pending.contains(*id))
            continue;
        struct stat st {};
        // The lookup goes through the open folder and does not follow links, so a plain file or a
        // symbolic link with a numeric name is left out.
        if (::fstatat(staged->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        stale.push_back(*id);
    }
    return stale;
}

}  // namespace morv
