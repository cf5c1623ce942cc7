// Hot Exit restore on real folders: malformed manifests moved aside byte for byte, drafts that
// cost only their tab, unreadable buffer files rescued into "corrupt", quarantines that cannot
// happen, the older versions, and the claim that keeps a second process away.
#include "app/session/restore.hpp"

#include "app/preferences/testing/settings_files.hpp"
#include "app/session/testing/session_fixtures.hpp"

#include "core/markdown/write.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::string_literals;
using testing_support::clean_untitled_tab;
using testing_support::copy_folder;
using testing_support::diff_folders;
using testing_support::dirty_tab;
using testing_support::file_tab;
using testing_support::lay_out_session;
using testing_support::window_of;

// The text ends in a line feed, so a test can join several of these in the order the buffers are
// tried and compare the whole of stderr at once.
std::string missing_line(const stdfs::path& file) {
    return fmt::format("morv: session: could not read {}: No such file or directory\n", file.native());
}

// Gives a test its own scratch root. The session folder is not created here, so a test lays it out
// itself or leaves it absent on purpose.
class Restore : public ::testing::Test {
protected:
    // The folder sits one level below root because a quarantine renames it to a sibling. Results
    // such as "session.corrupt-1234" and the reference "copy" then land in root.
    stdfs::path folder() const { return root / "session"; }
    stdfs::path buffer(std::string_view name) const { return folder() / "buffers" / name; }

    // restore_or_quarantine_session with what it printed.
    SessionRestore restore(std::uint64_t secs = 1234) {
        ::testing::internal::CaptureStderr();
        // The seconds value becomes the suffix of a quarantine's name, so passing a fixed number
        // instead of the clock lets tests spell out the exact path they expect.
        SessionRestore out = restore_or_quarantine_session(folder(), secs);
        printed = ::testing::internal::GetCapturedStderr();
        return out;
    }

    fs::ScratchFolder scratch;
    // Initialised from scratch, so it has to stay declared after it: members are built in
    // declaration order.
    stdfs::path root = scratch.path();
    // Overwritten by each call of restore(), so it holds what the latest call printed.
    std::string printed;
};

TEST_F(Restore, MalformedManifestsAreMovedAsideUnchanged) {
    // The header carries the format version and then the number of windows: 1 here, 2 in the cases
    // below that add a second window.
    const std::string head = "morv-session\t3\t1\n";
    // The last two columns are the index of the active tab, 0, and the number of tabs that follow,
    // 1.
    const std::string window = "W\t1\t-\t1\t0\t1\n";
    // The column after the kind is the dirty flag, the next one the path, and the last one refers
    // to the buffer that holds the draft. A "-" means the value is absent.
    const std::string tab = "T\t10\tmd\t1\t-\t-\t0\tb\t0\t0\t1:0\n";
    // The cases built from head, window and tab bend one rule of an otherwise good manifest. With
    // one tab the only valid active index is 0, so an index of 1 is already out of range. The
    // "\xFF" case also lacks its final line feed, yet the encoding error is expected, so encoding
    // is judged before structure.
    struct Case {
        const char* name;
        std::string manifest;
        const char* error;
    } cases[] = {
        {"no final line feed", head + window + tab.substr(0, tab.size() - 1), "invalid session manifest"},
        {"empty", "", "invalid session manifest"},
        {"version 4", "morv-session\t4\t0\n", "invalid session manifest"},
        {"version 0", "morv-session\t0\t0\n", "invalid session manifest"},
        {"extra blank line", head + window + tab + "\n", "invalid session manifest"},
        {"active tab equal to the tab count", head + "W\t1\t-\t1\t1\t1\n" + tab, "invalid session manifest"},
        {"repeated window id", "morv-session\t3\t2\n" + window + tab + window + "T\t11\tmd\t0\t-\t-\t0\tb\t0\t0\t-\n",
         "invalid session manifest"},
        {"tab id repeated in another window", "morv-session\t3\t2\n" + window + tab + "W\t2\t-\t0\t0\t1\n" + tab,
         "invalid session manifest"},
        {"dirty without buffer", head + window + "T\t10\tmd\t1\t-\t-\t0\tb\t0\t0\t-\n", "invalid session manifest"},
        {"clean with path and buffer", head + window + "T\t10\tmd\t0\t2f612e6d64\t-\t0\tb\t0\t0\t1:0\n",
         "invalid session manifest"},
        {"not UTF-8", head + window + tab + "\xFF", "file is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's quarantine as well. Were it left, "session.corrupt-1234"
        // would be taken and the next quarantine would get a numbered name instead.
        stdfs::remove_all(root);
        stdfs::create_directories(folder() / "buffers");
        stdfs::create_directories(folder() / "staged-images" / "10");
        fs::write_bytes(folder() / "session.conf", c.manifest);
        // The buffer and the staged image are sound. They are here to show that a bad manifest
        // takes the whole folder with it, not just session.conf.
        fs::write_bytes(buffer("10-0.buf"), "# Draft\n");
        fs::write_bytes(folder() / "staged-images" / "10" / "a.png", "\x89PNG");
        // Taken before the restore, since afterwards the original folder no longer exists under
        // its own name.
        copy_folder(folder(), root / "copy");

        SessionRestore out = restore();
        EXPECT_TRUE(out.session.windows.empty());
        EXPECT_FALSE(out.hot_exit_off);
        stdfs::path moved = root / "session.corrupt-1234";
        EXPECT_EQ(out.quarantined, std::optional<stdfs::path>(moved));
        // Together with the comparison below this shows a move: nothing is left behind, and
        // nothing is lost or altered on the way.
        EXPECT_FALSE(stdfs::exists(folder()));
        EXPECT_EQ(diff_folders(root / "copy", moved), "");
        // The reason comes first and the destination second. Comparing the full text also proves
        // that no other line was printed.
        EXPECT_EQ(printed, fmt::format("morv: could not restore Hot Exit session: {}\n"
                                       "morv: quarantined unreadable Hot Exit session to {}\n",
                                       c.error, moved.native()));
    }
    // A manifest that is not a regular file is unreadable too, and nothing waits on it.
    stdfs::remove_all(root);
    stdfs::create_directories(folder());
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A restore that opened it in the ordinary way would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((folder() / "session.conf").c_str(), 0600), 0);
    SessionRestore out = restore();
    EXPECT_EQ(out.quarantined, std::optional<stdfs::path>(root / "session.corrupt-1234"));
    EXPECT_TRUE(printed.starts_with("morv: could not restore Hot Exit session: not a regular file\n")) << printed;
}

