// The Hot Exit saver on real folders, every result read back with the restore: buffer numbers
// across saves and errors, what a save removes and what it leaves, the order of answers, the
// windows it refuses and the values it cleans, stale staging folders, and a saver that is gone.
#include "app/session/saver.hpp"

#include "app/session/testing/save_script.hpp"
#include "app/session/testing/session_fixtures.hpp"

#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include <sys/stat.h>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using testing_support::diff_folders;
using testing_support::copy_folder;
using testing_support::script_draft;
using testing_support::script_drafts;
using testing_support::script_tab;
using testing_support::script_window;

// Runs a real saver thread against a scratch "session" folder and checks both the files on disk
// and what restore_session reads back from them. The fixture spawns one saver for each test; save
// sends the windows and waits for the answer, and restore reads the folder again. Which buffer
// number a save picks depends on the saves before it, so the order of calls inside a test matters.
// Several tests copy the folder first and compare it after a refused call, to show that the
// failure changed no file. The last two tests use their own starters to look at how the thread
// begins.
class HotExitSave : public ::testing::Test {
protected:
    HotExitSave() : saver(spawn(folder())) {}

    stdfs::path folder() const { return scratch.path() / "session"; }
    stdfs::path buffers() const { return folder() / SESSION_BUFFERS_NAME; }
    stdfs::path buffer(std::uint64_t tab, std::uint64_t number) const {
        return buffers() / buffer_file_name(tab, number);
    }

    // The callback captures this, so the fixture must outlive the saver it returns. The lock lets
    // a test read the list whatever thread the callback runs on.
    SessionSaver spawn(const stdfs::path& at) {
        return spawn_session_saver(at, start_plain_saver_thread, [this](const stdfs::path& staging) {
            std::lock_guard lock(removed_mutex);
            removed.push_back(staging);
            std::error_code ec;
            // The folder must really go: left in place, it would count as stale again once its id
            // is no longer pending. The error_code overload keeps a failed delete from throwing
            // out of the callback.
            stdfs::remove_all(staging, ec);  // as the owner of staged images would
        });
    }

    // Without a source of its own a test gets script_drafts(), whose text for a tab and revision
    // the tests expect to equal script_draft(tab, revision).
    SessionResult<void> save(const std::vector<SessionWindowRequest>& windows, const DraftSource& drafts = script_drafts()) {
        return save_session_and_wait(saver, windows, drafts, true);
    }

    // A failed restore is reported and then gives an empty session, so the test runs on to its own
    // checks. Googletest allows one stderr capture at a time, so this must not be called while a
    // test holds a capture itself.
    RestoredSession restore() {
        ::testing::internal::CaptureStderr();
        auto restored = restore_session(folder());
        printed = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(restored) << restored.error().text;
        return restored ? std::move(*restored) : RestoredSession{};
    }

    // The draft restored for a tab, or none.
    std::optional<std::string> draft_of(const RestoredSession& session, std::uint64_t tab) {
        // Tab ids are unique across all windows of a valid session, so the first match is the only
        // one.
        for (const RestoredWindow& window : session.windows)
            for (const RestoredTab& restored : window.tabs)
                if (restored.tab.id == tab)
                    return restored.draft;
        return std::nullopt;
    }

    // Hands out a copy made under the lock, so a test can compare it while the callback may still
    // be adding paths.
    std::vector<stdfs::path> removed_paths() {
        std::lock_guard lock(removed_mutex);
        return removed;
    }

    std::vector<std::string> names_in(const stdfs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(dir))
            names.push_back(entry.path().filename().native());
        // A directory iterator gives names in no set order. std::string compares bytes as
        // unsigned, so "\xff-1.buf" sorts after "notes.txt" in the lists the tests expect.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::ScratchFolder scratch;
    std::mutex removed_mutex;
    // Guarded by removed_mutex, and kept in the order in which the callback was called.
    std::vector<stdfs::path> removed;
    // Declared after scratch, removed_mutex and removed on purpose: members are built in this
    // order and destroyed in reverse, so the folder and the callback's state exist before the
    // saver starts and until its destructor has finished.
    SessionSaver saver;
    // What the latest restore wrote to stderr; each call replaces it.
    std::string printed;
};

