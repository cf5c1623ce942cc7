// The Hot Exit saver against crashes, power cuts, kills and a full disk. A scripted run of saves
// is first made in this process, and the restore after each step is the oracle; then the same
// script runs in a process of its own that ends at every single write, flush, rename, unlink or
// folder creation in turn, whose files are replayed as a power cut at every point would leave
// them, or that is killed at random moments. Whatever happens, the restore gives back the
// session before the save or the one after it, whole.
#include "app/session/saver.hpp"

#include "app/session/testing/save_script.hpp"
#include "app/session/testing/session_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace testing_support;

// Kept apart from 0 (the script ran to its end), 127 (the probe could not be executed) and 128 +
// signal, so a run that ended for another reason is not taken for a planned crash.
constexpr int CRASH_STATUS = 86;  // the shim's exit status at the chosen call

// The session of the script's start: one window whose tab holds a draft.
void lay_start(const stdfs::path& folder) {
    // The saver lives only as long as this call, so the callers start their own saver or probe on
    // a folder no other saver is using.
    SessionSaver saver = spawn_session_saver(folder, start_plain_saver_thread);
    auto saved = save_session_and_wait(saver, script_start(), script_drafts(), true);
    ASSERT_TRUE(saved) << saved.error().text;
}

// When the restore fails, `digest` carries the error text instead, so the assertions that print it
// show the reason; `ok` tells the two cases apart.
struct Restored {
    std::string digest;
    std::string printed;  // what the restore said on standard error
    bool ok = false;
};

// Captures this process's standard error, and googletest allows one capture at a time: nothing
// called between the two capture calls may start its own.
Restored restore_digest(const stdfs::path& folder) {
    ::testing::internal::CaptureStderr();
    auto restored = restore_session(folder);
    Restored out;
    out.printed = ::testing::internal::GetCapturedStderr();
    out.ok = bool(restored);
    out.digest = restored ? session_digest(*restored) : "error: " + restored.error().text;
    return out;
}

// The digest after each step of the script, run here without any crash; [0] is the start.
std::vector<std::string> oracle_digests() {
    fs::ScratchFolder scratch;
    const stdfs::path folder = scratch.path() / "session";
    lay_start(folder);
    std::vector<std::string> digests{restore_digest(folder).digest};
    auto restored = restore_session(folder);
    SessionSaver saver = spawn_session_saver(folder, start_plain_saver_thread);
    // The new saver did not write the files already in the folder; it learns of them here, before
    // its first save.
    saver.adopt_restored(*restored);
    for (const ScriptStep& step : save_script()) {
        // A clear adds a digest just as a save does, so digests[i] is the session after i steps of
        // either kind.
        auto saved = step.clear ? clear_hot_exit_session(saver)
                                : save_session_and_wait(saver, step.windows, script_drafts(), true);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
        // return.
        EXPECT_TRUE(saved) << saved.error().text;
        digests.push_back(restore_digest(folder).digest);
    }
    return digests;
}

struct ProbeRun {
    int status = -1;  // exit code, or 128 + signal
    std::string out;
    std::string err;
};

std::string read_all_from(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        // Reads from the descriptor's present offset, so callers rewind first. An interrupted read
        // is tried again; any other error ends the text like the end of the file does.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, std::size_t(n));
    }
    return text;
}

