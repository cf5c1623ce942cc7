// Opening files beneath a folder: both the kernel's resolution and the component walk must keep
// every path inside the folder and agree on what they open.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

using OpenFn = FileResult<File> (*)(const File&, const stdfs::path&, OpenMode, Links);

// Runs one set of paths through the kernel's resolution and the component walk and expects the
// same contents or error text from both. The fixture builds a folder with a secret-free neighbour
// file outside it and links that stay in, leave, loop or dangle; tests then open paths relative to
// that folder's descriptor. Separate tests cover renames running alongside the kernel's resolution
// and opening the folder itself. Failures become strings here, so one table can hold both
// successes and refusals.
std::string contents(const FileResult<File>& file) {
    if (!file)
        return "error: " + file.error().text;
    auto text = read_all(*file);
    return text ? *text : "read error: " + text.error().text;
}

class Beneath : public ::testing::TestWithParam<OpenFn> {
protected:
    void SetUp() override {
        write_bytes(scratch / "outside.txt", "outside");
        stdfs::create_directories(box / "sub");
        write_bytes(box / "file.txt", "file");
        write_bytes(box / "sub" / "inner.txt", "inner");
        // A relative target counts from the link's own folder, so this one resolves to
        // box/file.txt and stays inside.
        stdfs::create_symlink("../file.txt", box / "sub" / "uplink");
        stdfs::create_symlink("sub/inner.txt", box / "inlink");
        stdfs::create_symlink("sub", box / "sublink");
        stdfs::create_symlink("../outside.txt", box / "outlink");
        // The target lies inside the box but is spelled as an absolute path, which is enough for
        // it to be refused.
        stdfs::create_symlink(box / "file.txt", box / "abslink");
        stdfs::create_symlink("sub/../../outside.txt", box / "deeplink");
        // This link names itself, so following it can never finish.
        stdfs::create_symlink("loop", box / "loop");
        // The target does not exist yet; opening the link for writing is expected to create it.
        stdfs::create_symlink("made.txt", box / "dangling");
        auto f = open_folder(box);
        ASSERT_TRUE(f) << f.error().text;
        folder = std::move(*f);
    }

    FileResult<File> open(const stdfs::path& rel, OpenMode mode = OpenMode::Read, Links links = Links::FollowInside) {
        return GetParam()(folder, rel, mode, links);
    }

    // box is initialised from scratch, so scratch has to be declared before it.
    ScratchFolder scratch;
    stdfs::path box = scratch / "box";
    File folder;
};

// The depth below the folder decides: "sub/../file.txt" goes 1, 0 and stays inside, while
// "sub/../../outside.txt" goes 1, 0, -1 and is refused. Links count the same way, from where they
// stand, so "deeplink" fails like the path it holds.
TEST_P(Beneath, ReadsInsideAndRefusesEverythingThatLeaves) {
    struct Case {
        stdfs::path rel;
        std::string expected;
    } cases[] = {
        {"file.txt", "file"},
        {"sub/inner.txt", "inner"},
        {"./sub/./inner.txt", "inner"},
        {"sub//inner.txt", "inner"},
        {"sub/../file.txt", "file"},
        {"inlink", "inner"},
        {"sub/uplink", "file"},
        {"sublink/inner.txt", "inner"},
        {"sublink/uplink", "file"},
        {"../outside.txt", "error: path leaves its folder"},
        {"sub/../../outside.txt", "error: path leaves its folder"},
        {"..", "error: path leaves its folder"},
        {box / "file.txt", "error: path leaves its folder"},
        {"outlink", "error: path leaves its folder"},
        {"abslink", "error: path leaves its folder"},
        {"deeplink", "error: path leaves its folder"},
        {"missing.txt", "error: No such file or directory"},
        {"file.txt/x", "error: Not a directory"},
        {"loop", "error: Too many levels of symbolic links"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contents(open(c.rel)), c.expected) << c.rel;
}

TEST_P(Beneath, WritesAndCreatesOnlyInside) {
    auto file = open("new.txt", OpenMode::Write);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(write_all(*file, "new"));
    EXPECT_EQ(read_bytes(box / "new.txt"), "new");

    // Write follows a link that stays inside, so the new text lands in file.txt.
    file = open("sub/uplink", OpenMode::Write);  // truncates the file the link names
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(write_all(*file, "rewritten"));
    EXPECT_EQ(read_bytes(box / "file.txt"), "rewritten");

    file = open("dangling", OpenMode::Write);
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_TRUE(stdfs::exists(box / "made.txt"));

    EXPECT_EQ(contents(open("outlink", OpenMode::Write)), "error: path leaves its folder");
    EXPECT_EQ(contents(open("../escape.txt", OpenMode::CreateNew)), "error: path leaves its folder");
    // Being refused is not enough: an open that truncated first and checked afterwards would have
    // emptied this file.
    EXPECT_EQ(read_bytes(scratch / "outside.txt"), "outside");
    EXPECT_FALSE(stdfs::exists(scratch / "escape.txt"));

    EXPECT_EQ(contents(open("file.txt", OpenMode::CreateNew)), "error: File exists");
    // CreateNew does not follow the link; the name "inlink" is taken, so it fails.
    EXPECT_EQ(contents(open("inlink", OpenMode::CreateNew)), "error: File exists");
    file = open("sub/fresh.txt", OpenMode::CreateNew);
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_TRUE(stdfs::exists(box / "sub" / "fresh.txt"));
}

// A trailing slash names a folder for both resolutions.
TEST_P(Beneath, ATrailingSlashNamesAFolder) {
    EXPECT_EQ(contents(open("file.txt/")), "error: Not a directory");
    EXPECT_EQ(contents(open("sub//inner.txt/")), "error: Not a directory");
    // The link is followed first, and the slash then demands a folder where a regular file stands.
    EXPECT_EQ(contents(open("inlink/")), "error: Not a directory");
    EXPECT_TRUE(open("sub/", OpenMode::Folder));
    EXPECT_TRUE(open("sublink/", OpenMode::Folder));
    // Plain Read opens a folder too; it is ReadRegular that turns one away.
    EXPECT_TRUE(open("sub/"));
    EXPECT_FALSE(open("fresh/", OpenMode::CreateNew));
    EXPECT_FALSE(open("fresh/", OpenMode::Write));
    // Neither refused call may leave a file or folder behind.
    EXPECT_FALSE(stdfs::exists(box / "fresh"));
}

// The system calls stop reading a path at a NUL byte: "..\0x" would reach the folder above.
TEST_P(Beneath, APathWithANulByteOpensNothing) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after each NUL; a plain literal would end at the first one and
    // test a different path.
    for (std::string rel : {"..\0.7"s, "sub/..\0x/../outside.txt"s, "file.txt\0"s, "fresh\0x"s, "\0"s}) {
        for (OpenMode mode : {OpenMode::Read, OpenMode::Folder, OpenMode::CreateNew})
            EXPECT_EQ(contents(open(stdfs::path(rel), mode)), "error: not a file path") << rel.size();
    }
    // If "fresh\0x" were cut at the NUL, CreateNew would have made this file.
    EXPECT_FALSE(stdfs::exists(box / "fresh"));
}

