// Small files read by name beneath a folder, their stamps, the folder's names, and new files
// moved into place without replacing another.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// These errors are compared as whole values, so a test that uses them checks the kind as well as
// the text.
const FileError NOT_REGULAR{"not a regular file", FileErrorKind::InvalidInput};
const FileError TOO_LARGE{"file is too large", FileErrorKind::TooLarge};
const FileError NOT_A_NAME{"not a file path", FileErrorKind::InvalidInput};

// The cap is inclusive: five bytes pass with cap 5 and fail with cap 4, and an empty file passes
// with cap 0.
TEST(ReadRegularBeneath, BytesAndStampOfOneDescriptor) {
    ScratchFolder dir;
    write_bytes(dir / "a.toml", "hello");
    // Sets access and modification time to a known second plus 42 nanoseconds, so a stamp that
    // drops the fraction is noticed.
    timespec times[2] = {{1700000000, 42}, {1700000000, 42}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.toml").c_str(), times, 0), 0);
    auto r = read_regular_beneath(dir.path(), "a.toml", 5);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->bytes, "hello");
    EXPECT_EQ(r->stamp.size, 5u);
    ASSERT_TRUE(r->stamp.modified);
    // The stamp counts nanoseconds since the epoch: 1700000000 s and 42 ns give
    // 1700000000000000042.
    EXPECT_TRUE(*r->stamp.modified == static_cast<__int128>(1700000000) * 1'000'000'000 + 42);
    EXPECT_EQ(read_regular_beneath(dir.path(), "a.toml", 4).error(), TOO_LARGE);
    write_bytes(dir / "empty", "");
    EXPECT_EQ(read_regular_beneath(dir.path(), "empty", 0)->bytes, "");
    auto big = std::string(300000, 'x');
    write_bytes(dir / "big", big);
    EXPECT_EQ(read_regular_beneath(dir.path(), "big", 300000)->bytes, big);
    // The stamp must be equal whether it comes from the read, from a path or from an open folder,
    // since otherwise an unchanged file would look changed.
    EXPECT_EQ(regular_entry_stamp(dir / "a.toml"), (FileResult<EntryStamp>(r->stamp)));
    auto folder = open_folder(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(regular_entry_stamp(*folder, "a.toml"), (FileResult<EntryStamp>(r->stamp)));
    EXPECT_EQ(read_regular_beneath(*folder, "a.toml", 10)->bytes, "hello");
}

// Tries each kind of entry that is not a regular file, through both the read and the stamp. Even a
// link to a readable file is refused.
TEST(ReadRegularBeneath, NeverThroughALinkNorIntoAnythingButAFile) {
    ScratchFolder dir;
    write_bytes(dir / "file", "x");
    stdfs::create_symlink(dir / "file", dir / "link");
    stdfs::create_symlink("nowhere", dir / "dangling");
    stdfs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "socket").native();
    // sun_path is a small fixed array. Requiring a strictly shorter path also leaves a zero byte
    // after the copy, as addr starts out zeroed.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Runs in a child with a time limit, because an open that blocks on the fifo would otherwise
    // hang the whole suite.
    auto child = run_in_child([&](const std::function<void(std::string_view)>& report) {
        for (const char* name : {"link", "dangling", "folder", "fifo", "socket"}) {
            auto r = read_regular_beneath(dir.path(), name, 100);
            auto s = regular_entry_stamp(dir / name);
            report(std::string(name) + ": " + (r ? "read" : r.error().text) + " / " + (s ? "stamp" : s.error().text) + "\n");
        }
        return 0;
    }, 5);
    ::close(sock);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output,
              "link: not a regular file / not a regular file\n"
              "dangling: not a regular file / not a regular file\n"
              "folder: not a regular file / not a regular file\n"
              "fifo: not a regular file / not a regular file\n"
              "socket: not a regular file / not a regular file\n");
    EXPECT_EQ(read_regular_beneath(dir.path(), "link", 100).error(), NOT_REGULAR);
    auto missing = read_regular_beneath(dir.path(), "missing", 100);
    EXPECT_EQ(missing.error(), (FileError{"No such file or directory", FileErrorKind::NotFound}));
    EXPECT_EQ(regular_entry_stamp(dir / "missing").error().kind, FileErrorKind::NotFound);
    // A missing folder gives the same NotFound kind as a missing file, while a file used as the
    // folder gives "Not a directory".
    EXPECT_EQ(read_regular_beneath(dir / "nowhere", "file", 100).error().kind, FileErrorKind::NotFound);
    EXPECT_EQ(read_regular_beneath(dir / "file", "x", 100).error().text, "Not a directory");
}

