// Atomic saving and reading of document files on the real file system.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <random>
#include <regex>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// Success has a text of its own, so comparing with an expected message also fails readably when a
// call succeeds that should not have.
std::string error_text(const Result<void>& r) { return r ? "(success)" : r.error().text; }
template <class T>
std::string error_text(const Result<T>& r) {
    return r ? "(success)" : r.error().text;
}

// The mask keeps the set-id and sticky bits beside the nine permission bits, so a test can see
// whether a save dropped them. A link is followed to its target.
mode_t mode_of(const stdfs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The names in `dir` that start with the temporary prefix.
std::vector<std::string> temporaries_in(const stdfs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".morv-tmp-"))
            names.push_back(name);
    }
    return names;
}

// Restores the process umask when it goes away.
struct UmaskScope {
    // Setting the mask returns the one before it, which is kept for the destructor. The umask
    // belongs to the whole process, so one left changed would alter files created by later tests.
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

class AtomicFile : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the folder object of
    // another.
    ScratchFolder dir;
};

TEST_F(AtomicFile, SavesNewAndExistingFilesWithoutLeavingTemporaries) {
    stdfs::path doc = dir / "doc.md";
    ASSERT_TRUE(write_file_atomic(doc, "# One\n"));
    EXPECT_EQ(read_bytes(doc), "# One\n");
    // Carriage returns and a byte order mark in the middle of the text must arrive as they are,
    // with no newline conversion.
    ASSERT_TRUE(write_file_atomic(doc, "# Two\r\n\xEF\xBB\xBFz"));
    EXPECT_EQ(read_bytes(doc), "# Two\r\n\xEF\xBB\xBFz");
    // Saving an empty text over a longer one must leave a file of 0 bytes, not the old content.
    ASSERT_TRUE(write_file_atomic(doc, ""));
    EXPECT_EQ(read_bytes(doc), "");
    EXPECT_TRUE(temporaries_in(dir.path()).empty());

    // A relative path is taken from the current folder.
    stdfs::path cwd = stdfs::current_path();
    stdfs::current_path(dir.path());
    auto r = write_file_atomic("relative.md", "rel");
    // The current folder is restored before the result is checked, because a failing ASSERT
    // returns from the test at once and would leave the whole process in the scratch folder.
    stdfs::current_path(cwd);
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(read_bytes(dir / "relative.md"), "rel");
}

