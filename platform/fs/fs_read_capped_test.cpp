// Reading small settings files with a byte cap, and the seam that fixes temporary names.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/fs/testing/temporary_names.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// "(missing)", "(error) TEXT" or the bytes.
std::string outcome(const Result<std::optional<std::string>>& r) {
    if (!r)
        return "(error) " + r.error().text;
    return r->has_value() ? **r : "(missing)";
}

TEST(ReadFileCapped, GivesBytesUncheckedUpToTheCap) {
    ScratchFolder dir;
    struct Case {
        std::string bytes;
        std::size_t cap;
        std::string expected;
    } cases[] = {
        {"", 0, ""},
        {"a", 0, "(error) file is too large"},
        {"theme = quiet_dark\n", 19, "theme = quiet_dark\n"},
        {"theme = quiet_dark\n", 18, "(error) file is too large"},
        {"\xFF\xFE bad \xC0\xAF utf-8\n", 100, "\xFF\xFE bad \xC0\xAF utf-8\n"},
        {std::string(200000, 'x'), 200000, std::string(200000, 'x')},
        {std::string(200001, 'x'), 200000, "(error) file is too large"},
    };
    for (const Case& c : cases) {
        write_bytes(dir / "f.conf", c.bytes);
        EXPECT_EQ(outcome(read_file_capped(dir / "f.conf", c.cap)), c.expected)
            << c.bytes.size() << " bytes, cap " << c.cap;
    }
}

// A sparse file claims gigabytes without holding them: refused from its size before a byte is
// read, in a child whose address space could not hold what the cap would let it read.
TEST(ReadFileCapped, AFileThatClaimsMoreThanTheCapIsRefusedUnread) {
    ScratchFolder dir;
    const stdfs::path file = dir / "sparse.conf";
    write_bytes(file, "");
    stdfs::resize_file(file, std::uintmax_t{3} << 30);
    ChildResult child = run_in_child([&](const auto& report) {
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return 2;
        try {
            report(outcome(read_file_capped(file, std::size_t{2} << 30)));
        } catch (const std::bad_alloc&) {
            report("(threw) bad_alloc");
        }
        return 0;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "(error) file is too large");
}

TEST(ReadFileCapped, MissingIsNothingAndOtherKindsFail) {
    ScratchFolder dir;
    EXPECT_EQ(outcome(read_file_capped(dir / "missing.conf", 10)), "(missing)");
    stdfs::create_directory(dir / "folder");
    EXPECT_EQ(outcome(read_file_capped(dir / "folder", 10)), "(error) not a regular file");
    EXPECT_EQ(outcome(read_file_capped("/dev/zero", 10)), "(error) not a regular file");
    // A missing folder on the way is missing too; a file on the way is an error.
    EXPECT_EQ(outcome(read_file_capped(dir / "no" / "such.conf", 10)), "(missing)");
    write_bytes(dir / "plain", "x");
    EXPECT_EQ(outcome(read_file_capped(dir / "plain" / "f.conf", 10)), "(error) Not a directory");
}

// In a child, so that a blocking open shows as a timeout instead of hanging the suite.
TEST(ReadFileCapped, FifoIsRefusedWithoutBlocking) {
    ScratchFolder dir;
    stdfs::path fifo = dir / "pipe.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ChildResult child = run_in_child([&](const auto& report) {
        report(outcome(read_file_capped(fifo, 1024)));
        return 0;
    }, 5);
    EXPECT_EQ(child.status, 0) << "the child blocked or failed";
    EXPECT_EQ(child.output, "(error) not a regular file");
}

std::uint64_t fixed_random() { return 0xabc; }

// With the random part fixed, a link planted at the temporary's name is never followed or
// replaced: every attempt meets it, the save fails and the target and the link's target stay.
TEST(TemporaryNames, PlantedLinkAtTheTemporaryNameIsNeverFollowed) {
    ScratchFolder dir;
    write_bytes(dir / "target.conf", "old");
    write_bytes(dir / "victim", "victim");
    stdfs::path planted = dir / temporary_name(0xabc);
    EXPECT_TRUE(planted.filename().string().starts_with(".morv-tmp-"));
    EXPECT_TRUE(planted.filename().string().ends_with("-abc"));
    stdfs::create_symlink(dir / "victim", planted);
    set_temporary_random_for_testing(fixed_random);
    auto r = write_file_atomic(dir / "target.conf", "new");
    set_temporary_random_for_testing(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "File exists");
    EXPECT_EQ(read_bytes(dir / "target.conf"), "old");
    EXPECT_EQ(read_bytes(dir / "victim"), "victim");
    EXPECT_TRUE(stdfs::is_symlink(planted));
    // With the kernel's random numbers again the save goes through.
    ASSERT_TRUE(write_file_atomic(dir / "target.conf", "new"));
    EXPECT_EQ(read_bytes(dir / "target.conf"), "new");
}

}  // namespace
}  // namespace morv::fs