// Starts the probe with `args` and the environment of this process plus `env`.
pid_t start_probe(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd, int err_fd) {
    // Owns the environment strings that `envp` points into. It must be complete before the first
    // pointer is taken, because a growing vector moves its strings and would leave earlier
    // pointers dangling.
    std::vector<std::string> all_env;
    for (char** e = environ; *e; ++e)
        all_env.emplace_back(*e);
    all_env.insert(all_env.end(), env.begin(), env.end());
    // The casts are there because execve takes non-const pointers; it does not write through them.
    // The first element is both the program to execute and its argv[0].
    std::vector<char*> argv{const_cast<char*>(MORV_SESSION_PROBE)}, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : all_env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // All allocation is done by now. Between fork and execve the child makes only plain system
    // calls, because a lock held by another thread at the moment of the fork, the allocator's for
    // one, would stay locked in the child.
    pid_t pid = ::fork();
    // dup2 leaves close-on-exec unset on descriptors 1 and 2, so these survive the exec while the
    // O_CLOEXEC originals go. _exit skips the exit handlers and the buffered output copied from
    // the test process.
    if (pid == 0) {
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // With no options waitpid reports only children that have ended, so one that did not exit was
    // killed by a signal. An exit with 86 gives 86; SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProbeRun run_probe(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    fs::ScratchFolder io;
    // Files rather than pipes: the probe can print any amount while this process just waits, where
    // a full pipe would block it. The probe shares the file offset, which stands after its last
    // byte when it ends, hence the rewinds before reading.
    int out = ::open((io / "out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int err = ::open((io / "err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ProbeRun run;
    run.status = wait_status(start_probe(args, env, out, err));
    ::lseek(out, 0, SEEK_SET);
    ::lseek(err, 0, SEEK_SET);
    run.out = read_all_from(out);
    run.err = read_all_from(err);
    ::close(out);
    ::close(err);
    return run;
}

// Counts the steps the probe announced before it ended: output with two "saved " marks gives 2,
// which is also the index in the oracle of the last step known to be finished.
std::size_t saves_reported(const std::string& out) {
    std::size_t n = 0;
    for (std::size_t at = out.find("saved "); at != std::string::npos; at = out.find("saved ", at + 1))
        ++n;
    return n;
}

// The files of "buffers" are exactly those the manifest names, and no temporary is left.
void expect_no_leftovers(const stdfs::path& folder) {
    auto restored = restore_session(folder);
    ASSERT_TRUE(restored);
    // `present` stays empty when there is no buffers folder, which is right for a session whose
    // tabs name no buffer.
    std::set<std::string> named, present;
    for (const RestoredWindow& window : restored->windows)
        for (const RestoredTab& tab : window.tabs)
            if (tab.tab.buffer)
                named.insert(buffer_file_name(tab.tab.id, tab.tab.buffer->number));
    if (stdfs::exists(folder / SESSION_BUFFERS_NAME))
        for (const auto& entry : stdfs::directory_iterator(folder / SESSION_BUFFERS_NAME))
            present.insert(entry.path().filename().native());
    // Equality checks both directions: an extra file is a leftover of an interrupted save, a
    // missing one is a lost draft. A temporary inside the buffers folder fails here too, so the
    // loop below needs to look only at the top level.
    EXPECT_EQ(present, named);
    for (const auto& entry : stdfs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().native().starts_with(".stage-")) << entry.path();
}

// Gives the step a digest belongs to, or digests.size(), one past the last step, for a digest the
// oracle does not hold.
std::size_t index_of(const std::vector<std::string>& digests, const std::string& digest) {
    auto at = std::find(digests.begin(), digests.end(), digest);
    return at == digests.end() ? digests.size() : std::size_t(at - digests.begin());
}

class HotExitSaveCrash : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share the oracle and only read it,
    // so the script is not played again for each of them.
    static void SetUpTestSuite() {
        oracle = new std::vector<std::string>(oracle_digests());
        // Every step leaves a session of its own, so a digest names its step.
        std::set<std::string> distinct(oracle->begin(), oracle->end());
        // With two equal digests index_of would give the earlier step for both, and the
        // comparisons of step numbers below would mean nothing.
        ASSERT_EQ(distinct.size(), oracle->size());
    }
    static void TearDownTestSuite() {
        delete oracle;
        oracle = nullptr;
    }
    static std::vector<std::string>* oracle;
};
std::vector<std::string>* HotExitSaveCrash::oracle = nullptr;

TEST_F(HotExitSaveCrash, ACrashAtAnyCallLeavesThePreviousOrTheNewSession) {
    fs::ScratchFolder start;
    lay_start(start / "session");
    const std::vector<std::string>& digests = *oracle;
    const std::size_t steps = digests.size() - 1;
    int crashes = 0;
    // The number of calls is not known beforehand. Run k ends at call k; the first run that exits
    // with 0 had fewer than k calls, so each call has had its turn and the loop stops. The bound
    // of 5000 keeps a script that never finishes from looping forever.
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 5000) << "the script never ran to its end";
        fs::ScratchFolder run;
        // Each run gets a fresh copy of the same start, so that what an earlier crash left does
        // not shift which call is number k.
        copy_folder(start / "session", run / "session");
        ProbeRun probe = run_probe({"script", (run / "session").string()},
                                   {"LD_PRELOAD=" MORV_FS_CALL_TRACE, "MORV_CRASH_UNDER=" + run.path().string(),
                                    "MORV_CRASH_AT=" + std::to_string(k)});
        if (probe.status == 0) {
            ASSERT_EQ(restore_digest(run / "session").digest, digests.back());
            break;
        }
        ASSERT_EQ(probe.status, CRASH_STATUS) << "call " << k << ": " << probe.err;
        ++crashes;
        const std::size_t done = saves_reported(probe.out);
        Restored restored = restore_digest(run / "session");
        SCOPED_TRACE(fmt::format("crash at call {} after {} saves", k, done));
        ASSERT_TRUE(restored.ok) << restored.digest;
        EXPECT_EQ(restored.printed, "");  // no buffer named by the manifest is missing
        const std::size_t found = index_of(digests, restored.digest);
        // The crash falls inside the step after the last one announced, before or after the point
        // where that step takes effect. With 2 saves announced, the restore must be digest 2 or
        // digest 3; digest 1 would be a finished save lost.
        ASSERT_TRUE(found == done || found == done + 1) << "restored step " << found << ":\n" << restored.digest;

        // The next run starts from what the crash left, cleans up after it and ends whole.
        ProbeRun again = run_probe({"script", (run / "session").string()}, {});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(restore_digest(run / "session").digest, digests.back());
        expect_no_leftovers(run / "session");
    }
    std::printf("%d crash points over %zu saves\n", crashes, steps);
    // Guards against a test that passes by doing little: if the shim caught only a few calls, the
    // loop would end early with no failure. For 10 steps, more than 40 crash points are required.
    EXPECT_GT(crashes, int(steps) * 4);
}