// Links alternate between two folders with relative texts, so each must be taken from the
// folder that holds the link.
TEST_F(AtomicFile, FollowsFortyLinksAndRefusesTheFortyFirst) {
    stdfs::create_directory(dir / "a");
    stdfs::create_directory(dir / "b");
    write_bytes(dir / "real.md", "old");
    // Odd links live in "a" and even ones in "b": link 3 is a/l3 with the text "../b/l2", and link
    // 1 leads to the real file.
    auto link_path = [&](int i) { return dir / (i % 2 ? "a" : "b") / ("l" + std::to_string(i)); };
    stdfs::create_symlink("../real.md", link_path(1));
    // Each link names the one before it, so a save through link n passes exactly n links: 40 for
    // the last that must work, 41 for the first that must fail.
    for (int i = 2; i <= 41; ++i)
        stdfs::create_symlink(stdfs::path("..") / (i % 2 ? "b" : "a") / ("l" + std::to_string(i - 1)), link_path(i));

    auto r = write_file_atomic(link_path(40), "new");
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(read_bytes(dir / "real.md"), "new");
    EXPECT_TRUE(stdfs::is_symlink(link_path(40)));

    EXPECT_EQ(error_text(write_file_atomic(link_path(41), "newer")), "too many levels of symbolic links");
    EXPECT_EQ(read_bytes(dir / "real.md"), "new");
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// A link to itself and a pair naming each other, one by relative and one by absolute text, must
// end with the same message as a chain that is too long, rather than resolve for ever.
TEST_F(AtomicFile, LinkLoopsFail) {
    stdfs::create_symlink("self", dir / "self");
    stdfs::create_symlink("two", dir / "one");
    stdfs::create_symlink(dir / "one", dir / "two");  // absolute text
    for (const char* name : {"self", "one", "two"})
        EXPECT_EQ(error_text(write_file_atomic(dir / name, "x")), "too many levels of symbolic links") << name;
}

TEST_F(AtomicFile, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    stdfs::create_directory(dir / "sub");
    write_bytes(dir / "real.md", "old");
    stdfs::create_symlink("../real.md", dir / "sub" / "link.md");
    auto r = write_file_atomic(dir / "sub" / "link.md", "new");
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(read_bytes(dir / "real.md"), "new");
    ASSERT_TRUE(stdfs::is_symlink(dir / "sub" / "link.md"));
    // The text of the link is compared too: a link made anew with an absolute path would still
    // lead to the right file but break when the folder is moved.
    EXPECT_EQ(stdfs::read_symlink(dir / "sub" / "link.md"), "../real.md");
    // The temporary goes beside the real file, not beside the link.
    EXPECT_TRUE(temporaries_in(dir / "sub").empty());
    EXPECT_TRUE(temporaries_in(dir.path()).empty());

    // A dangling link: the file it names is created and the link stays.
    stdfs::create_symlink("fresh.md", dir / "dangling.md");
    r = write_file_atomic(dir / "dangling.md", "fresh");
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_TRUE(stdfs::is_symlink(dir / "dangling.md"));
    EXPECT_EQ(read_bytes(dir / "fresh.md"), "fresh");
}

TEST_F(AtomicFile, KeepsPermissionBitsOfTheTarget) {
    // The expected mode is the old one cut to its lowest nine bits: 04755 & 0777 is 0755, and
    // 01666 & 0777 is 0666.
    struct Case {
        mode_t before, after;
    } cases[] = {
        {0640, 0640},
        {0600, 0600},
        {0755, 0755},
        {0200, 0200},   // write-only still counts as writable
        {0002, 0002},
        {04755, 0755},  // set-id and sticky bits are not carried over
        {01666, 0666},
    };
    for (const Case& c : cases) {
        stdfs::path doc = dir / "perm.md";
        write_bytes(doc, "old");
        // The mode is set with chmod because the umask does not touch it, while a mode given at
        // creation would lose bits to the umask.
        ASSERT_EQ(::chmod(doc.c_str(), c.before), 0);
        auto r = write_file_atomic(doc, "new");
        ASSERT_TRUE(r) << std::oct << c.before << ": " << error_text(r);
        EXPECT_EQ(mode_of(doc), c.after) << std::oct << c.before;
        EXPECT_EQ(read_bytes(doc), "new");
        // The next case then starts from a newly created file instead of one that still has this
        // case's mode.
        stdfs::remove(doc);
    }
}

TEST_F(AtomicFile, NewFileGetsDefaultPermissions) {
    // The three masks give 0644, 0600 and 0666.
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        UmaskScope scope(mask);
        // The mask is part of the name, in decimal (022 gives "new18.md"), so every round creates
        // its file. Saving over an existing one would keep the old bits and test nothing about the
        // umask.
        stdfs::path doc = dir / ("new" + std::to_string(mask) + ".md");
        ASSERT_TRUE(write_file_atomic(doc, "text"));
        EXPECT_EQ(mode_of(doc), 0666 & ~mask) << std::oct << mask;
    }
}

// The check is on the permission bits, so it holds even for a user (root) who may write anyway.
TEST_F(AtomicFile, ReadOnlyTargetIsRefusedAndUnchanged) {
    for (mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0}, mode_t{0555}}) {
        stdfs::path doc = dir / "ro.md";
        write_bytes(doc, "keep me");
        ASSERT_EQ(::chmod(doc.c_str(), mode), 0);
        EXPECT_EQ(error_text(write_file_atomic(doc, "lost")), "file is read-only") << std::oct << mode;
        EXPECT_EQ(read_bytes(doc), "keep me");
        // An unchanged mode shows that the save did not make the file writable on its way to
        // refusing it.
        EXPECT_EQ(mode_of(doc), mode);
        EXPECT_TRUE(temporaries_in(dir.path()).empty());
        ::chmod(doc.c_str(), 0600);
        stdfs::remove(doc);
    }
}

