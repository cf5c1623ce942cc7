// The stricter ways of opening beneath a folder: a regular-file read that never blocks on a FIFO,
// refusing every symbolic link, reading a link's text, creating a child folder, removing a tree
// without entering a link, and a capped copy.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

using OpenFn = FileResult<File> (*)(const File&, const stdfs::path&, OpenMode, Links);

// Checks the stricter opening modes on a small tree of files, links and a FIFO. The parameterised
// tests run once with the kernel's resolution and once with the component walk, calling both
// through one function pointer type, so the two must give identical answers. The later tests call
// the link, folder and copy functions directly. Opening and reading are folded into one string
// here, so that a test can compare contents and error texts alike.
std::string outcome(const FileResult<File>& file) {
    if (!file)
        return "error: " + file.error().text;
    auto text = read_all(*file);
    return text ? *text : "read error: " + text.error().text;
}

// The parameter is the resolver under test; the tests reach it through open(), which passes the
// fixture's folder along.
class BeneathModes : public ::testing::TestWithParam<OpenFn> {
protected:
    void SetUp() override {
        stdfs::create_directories(box / "sub");
        write_bytes(box / "file.txt", "file");
        write_bytes(box / "sub" / "inner.txt", "inner");
        stdfs::create_symlink("file.txt", box / "link.txt");
        stdfs::create_directory_symlink("sub", box / "sublink");
        // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading would
        // wait forever.
        ASSERT_EQ(::mkfifo((box / "fifo").c_str(), 0600), 0);
        folder = std::move(*open_folder(box));
    }
    FileResult<File> open(const stdfs::path& rel, OpenMode mode, Links links = Links::FollowInside) {
        return GetParam()(folder, rel, mode, links);
    }

    // Must stay the first member: box is initialised from it, and reverse destruction closes
    // folder before the scratch folder goes.
    ScratchFolder scratch;
    stdfs::path box = scratch / "box";
    File folder;
};