// ---- Power cuts ----

struct Identity {
    // A file system may give the inode number of a deleted file to a new one. The birth time tells
    // the two apart, so the bytes of the old file are not taken for those of the new.
    unsigned long long ino = 0;
    long long btime = 0;
    // Provides the ordering that std::map needs for its keys, and equality with it.
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

struct Entry {
    Identity id;
    char type = 'f';
    std::string name;
};

// What the disk holds for sure after each flush: a folder's entries and a file's bytes, by the
// sequence number of the flush; 0 is the state before the run, which is on the disk.
struct DurableLog {
    // Keyed by identity and not by path, since a rename keeps the identity: bytes flushed under a
    // temporary name are still found once a folder entry gives the file its final name.
    std::map<Identity, std::map<long, std::vector<Entry>>> folders;
    std::map<Identity, std::map<long, std::string>> files;
    long operations = 0;
    Identity root;
};

Identity identity_of(const stdfs::path& path) {
    struct statx st {};
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st), 0);
    // Nanoseconds since the epoch in one number: 2 s and 5 ns give 2000000005. The log's birth
    // times must be in the same form, or files from the baseline would not match their later
    // flushes. Without a birth time it is 0 and the inode number alone decides.
    return {st.stx_ino, (st.stx_mask & STATX_BTIME) ? (long long)st.stx_btime.tv_sec * 1000000000LL + st.stx_btime.tv_nsec
                                                    : 0};
}