TEST_F(AtomicFile, RefusesPathsThatAreNoRegularFile) {
    stdfs::create_directory(dir / "folder");
    stdfs::create_symlink("folder", dir / "folder-link");
    // This link has the text "..", so the name looks like a file's until the link is resolved and
    // the path ends in a folder step.
    stdfs::create_symlink("..", dir / "folder" / "up");
    stdfs::create_symlink("/", dir / "root-link");
    write_bytes(dir / "plain", "x");
    // Three kinds of refusal: a path that, once links are followed, ends in no file name; a name
    // that holds something other than a regular file; and a parent that is missing or is no
    // folder, which gives the system's own text.
    struct Case {
        stdfs::path path;
        std::string_view error;
    } cases[] = {
        {"/", "not a file path"},
        {dir / "folder" / "", "not a file path"},
        {dir / "folder" / ".", "not a file path"},
        {dir / "folder" / "..", "not a file path"},
        {dir / "folder" / "up", "not a file path"},
        {dir / "root-link", "not a file path"},
        {dir / "folder", "not a regular file"},
        {dir / "folder-link", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir / "missing" / "doc.md", "No such file or directory"},
        {dir / "plain" / "doc.md", "Not a directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(write_file_atomic(c.path, "x")), c.error) << c.path;
        EXPECT_TRUE(temporaries_in(dir.path()).empty());
        EXPECT_TRUE(temporaries_in(dir / "folder").empty());
    }
    // A save creates the file but never the folders above it.
    EXPECT_FALSE(stdfs::exists(dir / "missing"));
    EXPECT_EQ(read_bytes(dir / "plain"), "x");
}

// A child process runs the calls so that blocking on the FIFO would show as a timeout, not a hang.
TEST_F(AtomicFile, FifoIsRefusedWithoutBlocking) {
    stdfs::path fifo = dir / "pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    stdfs::create_symlink("pipe.md", dir / "pipe-link.md");
    // The child reports after each call, so if one blocks, the output ends before that call's line
    // and shows which it was.
    ChildResult child = run_in_child([&](const auto& report) {
        report(error_text(write_file_atomic(fifo, "x")) + "\n");
        report(error_text(write_file_atomic(dir / "pipe-link.md", "x")) + "\n");
        report(error_text(read_file_text(fifo)) + "\n");
        return 0;
    }, 5);
    EXPECT_EQ(child.status, 0) << "the child blocked or failed";
    EXPECT_EQ(child.output, "not a regular file\nnot a regular file\nnot a regular file\n");
    // A save that skipped the type check could have renamed a regular file over the FIFO.
    EXPECT_TRUE(stdfs::is_fifo(fifo));
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// The file-size limit makes the temporary's write fail part way ("File too large"); the target
// must stay as it was and the temporary must be gone.
TEST_F(AtomicFile, WriteFailureLeavesTargetIntactAndNoTemporary) {
    const std::string old_text = "# Old\n\nA short document that fits under the limit.\n";
    const std::string new_text(64 * 1024, 'n');
    // With an existing file the old text and mode must survive; without one the name must stay
    // free, so not even an empty file may appear.
    for (bool existing : {true, false}) {
        stdfs::path doc = dir / "doc.md";
        if (existing) {
            write_bytes(doc, old_text);
            ::chmod(doc.c_str(), 0640);
        }
        ChildResult child = run_in_child([&](const auto& report) {
            // By default SIGXFSZ kills a process that writes past its file-size limit. Ignored, it
            // lets the write fail with EFBIG, which the save can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The new text has 65,536 bytes, so a write stops short at 4096 and the next one
            // fails. The limit is set in the child alone, as the parent must still write its own
            // files.
            rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 2;
            auto r = write_file_atomic(doc, new_text);
            report(error_text(r));
            // A save that succeeds gives 1 and a limit that could not be set gives 2, so neither
            // passes for the expected failure.
            return r ? 1 : 0;
        });
        EXPECT_EQ(child.status, 0) << "existing " << existing;
        EXPECT_EQ(child.output, "File too large");
        if (existing) {
            EXPECT_EQ(read_bytes(doc), old_text);
            EXPECT_EQ(mode_of(doc), 0640);
        } else {
            EXPECT_FALSE(stdfs::exists(doc));
        }
        EXPECT_TRUE(temporaries_in(dir.path()).empty());
        stdfs::remove(doc);
    }
}

// A child saves two texts in turn and is killed at random moments; every time, the target holds
// one of them whole. Leftover temporaries (a kill between creation and rename) carry the
// child's pid and a lowercase hexadecimal value.
TEST_F(AtomicFile, KilledSaveLeavesOldOrNewTextWhole) {
    const stdfs::path doc = dir / "doc.md";
    std::string text_a, text_b;
    // The texts differ in every line and in length, 82,890 bytes against 118,890, so a mixture or
    // a cut-off text equals neither of them.
    for (int i = 0; i < 6000; ++i) {
        text_a += "old line " + std::to_string(i) + "\n";
        text_b += "new text, line " + std::to_string(i) + "\n";
    }
    ASSERT_TRUE(write_file_atomic(doc, text_a));

    std::random_device seed_source;
    // The seed fixes the delays and is printed on failure, but where a kill lands in a save still
    // depends on scheduling.
    unsigned seed = seed_source();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 8000);
    const int kills = 220;
    int saw_a = 0, saw_b = 0, leftovers = 0;
    for (int i = 0; i < kills; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop, so it cannot run on into the parent's checks. Even
            // rounds begin with text_b and odd ones with text_a.
            for (bool b = (i % 2 == 0);; b = !b)
                (void)write_file_atomic(doc, b ? text_b : text_a);
        }
        ::usleep(static_cast<useconds_t>(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child can end only by a signal, so a normal exit means the loop was left. Since it
        // has been waited for, nothing writes to the folder during the checks below.
        ASSERT_TRUE(WIFSIGNALED(status));

        auto text = read_file_text(doc);
        ASSERT_TRUE(text) << error_text(text);
        bool is_a = *text == text_a, is_b = *text == text_b;
        ASSERT_TRUE(is_a || is_b) << "kill " << i << " (seed " << seed << ") left " << text->size() << " bytes";
        // The file is not reset between rounds, so a child killed before its first rename leaves
        // the text of an earlier round, which counts as well.
        saw_a += is_a;
        saw_b += is_b;

        // The first digit of the value may not be 0, so a value padded with zeros would fail the
        // match.
        const std::regex name("\\.morv-tmp-" + std::to_string(pid) + "-[1-9a-f][0-9a-f]*");
        for (const std::string& tmp : temporaries_in(dir.path())) {
            EXPECT_TRUE(std::regex_match(tmp, name)) << tmp;
            // Leftovers are removed in every round: one kept from an earlier child carries another
            // pid and would fail the next round's match.
            stdfs::remove(dir / tmp);
            ++leftovers;
        }
    }
    // Both texts reached the file, so kills landed between and during saves.
    EXPECT_GT(saw_b, 0) << "seed " << seed;
    std::printf("%d kills: old text %d, new text %d, temporaries left by kills %d\n", kills, saw_a, saw_b,
                leftovers);
}

#if defined(MORV_FS_CALL_TRACE) && defined(MORV_FS_SAVE_PROBE)
// The order in which a save reaches the disk: the new text, then its name, then the folder
// holding the name. A folder flushed before the rename leaves the new name undurable.
TEST_F(AtomicFile, RenameIsFollowedByAFolderFlush) {
    stdfs::path target = dir.path() / "doc.md";
    stdfs::path trace = dir.path() / "trace.txt";
    // The order matters: the first round creates the target that the second finds existing.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "existing target" : "new target");
        // Each round must judge only its own calls, so the trace of the round before is removed.
        // Removing a missing file is no error.
        stdfs::remove(trace);
        // The two macros must be string literals, since they are joined with the quoted text
        // beside them at compile time.
        std::string command = "MORV_CALL_TRACE='" + trace.string() + "' LD_PRELOAD='" MORV_FS_CALL_TRACE "' '" +
                              MORV_FS_SAVE_PROBE "' '" + target.string() + "' 'new text'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Lines are compared with the folder's path as text, so links in the scratch path are
        // resolved first.
        stdfs::path folder = stdfs::canonical(dir.path());
        // The number of lines stands for "not found", which the ASSERT_LT checks below turn into a
        // failure that prints the trace.
        std::size_t file_flush = lines.size(), rename = lines.size(), folder_flush = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The first file flush and the first rename are kept, but the last folder flush, so
            // the order checks ask for a folder flush at some point after the rename.
            if (lines[i].starts_with("fsync " + (folder / ".morv-tmp-").string()) && file_flush == lines.size())
                file_flush = i;
            else if (lines[i].starts_with("rename ") && rename == lines.size())
                rename = i;
            else if (lines[i] == "fsync " + folder.string())
                folder_flush = i;
        }
        ASSERT_LT(file_flush, lines.size()) << testing::PrintToString(lines);
        ASSERT_LT(rename, lines.size()) << testing::PrintToString(lines);
        ASSERT_LT(folder_flush, lines.size()) << testing::PrintToString(lines);
        EXPECT_LT(file_flush, rename);
        EXPECT_LT(rename, folder_flush);
        // Because only the last folder flush is remembered, an earlier one would go unnoticed by
        // the order checks. This loop looks for it among the lines before the rename.
        for (std::size_t i = 0; i < rename; ++i)
            EXPECT_NE(lines[i], "fsync " + folder.string()) << "folder flushed before the rename";
        EXPECT_EQ(read_file_text(target).value_or("?"), "new text");
    }
    // A folder that cannot be flushed after the rename is a failed save, not a silent one.
    std::string failing = "MORV_FAIL_FOLDER_FSYNC=1 LD_PRELOAD='" MORV_FS_CALL_TRACE "' '" MORV_FS_SAVE_PROBE "' '" +
                          target.string() + "' 'newer' 2>/dev/null";
    EXPECT_NE(std::system(failing.c_str()), 0);
}
#endif