// The process's address space now, from /proc/self/statm (pages).
std::size_t address_space_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        // The first number in statm is the total size of the address space. It counts pages, and a
        // failed read is taken as 0.
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // With 4096-byte pages, for example, 50,000 pages give 204,800,000 bytes.
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// In a forked child whose address space may grow by 256 MiB at most, the restore of the folder:
// what it printed, or how the child died.
std::string restore_with_little_memory(const stdfs::path& folder) {
    // The limit applies to a whole process, and an unprivileged one cannot raise its hard limit
    // again. Setting it in a child leaves the test runner and later tests unaffected.
    fs::ChildResult child = fs::run_in_child(
        [&](const auto& report) {
            // The cap is relative to what the process already maps, as a fixed figure could lie
            // below that and make unrelated allocations fail. The shift adds 268,435,456 bytes.
            const rlim_t cap = address_space_bytes() + (rlim_t{256} << 20);
            const rlimit limit{cap, cap};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return 2;
            ::testing::internal::CaptureStderr();
            // Declared outside the try block because the counts below are read from it after the
            // restore has returned.
            SessionRestore restored;
            try {
                restored = restore_or_quarantine_session(folder, 1234);
            } catch (const std::bad_alloc&) {
                (void)::testing::internal::GetCapturedStderr();
                report("the restore ran out of memory");
                return 3;
            }
            std::string printed = ::testing::internal::GetCapturedStderr();
            std::size_t tabs = 0;
            for (const RestoredWindow& w : restored.session.windows)
                tabs += w.tabs.size();
            // The counts come first and the captured stderr follows, so a caller can check the
            // outcome and the messages with one string comparison. The boolean prints as true or
            // false.
            report(fmt::format("{} windows, {} tabs, {} rescued, quarantined {}\n{}", restored.session.windows.size(),
                               tabs, restored.session.rescued.size(), restored.quarantined.has_value(), printed));
            return 0;
        },
        30);
    // A nonzero status replaces the report, so any failure in the child shows up as a mismatch in
    // the caller's comparison.
    if (child.status != 0)
        return fmt::format("child ended with status {}", child.status);
    return child.output;
}