// Must run before the probe touches the folder. Everything found is stored as version 0, so it
// counts as durable at each cut.
void record_baseline(DurableLog& log, const stdfs::path& dir) {
    std::vector<Entry> entries;
    for (const auto& entry : stdfs::directory_iterator(dir)) {
        Entry e{identity_of(entry.path()), entry.is_directory() ? 'd' : 'f', entry.path().filename().native()};
        if (e.type == 'd')
            record_baseline(log, entry.path());
        else
            log.files[e.id][0] = fs::read_bytes(entry.path());
        entries.push_back(std::move(e));
    }
    log.folders[identity_of(dir)][0] = std::move(entries);
}

void read_power_log(DurableLog& log, const stdfs::path& logdir) {
    std::ifstream in(logdir / "log");
    std::string line;
    // Each "op" line counts one call. "file" and "dir" lines carry a sequence number, inode and
    // birth time; a "dir" line is followed by its entries up to "end". Other tags are passed over.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "op") {
            ++log.operations;
        } else if (tag == "file") {
            long seq;
            Identity id;
            fields >> seq >> id.ino >> id.btime;
            // The bytes as they were at that flush, which the shim put in a file named by the
            // sequence number; later writes to the real file do not change them.
            log.files[id][seq] = fs::read_bytes(logdir / fmt::format("{}.data", seq));
        } else if (tag == "dir") {
            long seq;
            Identity id;
            fields >> seq >> id.ino >> id.btime;
            std::vector<Entry> entries;
            // Reads from the same stream as the outer loop, so the block's lines are used up here
            // and are not seen there as tags.
            while (std::getline(in, line) && line != "end") {
                std::istringstream e(line);
                Entry entry;
                std::string e_tag;
                e >> e_tag >> entry.id.ino >> entry.id.btime >> entry.type;
                e.get();  // the space before the name, which is the rest of the line
                std::getline(e, entry.name);
                entries.push_back(std::move(entry));
            }
            log.folders[id][seq] = std::move(entries);
        }
    }
}

// Finds the newest version made at or before `cut`. With versions 0, 7 and 12, cut 9 gives version
// 7 and cut 12 gives version 12. With version 7 alone, cut 3 gives null: nothing had been flushed
// yet.
template <class T>
const T* latest(const std::map<long, T>& versions, long cut) {
    auto after = versions.upper_bound(cut);
    if (after == versions.begin())
        return nullptr;
    return &std::prev(after)->second;
}

// The folder as the disk would hold it had the power gone after call `cut`: every name and byte
// not covered by a flush of its folder or its file by then is lost.
void rebuild(const DurableLog& log, const Identity& dir, long cut, const stdfs::path& out) {
    // Made before the lookups, so a folder whose name was flushed in its parent but whose own
    // entries never were comes back empty, not missing.
    stdfs::create_directories(out);
    auto versions = log.folders.find(dir);
    if (versions == log.folders.end())
        return;
    const std::vector<Entry>* entries = latest(versions->second, cut);
    if (!entries)
        return;
    for (const Entry& entry : *entries) {
        if (entry.type == 'd') {
            rebuild(log, entry.id, cut, out / entry.name);
        } else if (entry.type == 'f') {
            auto file = log.files.find(entry.id);
            const std::string* bytes = file == log.files.end() ? nullptr : latest(file->second, cut);
            // A name that reached the disk without its bytes gives an empty file. This is what
            // exposes a rename made durable before the file it names was flushed.
            fs::write_bytes(out / entry.name, bytes ? *bytes : std::string());
        }
    }
}