TEST_F(HotExitSave, BufferNumbersFollowTheTabsRevisions) {
    // A leftover file of tab 2 and a dangling link under its next name are both skipped.
    stdfs::create_directories(buffers());
    fs::write_bytes(buffer(2, 0), "leftover");
    // Number 1 counts as taken although the link leads nowhere. A probe that followed links would
    // find nothing there and call the number free, so the search has to look at the link itself.
    stdfs::create_symlink("nowhere", buffer(2, 1));

    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> texts;
    DraftSource drafts;
    // at() throws for a pair that no step has set, so a save that asked for an unexpected revision
    // would not pass unnoticed.
    drafts.text = [&](const SessionTab& tab, std::uint64_t revision) -> std::optional<std::string> {
        return texts.at({tab.id, revision});
    };
    auto windows_at = [](std::uint64_t rev1, std::uint64_t rev2) {
        return std::vector{script_window(1, {script_tab(1, rev1, true), script_tab(2, rev2, true)})};
    };
    struct Step {
        const char* what;
        std::uint64_t rev1, rev2;
        std::uint64_t number1, number2;
        // False when tab 2's file must still hold the text of the first step.
        bool rewritten2;
    } steps[] = {
        {"first save: 0, or above a leftover", 1, 1, 0, 2, true},
        {"typing in tab 1 moves it on; idle tab 2 keeps its file", 2, 1, 1, 2, false},
        {"idle again: nothing changes", 2, 1, 1, 2, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        texts[{1, step.rev1}] = fmt::format("tab 1 at {}\n", step.rev1);
        // A reused file is not written again, whatever the source would give now.
        texts[{2, step.rev2}] = fmt::format("tab 2 at {}, asked {}\n", step.rev2, step.number1);
        ASSERT_TRUE(save(windows_at(step.rev1, step.rev2), drafts));
        EXPECT_EQ(saver.written_buffers().at(1), (BufferRef{step.rev1, step.number1}));
        EXPECT_EQ(saver.written_buffers().at(2), (BufferRef{step.rev2, step.number2}));
        RestoredSession restored = restore();
        EXPECT_EQ(draft_of(restored, 1), (texts[{1, step.rev1}]));
        if (step.rewritten2)
            EXPECT_EQ(draft_of(restored, 2), (texts[{2, step.rev2}]));
        else
            EXPECT_EQ(draft_of(restored, 2), "tab 2 at 1, asked 0\n");
    }
    // The leftover, the dangling link and the old number went once a manifest no longer named them.
    EXPECT_EQ(names_in(buffers()), (std::vector<std::string>{"1-1.buf", "2-2.buf"}));

    // A buffer deleted by hand fails the save, which writes nothing at all...
    stdfs::remove(buffer(2, 2));
    // An empty difference from this copy later proves that neither a new manifest nor a new buffer
    // was written.
    copy_folder(folder(), scratch.path() / "before");
    auto failed = save(windows_at(2, 1), drafts);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, SessionErrorKind::NotFound);
    EXPECT_EQ(failed.error().text, fmt::format("staged buffer {} is missing", buffer(2, 2).native()));
    EXPECT_EQ(diff_folders(scratch.path() / "before", folder()), "");
    // A failed save makes the saver forget what it wrote, so the next one has no buffer to reuse
    // and asks the source for both drafts.
    EXPECT_TRUE(saver.written_buffers().empty());
    EXPECT_EQ(saver.consecutive_failures(), 1u);

    // ...and the next one writes every draft afresh, under numbers no file has.
    texts[{2, 1}] = "tab 2 rewritten\n";
    ASSERT_TRUE(save(windows_at(2, 1), drafts));
    EXPECT_EQ(saver.consecutive_failures(), 0u);
    // With nothing remembered the search starts at 0 again. Only "1-1.buf" is left in the folder,
    // so 0 is free for tab 1 and also for tab 2, whose three earlier names are all gone.
    EXPECT_EQ(saver.written_buffers().at(1), (BufferRef{2, 0}));
    EXPECT_EQ(saver.written_buffers().at(2), (BufferRef{1, 0}));
    RestoredSession restored = restore();
    EXPECT_EQ(draft_of(restored, 1), "tab 1 at 2\n");
    EXPECT_EQ(draft_of(restored, 2), "tab 2 rewritten\n");
    EXPECT_EQ(printed, "");
}