TEST_F(Restore, OversizedSessionFilesAreNeverReadWhole) {
    // A sparse manifest of 3 GiB: moved aside without being read.
    stdfs::create_directories(folder() / "buffers");
    fs::write_bytes(folder() / "session.conf", "morv-session\t3\t0\n");
    // The 17 bytes of a valid header stay at the front and the rest reads as zeros without being
    // written out. The operand is widened first because 3 << 30 does not fit in a 32-bit int.
    stdfs::resize_file(folder() / "session.conf", std::uintmax_t{3} << 30);
    const stdfs::path moved = root / "session.corrupt-1234";
    // 3 GiB is twelve times the 256 MiB the child may add, so reading the file into memory could
    // not succeed. The size has to be noticed first.
    EXPECT_EQ(restore_with_little_memory(folder()),
              fmt::format("0 windows, 0 tabs, 0 rescued, quarantined true\n"
                          "morv: could not restore Hot Exit session: file is too large\n"
                          "morv: quarantined unreadable Hot Exit session to {}\n",
                          moved.native()));
    EXPECT_EQ(stdfs::file_size(moved / "session.conf"), std::uintmax_t{3} << 30) << "kept whole";
    stdfs::remove_all(moved);

    // One past the manifest's cap is too large; at the cap the text is read and judged.
    for (const std::size_t size : {SESSION_MANIFEST_MAX_BYTES + 1, SESSION_MANIFEST_MAX_BYTES}) {
        SCOPED_TRACE(size);
        stdfs::remove_all(root);
        stdfs::create_directories(folder());
        std::string text = "morv-session\t3\t0\n";
        // Padding with line feeds keeps the text valid UTF-8 but breaks the manifest's structure.
        // Both sizes therefore fail, and the message tells whether the size check or the parser
        // refused the file.
        text.resize(size, '\n');
        fs::write_bytes(folder() / "session.conf", text);
        SessionRestore capped = restore();
        EXPECT_TRUE(capped.quarantined);
        EXPECT_TRUE(printed.starts_with(size > SESSION_MANIFEST_MAX_BYTES
                                            ? "morv: could not restore Hot Exit session: file is too large\n"
                                            : "morv: could not restore Hot Exit session: invalid session manifest\n"))
            << printed;
    }

    // A sparse buffer of 3 GiB past the document limit costs only its tab, and is rescued whole.
    stdfs::remove_all(root);
    // Tab 11 is the active one, at index 1, and is about to become unreadable. Tab 10 has to
    // survive it.
    lay_out_session(folder(), {window_of(1, {dirty_tab(10, 0), dirty_tab(11, 0)}, 1)},
                    {{"10-0.buf", "kept"}, {"11-0.buf", ""}});
    stdfs::resize_file(buffer("11-0.buf"), std::uintmax_t{3} << 30);
    // One of the two tabs is left and nothing is quarantined: an oversized buffer is handled per
    // tab, while an oversized manifest costs the whole session.
    EXPECT_EQ(restore_with_little_memory(folder()),
              fmt::format("1 windows, 1 tabs, 1 rescued, quarantined false\n"
                          "morv: session: could not read {}: file is too large\n",
                          buffer("11-0.buf").native()));
    // The full size under "corrupt" shows that the file was moved as it is, neither cut at the
    // limit nor copied through memory.
    EXPECT_EQ(stdfs::file_size(folder() / "corrupt" / "11-0.buf"), std::uintmax_t{3} << 30);
    EXPECT_TRUE(stdfs::exists(folder() / "session.conf")) << "the session itself stays";
}

TEST_F(Restore, NoManifestOrNoWindowsIsNothingToRestore) {
    // The session folder does not exist at all here. That is an ordinary first start, so it must
    // give neither a message nor a quarantine.
    SessionRestore out = restore();
    EXPECT_TRUE(out.session.windows.empty());
    EXPECT_FALSE(out.quarantined);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(stdfs::exists(folder())) << "reading creates nothing";

    stdfs::create_directories(folder());
    // A count of 0 with no window lines is a valid manifest. It must not be confused with the
    // empty file, which is malformed.
    fs::write_bytes(folder() / "session.conf", "morv-session\t3\t0\n");
    out = restore();
    EXPECT_TRUE(out.session.windows.empty());
    EXPECT_FALSE(out.quarantined);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(stdfs::exists(folder() / "session.conf"));
}