TEST(ReadRegularBeneath, OneFileNameOnly) {
    ScratchFolder dir;
    stdfs::create_directory(dir / "sub");
    write_bytes(dir / "sub" / "f", "x");
    // The handle is on sub, where f exists, so "../sub/f" would reach a real file from here, as
    // "sub/f" would from dir. The refusal must therefore come from the form of the name.
    auto folder = open_folder(dir / "sub");
    ASSERT_TRUE(folder);
    // The last name holds a zero byte inside three characters; passed on as a C string it would
    // end after "f" and open the existing file.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../sub/f", "sub/f", "/etc/passwd", std::string("f\0x", 3)}) {
        EXPECT_EQ(read_regular_beneath(dir.path(), name, 100).error(), NOT_A_NAME) << name;
        EXPECT_EQ(regular_entry_stamp(*folder, name).error(), NOT_A_NAME) << name;
    }
}

TEST(FolderEntryNames, AllButDotsWithoutMovingTheFolder) {
    ScratchFolder dir;
    for (const char* n : {"b", "a", ".hidden", "c.toml"})
        write_bytes(dir / n, "");
    stdfs::create_directory(dir / "sub");
    auto folder = open_folder(dir.path());
    ASSERT_TRUE(folder);
    // Reading a folder advances the position of its descriptor. The second pass would come back
    // empty if the first had left the handle at the end.
    for (int pass = 0; pass < 2; ++pass) {
        auto names = folder_entry_names(*folder);
        ASSERT_TRUE(names);
        // The file system gives entries in no fixed order, so they are sorted before comparing.
        std::sort(names->begin(), names->end());
        EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a", "b", "c.toml", "sub"}));
    }
}

// Follows one temporary through its life: created, written, flushed, refused at two taken names,
// then moved to a free one.
TEST(NewFiles, TemporaryFlushAndMoveUnlessTaken) {
    ScratchFolder dir;
    auto tmp = create_temporary_file(dir.path());
    ASSERT_TRUE(tmp) << tmp.error().text;
    const std::string name = tmp->path.filename().native();
    EXPECT_EQ(tmp->path.parent_path(), dir.path());
    EXPECT_TRUE(name.starts_with(".tmp"));
    // ".tmp" is four characters, which leaves six for the part that varies.
    EXPECT_EQ(name.size(), 10u);
    struct stat st {};
    ASSERT_EQ(::fstat(tmp->file.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Close-on-exec keeps the descriptor from leaking into programs started later.
    EXPECT_TRUE(::fcntl(tmp->file.fd(), F_GETFD) & FD_CLOEXEC);
    ASSERT_TRUE(write_all(tmp->file, "theme"));
    EXPECT_TRUE(flush_file(tmp->file));
    auto other = create_temporary_file(dir.path());
    ASSERT_TRUE(other);
    EXPECT_NE(other->path, tmp->path);

    write_bytes(dir / "taken", "mine");
    // A refused move returns false and leaves the temporary in place, which is why the same path
    // can be tried again below.
    EXPECT_EQ(move_file_unless_taken(tmp->path, dir / "taken"), Result<bool>(false));
    EXPECT_EQ(read_bytes(dir / "taken"), "mine");
    stdfs::create_symlink(dir / "nowhere", dir / "link");
    // A dangling link also counts as taken, although nothing exists at its target.
    EXPECT_EQ(move_file_unless_taken(tmp->path, dir / "link"), Result<bool>(false));
    EXPECT_TRUE(stdfs::is_symlink(dir / "link"));
    EXPECT_EQ(move_file_unless_taken(tmp->path, dir / "free"), Result<bool>(true));
    EXPECT_EQ(read_bytes(dir / "free"), "theme");
    EXPECT_FALSE(stdfs::exists(tmp->path));
    // A missing source is an error, so the result itself is false here, unlike the successful
    // Result<bool>(false) for a taken name.
    EXPECT_FALSE(move_file_unless_taken(dir / "gone", dir / "x"));
    EXPECT_FALSE(create_temporary_file(dir / "missing"));
}

}  // namespace
}  // namespace morv::fs