TEST_F(HotExitSave, NoWindowsRemoveBuffersAndTemporariesAndNothingElse) {
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    // Only "7-3.buf" and ".stage-1-2.tmp" have the shape of the saver's own files and go. A tab
    // part that is no number, a further suffix and a temporary name without its numbers are all
    // left alone.
    for (std::string name : {"7-3.buf", ".stage-1-2.tmp", "notes.txt", "7-3.buf.bak", "\xff-1.buf", ".stage-x"})
        fs::write_bytes(buffers() / name, "x");
    stdfs::create_directories(buffers() / "9-9.buf");  // a folder is no buffer file
    fs::write_bytes(folder() / ".stage-5-5.tmp", "x");
    fs::write_bytes(folder() / "keep.me", "x");
    stdfs::create_directories(folder() / SESSION_STAGED_IMAGES_NAME / "1");

    ASSERT_TRUE(clear_hot_exit_session(saver));
    // The manifest is not deleted but replaced by a header that counts zero windows, which
    // restores as an empty session.
    EXPECT_EQ(fs::read_bytes(folder() / SESSION_MANIFEST_NAME), "morv-session\t3\t0\n");
    EXPECT_EQ(names_in(buffers()),
              (std::vector<std::string>{".stage-x", "7-3.buf.bak", "9-9.buf", "notes.txt", "\xff-1.buf"}));
    EXPECT_EQ(names_in(folder()),
              (std::vector<std::string>{"buffers", "keep.me", "session.conf", "staged-images"}));
    EXPECT_TRUE(stdfs::exists(folder() / SESSION_STAGED_IMAGES_NAME / "1"));  // a clear collects none
    EXPECT_TRUE(removed_paths().empty());
    EXPECT_TRUE(restore().windows.empty());
}

TEST_F(HotExitSave, NoDraftsWriteNoBufferAndCreateNoFolder) {
    // Neither tab is dirty, so both are valid without a buffer, and the save has no reason to
    // create the buffers folder.
    ASSERT_TRUE(save({script_window(1, {script_tab(1, std::nullopt, false, "/a.md"), script_tab(2, std::nullopt, false)})}));
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"session.conf"}));
    RestoredSession restored = restore();
    ASSERT_EQ(restored.windows.size(), 1u);
    EXPECT_EQ(restored.windows[0].tabs.size(), 2u);

    // The saver's own check: a snapshot without texts names only files that are there.
    SessionSnapshot snapshot;
    snapshot.folder = folder();
    SessionTab tab = script_tab(3, 1, true).tab;
    // The reference satisfies the rule that a dirty tab has a buffer. With no entry in
    // snapshot.texts the writer takes it for a file kept from an earlier save, here "3-0.buf", and
    // finds none.
    tab.buffer = BufferRef{1, 0};
    snapshot.windows.push_back({1, {tab}, 0, std::nullopt, true});
    auto refused = write_session_snapshot(snapshot, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SessionErrorKind::NotFound);
    EXPECT_FALSE(stdfs::exists(buffers()));

    // A text for a tab that has no buffer to put it in touches nothing either.
    snapshot.windows[0].tabs[0].buffer.reset();
    // A dirty tab without a buffer would break the window rules by itself. A clean one passes
    // them, so the refusal below comes from the text alone.
    snapshot.windows[0].tabs[0].dirty = false;
    snapshot.texts[3] = "lost?";
    EXPECT_EQ(write_session_snapshot(snapshot, {}),
              std::unexpected(SessionError{"invalid session windows", SessionErrorKind::InvalidInput}));
    EXPECT_FALSE(stdfs::exists(buffers()));
}