TEST_F(Restore, WindowsTabsAndDraftsComeBackAsWritten) {
    SessionTab document = file_tab(11, "/home/ana/kept-clean.md");
    // The caret, scroll and frame get distinctive values so that a field lost or swapped on the
    // way through the manifest shows up in the comparison.
    document.caret_block = 4;
    document.caret_field = SubTarget::table_cell(1, 2);
    document.scroll = 96.5;
    // The 3 is part of the buffer's file name, 12-3.buf, and the 8 comes back beside it in
    // read_buffers as {8, 3}.
    SessionTab draft = dirty_tab(12, 3, 8);
    SessionTab plain = dirty_tab(13, 0);
    plain.kind = DocumentKind::PlainText;
    SessionWindow first = window_of(1, {document, draft}, 1);
    first.frame = SessionFrame{80, 60, 1040, 948};
    first.active = true;
    SessionWindow second = window_of(2, {plain});
    // 12-2.buf is a leftover that the manifest does not name. Its text must not be picked up for
    // tab 12, and the restore must not delete it either.
    lay_out_session(folder(), {first, second},
                    {{"12-3.buf", "# Draft\n\nUnsaved tab B."}, {"13-0.buf", "Plain note C"}, {"12-2.buf", "old"}});
    copy_folder(folder(), root / "copy");

    SessionRestore out = restore();
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(out.quarantined);
    ASSERT_EQ(out.session.windows.size(), 2u);
    const RestoredWindow& w1 = out.session.windows[0];
    EXPECT_EQ(w1.id, 1u);
    EXPECT_EQ(w1.format, SessionFormat::Version3);
    EXPECT_EQ(w1.frame, first.frame);
    EXPECT_TRUE(w1.active);
    EXPECT_EQ(w1.active_tab, 1u);
    ASSERT_EQ(w1.tabs.size(), 2u);
    testing_support::expect_same_tab(w1.tabs[0].tab, document);
    // A clean tab with a path has no buffer, so its draft is absent, which is different from an
    // empty draft.
    EXPECT_EQ(w1.tabs[0].draft, std::nullopt);
    testing_support::expect_same_tab(w1.tabs[1].tab, draft);
    EXPECT_EQ(w1.tabs[1].draft, std::optional<std::string>("# Draft\n\nUnsaved tab B."));
    ASSERT_EQ(out.session.windows[1].tabs.size(), 1u);
    EXPECT_EQ(out.session.windows[1].tabs[0].draft, std::optional<std::string>("Plain note C"));
    // Keyed by tab id, this lists the drafts that were actually read. Tab 11 is missing from it
    // because it had no buffer.
    EXPECT_EQ(out.session.read_buffers, (std::map<std::uint64_t, BufferRef>{{12, {8, 3}}, {13, {1, 0}}}));
    EXPECT_TRUE(out.session.rescued.empty());
    EXPECT_EQ(diff_folders(root / "copy", folder()), "") << "a good restore changes nothing";
}

TEST_F(Restore, MissingBuffersDropOnlyTheirTabs) {
    // Builds a window of three dirty tabs with the last one, index 2, active, so that losing a tab
    // before it and losing the active tab itself can be compared.
    auto three = [](std::uint64_t id, std::uint64_t first_tab) {
        return window_of(id, {dirty_tab(first_tab, 0), dirty_tab(first_tab + 1, 0), dirty_tab(first_tab + 2, 0)}, 2);
    };
    // The files for tabs 11, 22 and 30 are left out. Tab 40 is clean and needs none, so its window
    // has to stay.
    lay_out_session(folder(),
                    {three(1, 10), three(2, 20), window_of(3, {dirty_tab(30, 5)}), window_of(4, {clean_untitled_tab(40)})},
                    {{"10-0.buf", "a"}, {"12-0.buf", "c"}, {"20-0.buf", "d"}, {"21-0.buf", "e"}});
    SessionRestore out = restore();
    EXPECT_FALSE(out.quarantined);
    // The messages follow the order of the manifest, across windows as well as within one.
    EXPECT_EQ(printed, missing_line(buffer("11-0.buf")) + missing_line(buffer("22-0.buf")) + missing_line(buffer("30-5.buf")));
    ASSERT_EQ(out.session.windows.size(), 3u) << "the window whose only tab went is dropped";
    const RestoredWindow& a = out.session.windows[0];
    ASSERT_EQ(a.tabs.size(), 2u);
    EXPECT_EQ(a.tabs[0].tab.id, 10u);
    EXPECT_EQ(a.tabs[1].tab.id, 12u);
    // Tab 12 was active at index 2 of 10, 11, 12. With 11 gone the list is 10, 12, so the same tab
    // is now at index 1.
    EXPECT_EQ(a.active_tab, 1u) << "the active tab follows its tab";
    const RestoredWindow& b = out.session.windows[1];
    ASSERT_EQ(b.tabs.size(), 2u);
    // Here the active tab was 22, whose buffer is missing. There is nothing to follow, so the
    // index falls back to 0.
    EXPECT_EQ(b.active_tab, 0u) << "the active tab went: the first becomes active";
    EXPECT_EQ(out.session.windows[2].id, 4u);
    // The four are the drafts of tabs 10, 12, 20 and 21.
    EXPECT_EQ(out.session.read_buffers.size(), 4u);
    EXPECT_FALSE(stdfs::exists(folder() / "corrupt")) << "a missing file is not moved";
}