TEST_F(HotExitSaveCrash, APowerCutAtAnyPointLeavesThePreviousOrTheNewSession) {
    fs::ScratchFolder root, logdir;
    lay_start(root / "session");
    DurableLog log;
    // The root is the parent of the session folder, so the entry "session" itself is subject to
    // the cuts as well.
    log.root = identity_of(root.path());
    record_baseline(log, root.path());
    // One run is enough here: the probe goes to its end, and each cut is rebuilt afterwards from
    // the log.
    ProbeRun probe = run_probe({"script", (root / "session").string()},
                               {"LD_PRELOAD=" MORV_FS_CALL_TRACE, "MORV_CRASH_UNDER=" + root.path().string(),
                                "MORV_POWER_LOG=" + logdir.path().string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    read_power_log(log, logdir.path());
    // With an empty log only cut 0 would be checked, which is just the baseline, and the test
    // would prove nothing.
    ASSERT_GT(log.operations, 20);

    const std::vector<std::string>& digests = *oracle;
    std::size_t step = 0;
    for (long cut = 0; cut <= log.operations; ++cut) {
        SCOPED_TRACE(fmt::format("power cut after call {}", cut));
        fs::ScratchFolder replay;
        rebuild(log, log.root, cut, replay.path() / "copy");
        Restored restored = restore_digest(replay.path() / "copy" / "session");
        ASSERT_TRUE(restored.ok) << restored.digest;
        EXPECT_EQ(restored.printed, "");
        const std::size_t found = index_of(digests, restored.digest);
        // The cuts go forward in time, so the session may stay or advance by one step but not go
        // back: after step 3 only 3 or 4 is accepted.
        ASSERT_TRUE(found == step || found == step + 1) << "after step " << step << " came:\n" << restored.digest;
        step = found;
    }
    // The last step must be durable by the script's last call, not merely visible to other
    // processes.
    EXPECT_EQ(step, digests.size() - 1);
    std::printf("%ld power-cut points\n", log.operations + 1);
}

// ---- Kills ----

TEST_F(HotExitSaveCrash, KilledAtRandomMomentsEveryRestoreIsOneWholeSession) {
    fs::ScratchFolder root, io;
    lay_start(root / "session");
    const std::vector<std::string>& digests = *oracle;
    // A new seed for each run of the test, printed with failures. It repeats the drawn numbers,
    // though not the exact moment a kill lands, which also depends on scheduling.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::set<std::size_t> seen;
    const int kills = 220;
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int i = 0; i < kills; ++i) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        pid_t pid = start_probe({"loop", (root / "session").string(), std::to_string(random() % 7)}, {}, ready[1],
                                null_fd);
        ::close(ready[1]);
        // Once the saver runs, a kill lands at any moment of the saves that follow.
        char byte = 0;
        // Waits for the probe's first output. This process has closed its own write end, so a
        // probe that dies early ends the read at once instead of leaving it waiting for good; the
        // status check below then reports it.
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        // Between 0 and just under 30 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(pid, SIGKILL);
        // The pid stays reserved until this wait, so the kill cannot have hit another process. 137
        // proves that the kill ended the loop, and not a failure of its own.
        ASSERT_EQ(wait_status(pid), 128 + SIGKILL) << "the loop ended by itself (seed " << seed << ")";
        // The folder is not reset between rounds, so each probe also starts from whatever the
        // previous kill left.
        Restored restored = restore_digest(root / "session");
        ASSERT_TRUE(restored.ok) << "kill " << i << " (seed " << seed << "): " << restored.digest;
        ASSERT_EQ(restored.printed, "") << "kill " << i << " (seed " << seed << ")";
        std::size_t found = index_of(digests, restored.digest);
        // How far the loop had come is unknown, so any step of the script is accepted, but nothing
        // in between two steps.
        ASSERT_LT(found, digests.size()) << "kill " << i << " (seed " << seed << ") left:\n" << restored.digest;
        seen.insert(found);
    }
    ::close(null_fd);
    std::printf("%d kills, %zu different sessions left behind (seed %u)\n", kills, seen.size(), seed);
    // The kills landed in different saves, not all before the first.
    EXPECT_GT(seen.size(), 2u);
}

// ---- A full disk ----

