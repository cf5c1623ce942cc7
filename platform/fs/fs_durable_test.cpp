// Durable files on the real file system: staged writes and their temporary names, folder
// flushes and what counts as done, folders created from the top, and the checks, renames, reads
// and locks the program's own state is built on.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/durable_files.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// Gives a readable string for either outcome, so comparing it with an expected message also fails,
// and shows "(success)", when the call unexpectedly succeeded.
template <class T>
std::string error_text(const Result<T>& r) {
    return r ? "(success)" : r.error().text;
}

// Lists the staged temporaries directly inside dir, by the prefix that durable_temporary_name
// gives them. Subfolders are not searched, and the order is whatever the file system returns.
std::vector<std::string> stage_names_in(const stdfs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".stage-"))
            names.push_back(name);
    }
    return names;
}

// Uses lstat, so a link would report its own mode and not its target's. The mask keeps the set-id
// and sticky bits, so comparing with 0600u rejects those as well as group or other access.
mode_t mode_of(const stdfs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The folder flush seam, installed for one test: records the folders flushed (through
// /proc/self/fd) or fails with a chosen errno.
std::vector<std::string> flushed_folders;
// The errno that refusing_fsync fails with; 0 lets the real fsync run.
int refusal_errno = 0;
// How many calls refusing_fsync still fails with EINTR before it looks at refusal_errno.
int interruptions_left = 0;

// Notes which folder the descriptor refers to, then really flushes it, so the code under test sees
// a genuine result.
int recording_fsync(int fd) {
    char buf[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    // readlink writes no terminating zero, so the string is built from the returned length. If
    // readlink fails, an empty name is recorded, which keeps the number of entries equal to the
    // number of flushes.
    flushed_folders.emplace_back(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return ::fsync(fd);
}

// Interruptions are used up first; once they reach 0, each call either fails with refusal_errno or
// goes to the real fsync.
int refusing_fsync(int fd) {
    if (interruptions_left > 0) {
        --interruptions_left;
        errno = EINTR;
        return -1;
    }
    if (refusal_errno == 0)
        return ::fsync(fd);
    errno = refusal_errno;
    return -1;
}

// Gives each test its own scratch folder and resets the flush seam afterwards. The seam's state is
// global to the process, so what one test left there would otherwise reach the next; googletest
// runs TearDown even after a failed ASSERT.
class Durable : public ::testing::Test {
protected:
    void TearDown() override {
        set_folder_fsync_for_testing(nullptr);
        flushed_folders.clear();
        refusal_errno = 0;
        interruptions_left = 0;
    }
    ScratchFolder dir;
};

// Predicts the next temporary name and occupies it beforehand. The write has to move on to another
// number without touching the file it found there.
TEST_F(Durable, WriteSkipsATemporaryNameThatIsTaken) {
    std::uint64_t next = next_durable_counter();
    stdfs::path planted = dir / durable_temporary_name(next);
    write_bytes(planted, "someone else's");
    ASSERT_TRUE(write_file_durably(dir / "session.conf", "morv-session\t3\t0\n"));
    EXPECT_EQ(read_bytes(dir / "session.conf"), "morv-session\t3\t0\n");
    EXPECT_EQ(read_bytes(planted), "someone else's");
    // One number went to the taken name and one to the name that worked: starting from 5, the
    // write meets 5, stages under 6 and leaves 7 as the next. Reading the counter uses up no
    // number.
    EXPECT_EQ(next_durable_counter(), next + 2);
    // The planted file is the one staged name left, because the write's own temporary was renamed
    // to the target.
    EXPECT_EQ(stage_names_in(dir.path()), std::vector<std::string>{planted.filename().string()});
    EXPECT_EQ(durable_temporary_name(7), ".stage-" + std::to_string(::getpid()) + "-7.tmp");
}

// Covers both ends of the size range on one target: first an empty file that has to be created all
// the same, then a large text that replaces it.
TEST_F(Durable, WritesEmptyAndReplacingTextsPrivately) {
    stdfs::path target = dir / "7-0.buf";
    ASSERT_TRUE(write_file_durably(target, ""));
    EXPECT_TRUE(stdfs::is_regular_file(target));
    EXPECT_EQ(stdfs::file_size(target), 0u);
    EXPECT_EQ(mode_of(target), 0600u);
    // 3 << 20 is 3,145,728 bytes, and the six appended bytes make the end recognisable, so a text
    // cut short at the tail fails the comparison.
    std::string big(3 << 20, 'x');
    big += "\xC3\xA9 end";
    ASSERT_TRUE(write_file_durably(target, big));
    EXPECT_EQ(read_bytes(target), big);
    EXPECT_TRUE(stage_names_in(dir.path()).empty());
}

// Makes the write fail at three stages: at the rename, at creating the temporary and while writing
// the bytes. Each time the old content must survive and no staged file may remain.
TEST_F(Durable, AFailedWriteLeavesTheTargetAsItWas) {
    // The rename fails: a folder holds the name.
    stdfs::create_directory(dir / "taken");
    write_bytes(dir / "taken" / "inner", "kept");
    EXPECT_EQ(error_text(write_file_durably(dir / "taken", "text")), "Is a directory");
    EXPECT_EQ(read_bytes(dir / "taken" / "inner"), "kept");
    // The temporary cannot be created.
    EXPECT_EQ(error_text(write_file_durably(dir / "missing" / "a.buf", "text")), "No such file or directory");
    EXPECT_FALSE(stdfs::exists(dir / "missing"));
    EXPECT_TRUE(stage_names_in(dir.path()).empty());

    // The write is cut short by the file size limit, in a child so the limit stays there.
    write_bytes(dir / "session.conf", "previous manifest\n");
    ChildResult child = run_in_child([&](const auto& report) {
        // Crossing the file size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, write fails with EFBIG instead, and that is the error being tested.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4096 bytes, so the 100000 byte text cannot fit and the
        // failure comes after part of it could be written.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Result<void> r = write_file_durably(dir / "session.conf", std::string(100000, 'y'));
        report(error_text(r));
        // The exit status is inverted on purpose: 0 means the write failed as expected.
        return r ? 1 : 0;
    });
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(child.output, "File too large");
    EXPECT_EQ(read_bytes(dir / "session.conf"), "previous manifest\n");
    EXPECT_TRUE(stage_names_in(dir.path()).empty());
}

// All threads share one process id, so the counter alone keeps their temporary names apart. Two
// threads sharing a name would show as a failed write, a wrong text or a leftover file.
TEST_F(Durable, ConcurrentWritersNeverShareATemporary) {
    constexpr int THREADS = 8, WRITES = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < WRITES; ++i)
                if (!write_file_durably(dir / (std::to_string(t) + ".buf"), std::to_string(t * 1000 + i)))
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread writes its own file in sequence, so the last text wins: thread 3 ends with 3 *
    // 1000 + 40 - 1, which is 3039.
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(read_bytes(dir / (std::to_string(t) + ".buf")), std::to_string(t * 1000 + WRITES - 1));
    EXPECT_TRUE(stage_names_in(dir.path()).empty());
}

TEST_F(Durable, CreatesNestedFoldersFlushingEachParentFromTheTop) {
    set_folder_fsync_for_testing(recording_fsync);
    // The recorded names come from /proc/self/fd, which gives resolved paths. Without canonical, a
    // link on the way to the scratch folder would make the comparison fail.
    stdfs::path top = stdfs::canonical(dir.path());
    ASSERT_TRUE(create_dir_durably(top / "a" / "b" / "c"));
    EXPECT_TRUE(stdfs::is_directory(top / "a" / "b" / "c"));
    // A new folder's entry is stored in its parent, so the parent is what gets flushed. Going from
    // the top, top holds a, a holds b and b holds c; c itself is not in the list.
    EXPECT_EQ(flushed_folders, (std::vector<std::string>{top.string(), (top / "a").string(), (top / "a" / "b").string()}));

    // What exists already is not flushed again.
    flushed_folders.clear();
    ASSERT_TRUE(create_dir_durably(top / "a" / "b"));
    stdfs::create_directory_symlink(top / "a", top / "link");
    ASSERT_TRUE(create_dir_durably(top / "link"));
    EXPECT_TRUE(flushed_folders.empty());
}

// An existing name is accepted only if it leads to a folder. A plain file and a dangling link both
// give "File exists", while a file in the middle of the path gives "Not a directory".
TEST_F(Durable, CreatingAFolderFailsOnWhatIsInTheWay) {
    write_bytes(dir / "file", "x");
    EXPECT_EQ(error_text(create_dir_durably(dir / "file")), "File exists");
    EXPECT_EQ(read_bytes(dir / "file"), "x");
    EXPECT_EQ(error_text(create_dir_durably(dir / "file" / "sub")), "Not a directory");
    stdfs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(error_text(create_dir_durably(dir / "dangling")), "File exists");
}

TEST_F(Durable, FolderFlushRefusalsThatCountAsDone) {
    write_bytes(dir / "doc.md", "old");
    set_folder_fsync_for_testing(refusing_fsync);
    // Each row pairs an errno with the two verdicts. EACCES and EPERM separate them: sync_dir
    // reports these as errors, but a document save still succeeds. EIO fails both.
    struct Case {
        int err;
        bool session_ok;   // sync_dir, and so the session's saves
        bool document_ok;  // the folder flush of a document save
    } cases[] = {
        {EOPNOTSUPP, true, true}, {ENOTSUP, true, true}, {EINVAL, true, true},
        {EACCES, false, true},    {EPERM, false, true},  {EIO, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        refusal_errno = c.err;
        EXPECT_EQ(sync_dir(dir.path()).has_value(), c.session_ok);
        EXPECT_EQ(write_file_atomic(dir / "doc.md", "new").has_value(), c.document_ok);
        EXPECT_EQ(read_bytes(dir / "doc.md"), "new") << "the file itself is saved either way";
        // Puts the old text back, so that reading "new" in the next round proves that round's own
        // save.
        write_bytes(dir / "doc.md", "old");
    }
    // Runs the whole chain, from creating folders to writing and flushing, with every folder flush
    // refused as unsupported.
    refusal_errno = EOPNOTSUPP;
    ASSERT_TRUE(create_dir_durably(dir / "x" / "y"));
    ASSERT_TRUE(write_file_durably(dir / "x" / "y" / "session.conf", "text"));
    EXPECT_TRUE(sync_dir(dir / "x" / "y"));

    // With no refusal set, the first three calls return EINTR and the fourth reaches the real
    // fsync.
    refusal_errno = 0;
    interruptions_left = 3;
    EXPECT_TRUE(sync_dir(dir.path())) << "an interrupted flush is repeated";
    EXPECT_EQ(interruptions_left, 0);
}

TEST_F(Durable, SyncDirReturnsFoldersThatCannotBeOpened) {
    write_bytes(dir / "file", "x");
    EXPECT_EQ(error_text(sync_dir(dir / "missing")), "No such file or directory");
    EXPECT_EQ(error_text(sync_dir(dir / "file")), "Not a directory");
    EXPECT_TRUE(sync_dir(dir.path()));
}

// A dangling link counts as an entry because the name itself is taken. Only a missing name gives
// false; a plain file used as a folder is an error.
TEST_F(Durable, EntryExistsWithoutFollowingLinks) {
    write_bytes(dir / "file", "x");
    stdfs::create_directory(dir / "folder");
    stdfs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"file", "folder", "dangling"})
        EXPECT_EQ(entry_exists(dir / name), Result<bool>(true)) << name;
    EXPECT_EQ(entry_exists(dir / "missing"), Result<bool>(false));
    EXPECT_EQ(error_text(entry_exists(dir / "file" / "x")), "Not a directory");
}

TEST_F(Durable, RenameNeverReplacesWhatHasTheName) {
    write_bytes(dir / "a.buf", "a");
    write_bytes(dir / "b.buf", "b");
    EXPECT_EQ(rename_unless_taken(dir / "a.buf", dir / "b.buf"), Result<bool>(false));
    EXPECT_EQ(read_bytes(dir / "a.buf"), "a");
    EXPECT_EQ(read_bytes(dir / "b.buf"), "b");
    EXPECT_EQ(rename_unless_taken(dir / "a.buf", dir / "c.buf"), Result<bool>(true));
    EXPECT_FALSE(stdfs::exists(dir / "a.buf"));
    EXPECT_EQ(read_bytes(dir / "c.buf"), "a");

    // Folders: an empty folder under the new name is not replaced either.
    stdfs::create_directory(dir / "session");
    write_bytes(dir / "session" / "session.conf", "x");
    stdfs::create_directory(dir / "session.corrupt-5");
    // Plain rename(2) would replace an empty folder with another folder, so this line fails if the
    // call falls back to it.
    EXPECT_EQ(rename_unless_taken(dir / "session", dir / "session.corrupt-5"), Result<bool>(false));
    EXPECT_EQ(rename_unless_taken(dir / "session", dir / "session.corrupt-5-1"), Result<bool>(true));
    EXPECT_EQ(read_bytes(dir / "session.corrupt-5-1" / "session.conf"), "x");
    // A missing source is an error, distinct from false, which means the new name is taken.
    EXPECT_EQ(error_text(rename_unless_taken(dir / "missing", dir / "d")), "No such file or directory");
}

// Separates three outcomes: text, nothing when no file is reached, and an error for content or
// file kinds that cannot be read as text.
TEST_F(Durable, ReadsTextThatMayBeMissing) {
    write_bytes(dir / "ok.buf", "caf\xC3\xA9\n");
    // The byte E9 opens a three-byte UTF-8 sequence, but a newline follows, so the text is
    // invalid.
    write_bytes(dir / "bad.buf", "caf\xE9\n");
    stdfs::create_symlink(dir / "nowhere", dir / "dangling");
    // Nothing writes to this fifo, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(read_file_text_if_exists(dir / "ok.buf"), Result<std::optional<std::string>>("caf\xC3\xA9\n"));
    EXPECT_EQ(read_file_text_if_exists(dir / "missing"), Result<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(read_file_text_if_exists(dir / "dangling"), Result<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(error_text(read_file_text_if_exists(dir / "bad.buf")), "file is not valid UTF-8");
    EXPECT_EQ(error_text(read_file_text_if_exists(dir / "fifo")), "not a regular file");
    EXPECT_EQ(error_text(read_file_text_if_exists(dir.path())), "not a regular file");
}

TEST_F(Durable, PrivateLockExcludesOtherProcessesAndRefusesLinks) {
    stdfs::path lock_path = dir / "session.lock";
    // The result has two layers: an error if the file could not be opened or locked, otherwise an
    // optional that is empty while somebody else holds the lock.
    auto held = try_lock_private_file(lock_path);
    ASSERT_TRUE(held && *held) << error_text(held);
    EXPECT_EQ(mode_of(lock_path), 0600u);
    auto again = try_lock_private_file(lock_path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again) << "a second open file of this process is refused too";

    ChildResult child = run_in_child([&](const auto& report) {
        auto lock = try_lock_private_file(lock_path);
        report(!lock ? lock.error().text : *lock ? "locked" : "held elsewhere");
        return 0;
    });
    EXPECT_EQ(child.output, "held elsewhere");
    *held = std::nullopt;
    child = run_in_child([&](const auto& report) {
        auto lock = try_lock_private_file(lock_path);
        report(!lock ? lock.error().text : *lock ? "locked" : "held elsewhere");
        return 0;
    });
    EXPECT_EQ(child.output, "locked");

    // The link's target does not exist, so following the link while creating the lock file would
    // make "elsewhere" appear; the last check rules that out.
    stdfs::create_symlink(dir / "elsewhere", dir / "linked.lock");
    EXPECT_EQ(error_text(try_lock_private_file(dir / "linked.lock")), "Too many levels of symbolic links");
    EXPECT_FALSE(stdfs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace morv::fs