TEST_F(Restore, UnreadableBuffersAreRescuedIntoCorrupt) {
    // Both bad texts break UTF-8 in the middle: "\xE9" and "\xC3" announce continuation bytes, but
    // a line feed and a parenthesis follow.
    lay_out_session(folder(),
                    {window_of(1, {dirty_tab(10, 0), dirty_tab(11, 0), dirty_tab(12, 0), dirty_tab(13, 0)}, 3)},
                    {{"10-0.buf", "caf\xE9\n"}, {"11-0.buf", "kept"}, {"12-0.buf", "\xC3(\n"}});
    // A FIFO stands in for tab 13's buffer. It must be recognised without waiting for a writer,
    // and it can still be moved by renaming.
    ASSERT_EQ(::mkfifo(buffer("13-0.buf").c_str(), 0600), 0);
    // Names already taken in "corrupt" are kept; the file takes the first free numbered name.
    stdfs::create_directories(folder() / "corrupt");
    fs::write_bytes(folder() / "corrupt" / "12-0.buf", "earlier");
    fs::write_bytes(folder() / "corrupt" / "1-12-0.buf", "earlier 1");
    // The link points at nothing, so a check that follows links would call this name free. The
    // entry itself has to count as taken.
    stdfs::create_symlink("nowhere", folder() / "corrupt" / "2-12-0.buf");

    SessionRestore out = restore();
    EXPECT_FALSE(out.quarantined);
    EXPECT_EQ(printed, fmt::format("morv: session: could not read {}: file is not valid UTF-8\n"
                                   "morv: session: could not read {}: file is not valid UTF-8\n"
                                   "morv: session: could not read {}: not a regular file\n",
                                   buffer("10-0.buf").native(), buffer("12-0.buf").native(),
                                   buffer("13-0.buf").native()));
    ASSERT_EQ(out.session.windows.size(), 1u);
    ASSERT_EQ(out.session.windows[0].tabs.size(), 1u);
    EXPECT_EQ(out.session.windows[0].tabs[0].draft, std::optional<std::string>("kept"));
    // Tab 13 was active at index 3 and is gone, so the remaining tab 11 at index 0 takes over.
    EXPECT_EQ(out.session.windows[0].active_tab, 0u);
    stdfs::path corrupt = folder() / "corrupt";
    ASSERT_EQ(out.session.rescued.size(), 3u);
    EXPECT_EQ(out.session.rescued[0].tab_id, 10u);
    EXPECT_EQ(out.session.rescued[0].path, corrupt / "10-0.buf");
    EXPECT_EQ(out.session.rescued[1].tab_id, 12u);
    // 12-0.buf, 1-12-0.buf and 2-12-0.buf are all taken, so the count goes on to 3.
    EXPECT_EQ(out.session.rescued[1].path, corrupt / "3-12-0.buf");
    EXPECT_EQ(out.session.rescued[2].path, corrupt / "13-0.buf");
    EXPECT_EQ(fs::read_bytes(corrupt / "10-0.buf"), "caf\xE9\n");
    EXPECT_EQ(fs::read_bytes(corrupt / "3-12-0.buf"), "\xC3(\n");
    EXPECT_EQ(fs::read_bytes(corrupt / "12-0.buf"), "earlier");
    EXPECT_EQ(fs::read_bytes(corrupt / "1-12-0.buf"), "earlier 1");
    EXPECT_TRUE(stdfs::is_symlink(corrupt / "2-12-0.buf"));
    // symlink_status looks at the entry without opening it, so checking the FIFO cannot block.
    EXPECT_TRUE(stdfs::is_fifo(stdfs::symlink_status(corrupt / "13-0.buf")));
    for (const char* gone : {"10-0.buf", "12-0.buf", "13-0.buf"})
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(buffer(gone)))) << gone;
    // Rescued buffers are left out: an entry here means the draft was read into a tab.
    EXPECT_EQ(out.session.read_buffers, (std::map<std::uint64_t, BufferRef>{{11, {1, 0}}}));
}