TEST_F(HotExitSave, AClearWaitsForTheQueuedSaveWhoseAnswerWaitsForTheNextSend) {
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    // The next save of tab 1 at revision 1 reuses "1-0.buf" and never rewrites it, so deleting the
    // file is enough to make that save fail.
    stdfs::remove(buffer(1, 0));
    // Queued in the background: it will fail, since its reused buffer is gone.
    ASSERT_TRUE(send_session_snapshot(saver, {script_window(1, {script_tab(1, 1, true)})}, script_drafts(), true));
    // The queued save's failure comes back before the clear's answer. It is printed once: by the
    // clear when the saver had already answered it, else by the next send, which itself writes
    // every draft afresh.
    ::testing::internal::CaptureStderr();
    // The result is kept and asserted only after the capture has ended, because an ASSERT that
    // fails returns from the test at once and would leave stderr captured.
    const bool cleared = bool(clear_hot_exit_session(saver));
    const std::string from_clear = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(restore().windows.empty());
    EXPECT_TRUE(saver.written_buffers().empty());
    ::testing::internal::CaptureStderr();
    const bool saved = bool(save({script_window(1, {script_tab(1, 1, true)})}));
    const std::string from_send = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved);
    // Joining both captures accepts the message from either call, yet still fails if it is printed
    // twice or not at all.
    EXPECT_EQ(from_clear + from_send,
              fmt::format("morv: session: background save failed: staged buffer {} is missing\n",
                          buffer(1, 0).native()));
    EXPECT_EQ(draft_of(restore(), 1), script_draft(1, 1));
}

TEST_F(HotExitSave, AnswersComeBackInSendingOrder) {
    const stdfs::path staged = folder() / SESSION_STAGED_IMAGES_NAME;
    std::vector<stdfs::path> expected;
    // The id serves twice: as the name of a new staged folder and as tab 1's revision, so each of
    // these saves also carries a changed draft.
    for (std::uint64_t id = 10; id < 20; ++id) {
        stdfs::create_directories(staged / std::to_string(id));
        expected.push_back(staged / std::to_string(id));
        // Each snapshot finds the one new folder: the earlier ones are pending.
        ASSERT_TRUE(send_session_snapshot(saver, {script_window(1, {script_tab(1, id, true)})}, script_drafts(), true));
        // The id is pending from the moment of sending, which keeps the following snapshots from
        // listing the same folder a second time.
        EXPECT_TRUE(saver.pending_stage_removals().contains(id));
    }
    // This save is answered after the ten queued ones, so all ten folders have been handed over
    // when it returns.
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 20, true)})}));
    // Comparing without sorting checks the order as well, and that no folder was handed over
    // twice.
    EXPECT_EQ(removed_paths(), expected);
    // Answers of the background saves are collected by the next send.
    ASSERT_TRUE(send_session_snapshot(saver, {script_window(1, {script_tab(1, 20, true)})}, script_drafts(), false));
    EXPECT_TRUE(saver.pending_stage_removals().empty());
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 21, true)})}));
    EXPECT_EQ(draft_of(restore(), 1), script_draft(1, 21));
}

TEST_F(HotExitSave, AReusedBufferMustBeARegularFileAndALinkToOnePasses) {
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    stdfs::remove(buffer(1, 0));
    // A check for mere existence would accept this folder, so the saver has to ask for a regular
    // file.
    stdfs::create_directory(buffer(1, 0));
    copy_folder(folder(), scratch.path() / "before");
    auto refused = save({script_window(1, {script_tab(1, 1, true)})});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, fmt::format("staged buffer {} is missing", buffer(1, 0).native()));
    EXPECT_EQ(diff_folders(scratch.path() / "before", folder()), "");

    // After the failure the draft is written anew; a link to a regular file then passes the check.
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    const BufferRef written = saver.written_buffers().at(1);
    // The folder still occupies the name "1-0.buf", so the search that starts at 0 ends at 1.
    EXPECT_EQ(written.number, 1u);
    fs::write_bytes(scratch.path() / "elsewhere.md", script_draft(1, 1));
    stdfs::remove(buffer(1, 1));
    // The revision has not changed, so the next save reuses this name instead of writing it. Here
    // the link is followed to its target, unlike in the search for a free number, where a link
    // counts as taken.
    stdfs::create_symlink(scratch.path() / "elsewhere.md", buffer(1, 1));
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    EXPECT_EQ(draft_of(restore(), 1), script_draft(1, 1));
}