// The boundary is the folder passed in, not the box: "../file.txt" and "uplink" both lead to
// box/file.txt, which lies outside "sub" and is refused from there.
TEST_P(Beneath, AnOpenedSubfolderIsItsOwnBoundary) {
    auto sub = open("sublink", OpenMode::Folder);
    ASSERT_TRUE(sub) << sub.error().text;
    EXPECT_EQ(contents(GetParam()(*sub, "inner.txt", OpenMode::Read, Links::FollowInside)), "inner");
    EXPECT_EQ(contents(GetParam()(*sub, "../file.txt", OpenMode::Read, Links::FollowInside)), "error: path leaves its folder");
    EXPECT_EQ(contents(GetParam()(*sub, "uplink", OpenMode::Read, Links::FollowInside)), "error: path leaves its folder");
    EXPECT_EQ(contents(open("file.txt", OpenMode::Folder)), "error: Not a directory");
}

INSTANTIATE_TEST_SUITE_P(Resolution, Beneath, ::testing::Values(&open_beneath, &open_beneath_by_walking),
                         [](const auto& info) { return info.param == &open_beneath ? "kernel" : "walk"; });

// The kernel refuses a ".." it cannot prove safe while any rename runs on the system
// ("Resource temporarily unavailable"); other programs rename files all the time, and a path
// that stays inside must open all the same.
TEST(BeneathUnderRenames, RenamesElsewhereDoNotMakeAnInsidePathFail) {
    ScratchFolder scratch;
    stdfs::create_directories(scratch / "box" / "sub" / "deep");
    write_bytes(scratch / "box" / "file.txt", "file");
    // The renamed file lies outside the box, so the renames never touch the path being opened.
    write_bytes(scratch / "churn-a", "x");
    auto folder = open_folder(scratch / "box");
    ASSERT_TRUE(folder) << folder.error().text;
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const std::string a = (scratch / "churn-a").string(), b = (scratch / "churn-b").string();
        // The file swaps between the two names, a to b and then b to a, so each rename finds its
        // source.
        for (bool there = false; !stop.load(std::memory_order_relaxed); there = !there)
            std::rename(there ? b.c_str() : a.c_str(), there ? a.c_str() : b.c_str());
    });
    int failures = 0;
    std::string first;
    // The loop ends at the first failure, whose text is kept for the message.
    for (int i = 0; i < 20000 && failures == 0; ++i) {
        // The path goes down two folders, up two, into "sub" and up again, which gives the kernel
        // three ".." steps to prove safe while staying inside.
        FileResult<File> file = open_beneath(*folder, "sub/deep/../../sub/../file.txt", OpenMode::Read);
        if (!file) {
            ++failures;
            first = file.error().text;
        }
    }
    // The flag must be set before join, or the thread would rename forever and join would never
    // return.
    stop = true;
    churn.join();
    EXPECT_EQ(failures, 0) << first;
}

TEST(OpenFolder, FailsForMissingAndNonFolders) {
    ScratchFolder scratch;
    write_bytes(scratch / "file", "x");
    EXPECT_EQ(open_folder(scratch / "missing").error().text, "No such file or directory");
    EXPECT_EQ(open_folder(scratch / "file").error().text, "Not a directory");
}

}  // namespace
}  // namespace morv::fs