TEST_F(Restore, ABufferThatCannotBeMovedQuarantinesTheSession) {
    lay_out_session(folder(), {window_of(1, {dirty_tab(10, 0)})}, {{"10-0.buf", "\xFF"}});
    // A regular file by that name means the folder cannot be created, so the unreadable buffer has
    // nowhere to go. Dropping its tab would then leave the draft unaccounted for, and the restore
    // gives up on the whole session.
    fs::write_bytes(folder() / "corrupt", "a file where the folder should be");
    copy_folder(folder(), root / "copy");
    SessionRestore out = restore(99);
    stdfs::path moved = root / "session.corrupt-99";
    EXPECT_EQ(out.quarantined, std::optional<stdfs::path>(moved));
    EXPECT_TRUE(out.session.windows.empty());
    // The buffer's own error is printed first, then the reason the rescue failed, then where the
    // session went.
    EXPECT_EQ(printed, fmt::format("morv: session: could not read {}: file is not valid UTF-8\n"
                                   "morv: could not restore Hot Exit session: File exists\n"
                                   "morv: quarantined unreadable Hot Exit session to {}\n",
                                   buffer("10-0.buf").native(), moved.native()));
    // The bad buffer is still in its original place inside the quarantined folder, so the failed
    // rescue left nothing half moved.
    EXPECT_EQ(diff_folders(root / "copy", moved), "");
}

TEST_F(Restore, QuarantinesInOneSecondTakeTheCounter) {
    // The seconds stay at 77 for all three rounds, so the base name is free in the first round
    // only.
    for (int round = 0; round < 3; ++round) {
        stdfs::create_directories(folder());
        // The text is no valid manifest, which forces a quarantine, and its number shows later
        // which round a folder came from.
        fs::write_bytes(folder() / "session.conf", "round " + std::to_string(round));
        // Any kind of entry blocks a name, not just a folder. Round 2 finds 77 and 77-1 taken by
        // earlier rounds and 77-2 by this file, and so lands on 77-3.
        if (round == 2)
            fs::write_bytes(root / "session.corrupt-77-2", "a file in the way");
        SessionRestore out = restore(77);
        std::string expected = round == 0 ? "session.corrupt-77" : round == 1 ? "session.corrupt-77-1" : "session.corrupt-77-3";
        ASSERT_EQ(out.quarantined, std::optional<stdfs::path>(root / expected)) << printed;
        // Finding the round's own text proves that the new quarantine neither replaced an earlier
        // one nor was merged into it.
        EXPECT_EQ(fs::read_bytes(root / expected / "session.conf"), "round " + std::to_string(round));
    }
    EXPECT_EQ(fs::read_bytes(root / "session.corrupt-77-2"), "a file in the way");
}

TEST_F(Restore, AQuarantineThatFailsTurnsHotExitOff) {
    // Names so long that no ".corrupt-" name beside them can exist.
    stdfs::path long_folder = root / std::string(250, 's');
    // On a filesystem with the usual limit of 255 bytes a name, 250 can be created, but adding
    // ".corrupt-5" makes 260.
    stdfs::create_directories(long_folder);
    fs::write_bytes(long_folder / "session.conf", "morv-session\t9\t0\n");
    copy_folder(long_folder, root / "copy");
    ::testing::internal::CaptureStderr();
    // Called directly because restore() works on the fixture's fixed folder.
    SessionRestore out = restore_or_quarantine_session(long_folder, 5);
    printed = ::testing::internal::GetCapturedStderr();
    // Since the bad session could not be moved away, it is still at the place a later save would
    // use. The flag tells the caller to stay off it.
    EXPECT_TRUE(out.hot_exit_off);
    EXPECT_FALSE(out.quarantined);
    EXPECT_TRUE(out.session.windows.empty());
    EXPECT_EQ(printed, "morv: could not restore Hot Exit session: invalid session manifest\n"
                       "morv: could not quarantine Hot Exit session: File name too long; leaving it untouched and "
                       "disabling Hot Exit for this session\n");
    EXPECT_EQ(diff_folders(root / "copy", long_folder), "");

    // A folder path whose last component is no name.
    fs::write_bytes(root / "session.conf", "broken");
    // The subfolder has to exist for "sub/.." to resolve to root, where the broken manifest lies
    // and is found.
    stdfs::create_directory(root / "sub");
    ::testing::internal::CaptureStderr();
    // The last component is "..", and no sibling name can be formed from that, so the move is
    // refused before any renaming.
    out = restore_or_quarantine_session(root / "sub" / "..", 5);
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.hot_exit_off);
    EXPECT_NE(printed.find("could not quarantine Hot Exit session: session directory has no name;"), std::string::npos)
        << printed;
    EXPECT_EQ(fs::read_bytes(root / "session.conf"), "broken");
}