TEST_F(HotExitSave, ADismantledSaverRefusesAndChangesNothing) {
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    copy_folder(folder(), scratch.path() / "before");
    saver.dismantle();
    EXPECT_TRUE(saver.stopped());
    const SessionError stopped{"Hot Exit session saver stopped", SessionErrorKind::BrokenPipe};
    // Revision 2 differs from the saved revision 1, so a save that got through would leave a new
    // buffer for the folder comparison to find.
    EXPECT_EQ(save({script_window(1, {script_tab(1, 2, true)})}), std::unexpected(stopped));
    EXPECT_EQ(send_session_snapshot(saver, {script_window(1, {script_tab(1, 2, true)})}, script_drafts(), true),
              std::unexpected(stopped));
    EXPECT_EQ(clear_hot_exit_session(saver), std::unexpected(stopped));
    // Nothing is remembered any more, although the comparison below shows that the buffer is still
    // on disk.
    EXPECT_TRUE(saver.written_buffers().empty());
    EXPECT_EQ(diff_folders(scratch.path() / "before", folder()), "");
}

TEST_F(HotExitSave, InconsistentWindowsAreRefusedAndNothingIsSent) {
    ASSERT_TRUE(save({script_window(1, {script_tab(1, 1, true)})}));
    // Windows refused before sending leave this record as it was, while a save that fails in the
    // saver empties it.
    const WrittenBuffers before = saver.written_buffers();
    copy_folder(folder(), scratch.path() / "before");
    auto tab = [](std::uint64_t id) { return script_tab(id, 5, true); };
    auto unknown = script_drafts();
    // No text for tab 9 must refuse the whole save; saving tab 1 alone would lose the other tab
    // without a word.
    unknown.text = [](const SessionTab& t, std::uint64_t r) -> std::optional<std::string> {
        if (t.id == 9)
            return std::nullopt;
        return script_draft(t.id, r);
    };
    struct Case {
        const char* name;
        std::vector<SessionWindowRequest> windows;
        // The default leaves only the last case to name a source of its own. With a single tab the
        // highest valid active tab is 0, so the case that passes 1 sits right at the limit.
        DraftSource drafts = script_drafts();
    } cases[] = {
        {"two windows share a tab id", {script_window(1, {tab(1)}), script_window(2, {tab(1)})}},
        {"a repeated window id", {script_window(1, {tab(1)}), script_window(1, {tab(2)})}},
        {"the all-ones window id", {script_window(NO_SESSION_ID, {tab(1)})}},
        {"the all-ones tab id", {script_window(1, {tab(NO_SESSION_ID)})}},
        {"a window without tabs", {script_window(1, {})}},
        {"the active tab beyond the tabs", {script_window(1, {tab(1)}, 1)}},
        {"a dirty tab without draft", {script_window(1, {script_tab(1, std::nullopt, true)})}},
        {"a clean file tab with a draft", {script_window(1, {script_tab(1, 5, false, "/a.md")})}},
        {"a draft of no tab the shell has", {script_window(1, {tab(1), tab(9)})}, unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = save_session_and_wait(saver, c.windows, c.drafts, true);
        EXPECT_EQ(refused, std::unexpected(SessionError{"invalid session windows", SessionErrorKind::InvalidInput}));
        EXPECT_EQ(saver.written_buffers(), before);
        EXPECT_EQ(diff_folders(scratch.path() / "before", folder()), "");
    }
}

TEST_F(HotExitSave, OddScrollsAndCaretsAreCleanedAndEveryDraftIsSaved) {
    std::map<std::uint64_t, Document> documents;
    documents.emplace(1, parse_markdown("# Title\n\nHello *world*\n"));
    documents.emplace(2, parse_plain_text("first line\nsecond\n"));
    documents.emplace(3, parse_markdown("Neighbour\n"));
    DraftSource drafts;
    // Gives the documents themselves rather than finished texts, so that carets can be checked
    // against the blocks. The pointers stay valid because a std::map does not move its elements.
    drafts.document = [&](std::uint64_t id) -> const Document* {
        auto found = documents.find(id);
        return found == documents.end() ? nullptr : &found->second;
    };
    auto nan = script_tab(1, 1, true);
    nan.tab.scroll = std::numeric_limits<double>::quiet_NaN();
    // Blocks count from 0, so this is the paragraph after the title. Its length leaves out the
    // asterisks: 5 + 1 + 5 bytes.
    nan.tab.caret_block = 1;
    nan.tab.caret_offset = 999;  // "Hello world" has 11 bytes
    auto infinite = script_tab(2, 1, true, "/notes.txt", DocumentKind::PlainText);
    infinite.tab.scroll = -std::numeric_limits<double>::infinity();
    infinite.tab.caret_block = 40;  // beyond the document
    // An ordinary tab beside the odd ones, to show that cleaning one tab leaves the next one's
    // values alone.
    auto neighbour = script_tab(3, 1, true);
    neighbour.tab.scroll = 2.5;
    ASSERT_TRUE(save({script_window(1, {nan, infinite, neighbour})}, drafts));

    RestoredSession restored = restore();
    ASSERT_EQ(restored.windows.size(), 1u);
    const auto& tabs = restored.windows[0].tabs;
    ASSERT_EQ(tabs.size(), 3u);
    // A scroll that is not finite would make session_windows_valid refuse all the windows, so it
    // has to become 0 before the check.
    EXPECT_EQ(tabs[0].tab.scroll, 0);
    EXPECT_EQ(tabs[0].tab.caret_block, 1u);
    // An offset past the end keeps its block and moves back to the block's end, from 999 to 11.
    EXPECT_EQ(tabs[0].tab.caret_offset, 11u);
    EXPECT_EQ(tabs[1].tab.scroll, 0);
    // A block past the end has no text to measure the offset against, so both return to the start.
    EXPECT_EQ(tabs[1].tab.caret_block, 0u);
    EXPECT_EQ(tabs[1].tab.caret_offset, 0u);
    EXPECT_EQ(tabs[2].tab.scroll, 2.5);
    // Each draft is what a save of its tab would write.
    EXPECT_EQ(tabs[0].draft, serialize_markdown(documents.at(1)));
    EXPECT_EQ(tabs[1].draft, serialize_plain_text(documents.at(2)));
    EXPECT_EQ(tabs[2].draft, serialize_markdown(documents.at(3)));
}

TEST_F(HotExitSave, OnlyPlainNumberedFoldersOfGoneTabsAreHandedOver) {
    const stdfs::path staged = folder() / SESSION_STAGED_IMAGES_NAME;
    // A name counts only if it is written just as the number would be, which is stricter than
    // parse_integer: that one also takes "007" and "+7". The longest name is one more than a
    // 64-bit number can hold.
    for (std::string name : {"007", "+7", "7a", "3", "12", "0", "18446744073709551616", "15", "16", " 17", "-1"})
        stdfs::create_directories(staged / name);
    fs::write_bytes(staged / "13", "a file with a number for a name");
    stdfs::create_directories(scratch.path() / "outside");
    stdfs::create_directory_symlink(scratch.path() / "outside", staged / "14");

    // Tab 16's draft went into "corrupt": its images belong to the rescued text.
    RestoredSession restored;
    // Only the saver learns of the rescue. The plain listing below still reports 16, while the
    // save does not hand it over.
    restored.rescued.push_back({16, folder() / SESSION_CORRUPT_NAME / "16-0.buf"});
    saver.adopt_restored(restored);

    TabIdSet live(0, SeededIdHash{1});
    live.insert(3);
    TabIdSet pending(0, SeededIdHash{2});
    // This set belongs to the test and not to the saver, so 15 is missing from the listing here
    // but is handed over by the save below.
    pending.insert(15);
    auto stale = stale_staged_image_ids(folder(), live, pending);
    std::sort(stale.begin(), stale.end());
    EXPECT_EQ(stale, (std::vector<std::uint64_t>{0, 12, 16}));

    ASSERT_TRUE(save({script_window(1, {script_tab(3, 1, true)})}));
    std::vector<stdfs::path> handed = removed_paths();
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<stdfs::path>{staged / "0", staged / "12", staged / "15"}));
    EXPECT_TRUE(saver.pending_stage_removals().empty());

    // A "staged-images" that leads out of the session folder is not looked into.
    stdfs::remove_all(staged);
    stdfs::create_directories(scratch.path() / "elsewhere" / "21");
    // Folder 21 belongs to no live or pending tab, so it would be listed if the link were
    // followed.
    stdfs::create_directory_symlink(scratch.path() / "elsewhere", staged);
    EXPECT_TRUE(stale_staged_image_ids(folder(), live, pending).empty());
}