TEST_P(BeneathModes, RegularReadsRefuseFifosAndFoldersWithoutBlocking) {
    // The opens run in a child process, which reports each result as "name=outcome;" and so yields
    // one string to compare.
    ChildResult child = run_in_child([&](const std::function<void(std::string_view)>& report) {
        for (const char* rel : {"file.txt", "link.txt", "fifo", "sub", "sublink/inner.txt"})
            report(std::string(rel) + "=" + outcome(open(rel, OpenMode::ReadRegular)) + ";");
        return 0;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output,
              "file.txt=file;link.txt=file;fifo=error: not a regular file;sub=error: not a regular file;"
              "sublink/inner.txt=inner;");
    auto file = open("file.txt", OpenMode::ReadRegular);
    ASSERT_TRUE(file);
    // Opening a FIFO without waiting takes O_NONBLOCK, and that flag must not stay on the
    // descriptor handed to the caller.
    EXPECT_EQ(::fcntl(file->fd(), F_GETFL) & O_NONBLOCK, 0);  // the reads block again
}

TEST_P(BeneathModes, RefusingLinksRefusesThemAnywhereOnThePath) {
    EXPECT_EQ(outcome(open("file.txt", OpenMode::ReadRegular, Links::Refuse)), "file");
    EXPECT_EQ(outcome(open("sub/inner.txt", OpenMode::Read, Links::Refuse)), "inner");
    // One path ends in a link and the other passes through one, so checking the last component
    // alone would not be enough.
    for (const char* rel : {"link.txt", "sublink/inner.txt"}) {
        auto file = open(rel, OpenMode::ReadRegular, Links::Refuse);
        ASSERT_FALSE(file) << rel;
        EXPECT_EQ(file.error(), (FileError{"path holds a symbolic link", FileErrorKind::SymbolicLink})) << rel;
    }
    EXPECT_EQ(open("sublink", OpenMode::Folder, Links::Refuse).error().kind, FileErrorKind::SymbolicLink);
    // Leaving the folder keeps its own error kind even when links are refused.
    EXPECT_EQ(open("../x", OpenMode::Read, Links::Refuse).error().kind, FileErrorKind::LeavesFolder);
    EXPECT_EQ(open("missing", OpenMode::Read).error().kind, FileErrorKind::NotFound);
    EXPECT_EQ(open("file.txt", OpenMode::CreateNew).error().kind, FileErrorKind::AlreadyExists);
    // The link itself already takes the name, so CreateNew fails without regard to its target.
    EXPECT_EQ(open("link.txt", OpenMode::CreateNew).error().kind, FileErrorKind::AlreadyExists);
}

// The parameter's name ends each test's name, so a failure shows which resolution broke.
INSTANTIATE_TEST_SUITE_P(Resolution, BeneathModes, ::testing::Values(&open_beneath, &open_beneath_by_walking),
                         [](const auto& info) { return info.param == &open_beneath ? "kernel" : "walk"; });

TEST(BeneathLinks, LinkTextsAreReadWithoutFollowingTheLastComponent) {
    ScratchFolder scratch;
    stdfs::create_directories(scratch / "box" / "sub");
    write_bytes(scratch / "box" / "sub" / "f", "f");
    stdfs::create_symlink("/etc/passwd", scratch / "box" / "sub" / "abs");
    stdfs::create_symlink("/", scratch / "box" / "root");
    auto folder = open_folder(scratch / "box");
    ASSERT_TRUE(folder);
    // The text comes back as stored, although the absolute target lies outside the folder: reading
    // a link is not following it.
    EXPECT_EQ(read_link_beneath(*folder, "sub/abs").value(), std::optional<std::string>("/etc/passwd"));
    // An existing entry that is no link gives an empty optional, whereas a missing one gives an
    // error.
    EXPECT_EQ(read_link_beneath(*folder, "sub/f").value(), std::nullopt);
    EXPECT_EQ(read_link_beneath(*folder, "sub").value(), std::nullopt);
    EXPECT_EQ(read_link_beneath(*folder, "sub/missing").error().kind, FileErrorKind::NotFound);
    // Here "root" is a middle component, so it is followed, and its target "/" leaves the folder.
    EXPECT_EQ(read_link_beneath(*folder, "root/etc/passwd").error().kind, FileErrorKind::LeavesFolder);
    EXPECT_EQ(read_link_beneath(*folder, "../x").error().kind, FileErrorKind::LeavesFolder);
}

TEST(BeneathFolders, ChildFoldersAreCreatedOnceAndTreesRemovedWithoutEnteringLinks) {
    ScratchFolder scratch;
    stdfs::create_directories(scratch / "box");
    stdfs::create_directories(scratch / "home" / "keep");
    write_bytes(scratch / "home" / "keep" / "k", "k");
    auto folder = open_folder(scratch / "box");
    ASSERT_TRUE(folder);
    ASSERT_TRUE(open_or_create_folder_beneath(*folder, "made"));
    // The second call finds the folder already there and must succeed as well.
    ASSERT_TRUE(open_or_create_folder_beneath(*folder, "made"));
    // Only a single name is accepted, not a path of several components.
    EXPECT_EQ(open_or_create_folder_beneath(*folder, "a/b").error().text, "not a file path");

    const stdfs::path tree = scratch / "box" / "made";
    std::string deep = "d";
    // Starting from "d", fifty more levels make a chain 51 folders deep for the removal to
    // descend.
    for (int i = 0; i < 50; ++i)
        deep += "/d";
    stdfs::create_directories(tree / deep);
    write_bytes(tree / deep / "f", "f");
    // The links sit at the top of the tree, one level down and two levels down, and all point into
    // "home", whose contents must survive.
    stdfs::create_directory_symlink(scratch / "home", tree / "home-link");
    stdfs::create_directory_symlink(scratch / "home" / "keep", tree / "d" / "keep-link");
    stdfs::create_symlink(scratch / "home" / "keep" / "k", tree / "d" / "d" / "file-link");
    ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(remove_tree_beneath(*folder, "made"));
    // symlink_status looks at the name itself, so a leftover link would count as existing too.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tree)));
    EXPECT_EQ(read_bytes(scratch / "home" / "keep" / "k"), "k");
    EXPECT_TRUE(remove_tree_beneath(*folder, "made"));  // already gone

    // Here the name to remove is itself a link: the link goes and the folder behind it stays.
    stdfs::create_directory_symlink(scratch / "home", scratch / "box" / "top-link");
    EXPECT_TRUE(remove_tree_beneath(*folder, "top-link"));
    EXPECT_TRUE(stdfs::exists(scratch / "home" / "keep" / "k"));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(scratch / "box" / "top-link")));
}

TEST(CopyCapped, StopsOneBytePastTheLimit) {
    ScratchFolder scratch;
    write_bytes(scratch / "from", std::string(100, 'x'));
    auto folder = open_folder(scratch.path());
    // The source has 100 bytes. Limit 10 copies 11 and limit 99 copies 100, so a count above the
    // limit tells the caller the file was too big; limits 100 and 1000 copy all 100.
    for (auto [limit, copied] : {std::pair<std::uint64_t, std::uint64_t>{100, 100}, {99, 100}, {10, 11}, {1000, 100}}) {
        auto from = open_beneath(*folder, "from", OpenMode::ReadRegular);
        // Write truncates the previous round's output: without that, the 11-byte round would leave
        // a 100-byte file and fail the size check.
        auto to = open_beneath(*folder, "to", OpenMode::Write);
        ASSERT_TRUE(from && to);
        EXPECT_EQ(copy_capped(*from, *to, limit, 7).value(), copied) << limit;
        EXPECT_EQ(stdfs::file_size(scratch / "to"), copied);
    }
}

}  // namespace
}  // namespace morv::fs