TEST(ReadFileText, ReadsBytesUnchanged) {
    ScratchFolder dir;
    // A leading byte order mark, both CRLF and a lone CR, and characters of three and four bytes
    // must all come back untouched.
    const std::string text = "\xEF\xBB\xBF# Title\r\n\r\nline\rrest \xE2\x82\xAC \xF0\x9F\x98\x80";
    write_bytes(dir / "doc.md", text);
    auto r = read_file_text(dir / "doc.md");
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, text);
    write_bytes(dir / "empty.md", "");
    // The fallback differs from the expected text, so a failed read cannot pass for an empty file.
    EXPECT_EQ(read_file_text(dir / "empty.md").value_or("x"), "");
    // At 3,145,735 bytes the size is odd, so reading in blocks of a power of two ends with a
    // partial block.
    std::string big(3 * 1024 * 1024 + 7, 'q');
    write_bytes(dir / "big.md", big);
    EXPECT_EQ(read_file_text(dir / "big.md").value_or(""), big);
}

TEST(ReadFileText, RefusesInvalidUtf8AndNonFiles) {
    ScratchFolder dir;
    // Each entry breaks UTF-8 in another way: a byte that never occurs, a sequence cut short, an
    // overlong form, a surrogate, a lone continuation byte, and a value past U+10FFFF (F4 90 80 80
    // would be U+110000).
    struct Case {
        std::string_view bytes;
    } invalid[] = {{"\xFF"}, {"abc\xC3"}, {"\xC0\xAF"}, {"\xED\xA0\x80"}, {"ok\x80"}, {"\xF4\x90\x80\x80"}};
    for (const Case& c : invalid) {
        write_bytes(dir / "bad.md", c.bytes);
        EXPECT_EQ(error_text(read_file_text(dir / "bad.md")), "file is not valid UTF-8") << c.bytes;
    }
    stdfs::create_directory(dir / "folder");
    EXPECT_EQ(error_text(read_file_text(dir / "folder")), "not a regular file");
    // This device never reports an end, so a reader that did not check the file type would go on
    // until memory ran out.
    EXPECT_EQ(error_text(read_file_text("/dev/zero")), "not a regular file");
    EXPECT_EQ(error_text(read_file_text(dir / "missing.md")), "No such file or directory");
}

TEST(PlainTextName, TxtInAnyCaseIsPlainText) {
    // In "..txt" the last dot is the second character, so "txt" is an extension, while in ".txt"
    // that dot comes first and there is none. A dot in a folder's name does not count, and a
    // trailing slash leaves no last name to judge.
    struct Case {
        const char* path;
        bool plain;
    } cases[] = {
        {"notes.txt", true},      {"notes.TXT", true},     {"notes.TxT", true},
        {"/a/b/c.d.txt", true},   {"..txt", true},         {"a.b/notes.txt", true},
        {"notes.md", false},      {"notes", false},        {".txt", false},
        {"notes.txt/", false},    {"notes.text", false},   {"notes.tx", false},
        {"notes.txt.md", false},  {"notes.", false},       {"txt", false},
        {"/", false},             {"", false},             {"a/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_plain_text_name(c.path), c.plain) << c.path;
}

}  // namespace
}  // namespace morv::fs