TEST_F(HotExitSave, FreeNumbersAreBoundedAndProbeErrorsStopTheSave) {
    stdfs::create_directories(buffers());
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    fs::write_bytes(buffer(4, top), "x");
    // The last argument is where the search starts. The highest number is taken and none lies
    // above it, so the search must end with an error; wrapping round would give 0, which is free.
    auto exhausted = next_free_buffer_number(buffers(), 4, top);
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error().text, "no free buffer number for tab 4");
    EXPECT_EQ(next_free_buffer_number(buffers(), 4, top - 1), top - 1);
    EXPECT_EQ(next_free_buffer_number(buffers(), 4, 0), 0u);

    // "buffers" is a file: every probe fails with the system's error, and nothing is sent.
    stdfs::remove_all(buffers());
    fs::write_bytes(buffers(), "not a folder");
    auto probed = save({script_window(1, {script_tab(1, 1, true)})});
    ASSERT_FALSE(probed);
    // A free name is one the system reports as absent. A path that leads through a file is a
    // different error and must not be taken for a free number.
    EXPECT_EQ(probed.error().text, fmt::format("{}: Not a directory", buffer(1, 0).native()));
    EXPECT_TRUE(saver.written_buffers().empty());
    EXPECT_FALSE(stdfs::exists(folder() / SESSION_MANIFEST_NAME));
}