TEST_F(Restore, LegacyFilesRestoreOneCleanUntitledTab) {
    for (char version : {'1', '2'}) {
        stdfs::remove_all(folder());
        stdfs::create_directories(folder());
        // The older formats have no W and T lines: the tab's line carries the frame itself. The s
        // suffix matters, as adding a char to a plain literal would move a pointer instead of
        // appending.
        std::string text = "morv-session\t"s + version + "\t1\n5\tmd\t0\t-\t-\t0\tb\t0\t0\t80:80:750:532\t1\t-\n";
        // Pins the fixture's exact length, 17 bytes of header and 37 of tab line, so an accidental
        // edit of the text is noticed before the restore is blamed.
        ASSERT_EQ(text.size(), 54u);
        fs::write_bytes(folder() / "session.conf", text);
        SessionRestore out = restore();
        EXPECT_EQ(printed, "");
        ASSERT_EQ(out.session.windows.size(), 1u) << version;
        const RestoredWindow& window = out.session.windows[0];
        // The format is handed on with the window because the frame numbers are returned as
        // stored, and the caller needs to know which version they come from.
        EXPECT_EQ(window.format, version == '1' ? SessionFormat::Version1 : SessionFormat::Version2);
        EXPECT_EQ(window.frame, (SessionFrame{80, 80, 750, 532})) << "converted by the shell, not here";
        ASSERT_EQ(window.tabs.size(), 1u);
        EXPECT_EQ(window.tabs[0].tab.id, 5u);
        EXPECT_FALSE(window.tabs[0].tab.dirty);
        EXPECT_FALSE(window.tabs[0].tab.path);
        EXPECT_FALSE(window.tabs[0].draft);
    }
}

TEST_F(Restore, DraftsReadBackAsTheDocumentsTheyWere) {
    const std::string markdown = "# Draft\n\nUnsaved *tab* B.\n\n- one\n- two\n";
    // The kind decides how the text is read. Markdown is parsed and must serialize back to the
    // same bytes, or a restored draft would differ from what was typed.
    Document md = draft_document(DocumentKind::Markdown, markdown);
    EXPECT_FALSE(md.plain());
    EXPECT_EQ(serialize(md), markdown);
    // The leading "#" would become a heading if this text were parsed as Markdown, so plain() and
    // the unchanged text together show that it was not.
    Document txt = draft_document(DocumentKind::PlainText, "# not a heading\nline two");
    EXPECT_TRUE(txt.plain());
    EXPECT_EQ(serialize(txt), "# not a heading\nline two");
}

// ---- The claim on the session folder ----

// A child process that claims the session, restores it, reports, and holds the claim until the
// parent closes its pipe.
struct Holder {
    pid_t pid = -1;
    int ready = -1;    // the child writes one byte once it holds the claim
    int release = -1;  // closing it lets the child go
};

// The child is forked without exec and inherits the environment, so the temporary home and the
// session must be in place before the call. The caller closes both descriptors and waits for the
// pid.
Holder start_holder() {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        std::abort();
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stderr);
    pid_t pid = ::fork();
    // The child has to close its own copy of the write end of release, as its read below sees end
    // of file only when no write end is open. The alarm ends the child if the parent never lets
    // go.
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        ::alarm(20);
        // Kept in this scope so that the claim is still held while the child waits on the pipe.
        std::optional<SessionClaim> claim = claim_session();
        // The byte sent is "n" for no claim, "y" for one window restored without a quarantine, and
        // "r" for a claim whose restore came out differently.
        char status = 'n';
        if (claim) {
            SessionRestore out = restore_or_quarantine_session(claim->folder());
            status = out.session.windows.size() == 1 && !out.quarantined ? 'y' : 'r';
        }
        (void)!::write(ready[1], &status, 1);
        char c;
        // Reading blocks until the parent closes its end, which returns 0 and ends the loop. A
        // read interrupted by a signal is tried again.
        while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    // The parent has closed its copy of the ready pipe's write end, so if the child dies early the
    // caller's read returns 0 instead of waiting forever.
    return {pid, ready[0], release[1]};
}