TEST(HotExitSaveDiskFull, AFullOrReadOnlyDiskKeepsThePreviousSessionAndAFreedOneTakesEveryDraft) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs in a mount namespace of its own needs root";
    fs::ScratchFolder scratch;
    const stdfs::path mount_point = scratch / "disk";
    stdfs::create_directories(mount_point);
    // The child works in a mount namespace of its own, so its mounts go away with it. It reports
    // its findings as text and the parent asserts on them; status 3 asks for a skip, 1 means it
    // could not go on.
    fs::ChildResult child = fs::run_in_child([&](const auto& report) -> int {
        if (::unshare(CLONE_NEWNS) != 0) {
            report(fmt::format("skip: unshare: {}", std::strerror(errno)));
            return 3;
        }
        // Without MS_PRIVATE on the whole tree, a mount made here could propagate back to the
        // namespace the child came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0) {
            report(fmt::format("skip: mount: {}", std::strerror(errno)));
            return 3;
        }
        const stdfs::path folder = mount_point / "session";
        SessionSaver saver = spawn_session_saver(folder, start_plain_saver_thread);
        // Only tab 1 follows the revision; tab 2 stays at revision 1 through all the saves.
        auto windows = [](std::uint64_t revision) {
            return std::vector{script_window(1, {script_tab(1, revision, true), script_tab(2, 1, true)})};
        };
        if (auto saved = save_session_and_wait(saver, windows(1), script_drafts(), true); !saved) {
            report("first save: " + saved.error().text);
            return 1;
        }
        const std::string before = restore_digest(folder).digest;
        const BufferRef tab2 = saver.written_buffers().at(2);
        {
            // Fill the disk to its last byte.
            int fd = ::open((mount_point / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        }
        // Asks for the same revision as the save after the disk is freed. That second save
        // succeeds in full only if this failed one did not leave the saver believing that revision
        // 2 was already written.
        auto full = save_session_and_wait(saver, windows(2), script_drafts(), true);
        report(fmt::format("full: {}\n", full ? "saved" : full.error().text));
        report(fmt::format("previous kept: {}\n", restore_digest(folder).digest == before));
        stdfs::remove(mount_point / "filler");
        auto freed = save_session_and_wait(saver, windows(2), script_drafts(), true);
        report(fmt::format("freed: {}\n", freed ? "saved" : freed.error().text));
        auto restored = restore_session(folder);
        if (!restored)
            return 1;
        const RestoredTab& first = restored->windows.at(0).tabs.at(0);
        const RestoredTab& second = restored->windows.at(0).tabs.at(1);
        report(fmt::format("drafts: {} {}\n", first.draft == script_draft(1, 2), second.draft == script_draft(2, 1)));
        // Tab 2 did not change, so without the failure its buffer could have been kept. A new
        // number shows that after a failed save even unchanged drafts are written afresh.
        report(fmt::format("tab 2 renumbered: {}\n", second.tab.buffer->number != tab2.number));

        // A disk that turned read-only keeps the last session just the same.
        const std::string written = restore_digest(folder).digest;
        if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            report(fmt::format("remount: {}\n", std::strerror(errno)));
            return 1;
        }
        auto read_only = save_session_and_wait(saver, windows(3), script_drafts(), true);
        report(fmt::format("read-only: {}\n", read_only ? "saved" : read_only.error().text));
        // The restore itself has to work without writing, since the disk is still read-only here.
        report(fmt::format("last kept: {}\n", restore_digest(folder).digest == written));
        return 0;
    });
    // Checked before the status assertion, so a machine that forbids the mounts skips the test
    // instead of failing it.
    if (child.status == 3)
        GTEST_SKIP() << child.output;
    ASSERT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("full: "), std::string::npos);
    EXPECT_NE(child.output.find("No space left on device"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("previous kept: true"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("freed: saved"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("drafts: true true"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("tab 2 renumbered: true"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("Read-only file system"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("last kept: true"), std::string::npos) << child.output;
}

}  // namespace
}  // namespace morv