TEST(HotExitSaveSpawn, AThreadThatCannotStartEndsTheStartUp) {
    fs::ScratchFolder scratch;
    auto refusing = [](std::string_view, std::function<void()>) -> Result<SaverThread> {
        return fail("Resource temporarily unavailable (os error 11)");
    };
    // The expected message is a regular expression, hence the escaped parentheses. The call runs
    // in a child process, so its end does not stop the other tests.
    EXPECT_DEATH(spawn_session_saver(scratch.path() / "session", refusing),
                 "spawn Hot Exit session saver: Resource temporarily unavailable \\(os error 11\\)");
}

TEST(HotExitSaveSpawn, TheThreadIsNamedAndCreatesNothing) {
    fs::ScratchFolder scratch;
    std::string name;
    auto recording = [&](std::string_view given, std::function<void()> body) {
        name = given;
        // Passes the body on to the ordinary starter, so a real thread runs and can be ended as
        // usual.
        return start_plain_saver_thread(given, std::move(body));
    };
    {
        // The inner block destroys the saver before the last checks, so they cover its whole life,
        // shutdown included.
        SessionSaver saver = spawn_session_saver(scratch.path() / "session", recording);
        EXPECT_EQ(saver.folder(), scratch.path() / "session");
    }
    EXPECT_EQ(name, "morv-session");
    EXPECT_FALSE(stdfs::exists(scratch.path() / "session"));
}

}  // namespace
}  // namespace morv