TEST(SessionClaim, ASecondProcessNeitherRestoresNorTouchesTheSession) {
    testing_support::TemporaryHome home;
    stdfs::path session = home / "session";
    lay_out_session(session, {window_of(1, {dirty_tab(10, 0)})}, {{"10-0.buf", "first process's draft"}});
    stdfs::create_directories(session / "staged-images" / "10");
    fs::write_bytes(session / "staged-images" / "10" / "paste.png", "\x89PNG");
    fs::write_bytes(session / "buffers" / "99-0.buf", "a buffer no manifest names");

    Holder first = start_holder();
    char status = 0;
    // Blocks until the child has claimed and restored, so the second process cannot start too
    // early and win the claim itself.
    ASSERT_EQ(::read(first.ready, &status, 1), 1);
    EXPECT_EQ(status, 'y') << "the first process claims and restores";

    // What the second would find if it got in: a manifest it cannot read, which it would move
    // aside, and buffers no manifest names, which its saves would clean away.
    fs::write_bytes(session / "session.conf", "morv-session\t4\t0\n");
    // Copied after the manifest was replaced, so it is the state the second process has to leave
    // alone. It lies outside the session folder and does not affect the comparison.
    copy_folder(session, home.home() / "copy");
    testing_support::ChildOutcome second = testing_support::run_capturing_stderr([] {
        std::optional<SessionClaim> claim = claim_session();
        if (!claim)
            return 3;
        // Reached only if the claim were wrongly granted. It would then quarantine the session,
        // and both the status and the folder comparison would show it.
        restore_or_quarantine_session(claim->folder());
        return 0;
    });
    EXPECT_EQ(second.status, 3) << "the second process gets no claim";
    EXPECT_EQ(second.error_text,
              "morv: session: another Morv process holds the Hot Exit session; Hot Exit is off for this run\n");
    EXPECT_EQ(diff_folders(home.home() / "copy", session), "");

    ::close(first.release);
    ::close(first.ready);
    // Waiting for the child to end matters as much as closing the pipe: until it has gone, the
    // claim may still be held and the third process could be refused.
    int wait_status = 0;
    ::waitpid(first.pid, &wait_status, 0);

    // Once the first process is gone the next one claims the session.
    testing_support::ChildOutcome third = testing_support::run_capturing_stderr([] {
        std::optional<SessionClaim> claim = claim_session();
        if (!claim)
            return 3;
        // The statuses separate the outcomes: 0 for a quarantine, 3 for no claim and 4 for a
        // restore without one. The version 4 manifest written earlier is what makes a quarantine
        // the expected result.
        return restore_or_quarantine_session(claim->folder(), 1).quarantined ? 0 : 4;
    });
    EXPECT_EQ(third.status, 0) << third.error_text;
    EXPECT_TRUE(stdfs::exists(home / "session.corrupt-1" / "buffers" / "10-0.buf"));
}

TEST(SessionClaim, NothingWithoutHomeAndALineWhenTheLockCannotBeTaken) {
    {
        // The inner block ends the override before TemporaryHome sets up a home of its own, so the
        // two changes to the environment do not overlap.
        testing_support::EnvironmentScope no_home("HOME", std::nullopt);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(claim_session());
        // Without a home there is no session folder to speak of, so the claim is refused silently,
        // unlike a lock that fails.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    testing_support::TemporaryHome home;
    auto claim = claim_session();
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->folder(), home / "session");
    EXPECT_TRUE(stdfs::is_regular_file(home / "session.lock"));
    EXPECT_FALSE(stdfs::exists(home / "session")) << "claiming creates only the lock file";
    // Gives up the claim before the lock file is replaced, so the refusal below comes from the
    // link and not from this process's own claim.
    claim.reset();

    stdfs::remove(home / "session.lock");
    // The target does not exist. Opening the path with creation allowed and links followed would
    // create a file there.
    stdfs::create_symlink(home.home() / "elsewhere", home / "session.lock");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(claim_session());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("morv: session: could not lock {}: Too many levels of symbolic links; Hot Exit is off for "
                          "this run\n",
                          (home / "session.lock").native()));
    // Shows that the link was refused rather than followed.
    EXPECT_FALSE(stdfs::exists(home.home() / "elsewhere"));
}

}  // namespace
}  // namespace morv
