// Staging folders on real trees: their path form, creating and opening them, opening a staged
// file (never a link, never blocking on a FIFO), and removal that never follows a link inside.
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "app/images.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

using namespace asset_testing;

class StagedImages : public ::testing::Test {
protected:
    ScratchFolder scratch;
    stdfs::path session = scratch / "support" / "session";
    stdfs::path staging = staged_images_dir(session, 42);
    stdfs::path assets = staging / "assets";
};

TEST_F(StagedImages, StagingFoldersAreMadeInOneCallAndOpenedWithoutCreating) {
    EXPECT_EQ(staging, session / "staged-images" / "42");
    EXPECT_EQ(outcome(open_staged_assets_dir(staging, false)), "not_found: No such file or directory");
    EXPECT_FALSE(stdfs::exists(session));
    auto made = open_staged_assets_dir(staging, true);
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_TRUE(stdfs::is_directory(assets));
    EXPECT_TRUE(open_staged_assets_dir(staging, false));
    EXPECT_TRUE(open_staged_assets_dir(staging.string() + "/", false));
    EXPECT_TRUE(open_staged_assets_dir(staging, true));  // existing folders are no error
}

TEST_F(StagedImages, OnlySessionStagedImagesDecimalIdIsAStagingFolder) {
    for (std::string bad : {"staged-images/abc", "pictures/7", "staged-images/-1", "staged-images/+7",
                            "staged-images/18446744073709551616", "staged-images/7a", "staged-images/",
                            "7", "staged-images/ 7"}) {
        EXPECT_EQ(outcome(open_staged_assets_dir(scratch / bad, true)), "invalid_input: Invalid staged image directory")
            << bad;
    }
    EXPECT_TRUE(stdfs::is_empty(scratch.path()));
    // The largest id, and a path with no session folder named (the current folder's).
    EXPECT_TRUE(open_staged_assets_dir(scratch / "staged-images" / "18446744073709551615", true));
}

TEST_F(StagedImages, StagedFilesAreRegularFilesUnderTheCapNeverLinksOrFifos) {
    ASSERT_TRUE(open_staged_assets_dir(staging, true));
    write_bytes(assets / "a.png", "png");
    write_bytes(scratch / "outside.png", "outside");
    stdfs::create_symlink(scratch / "outside.png", assets / "abs-link.png");
    stdfs::create_symlink("a.png", assets / "rel-link.png");
    stdfs::create_directory(assets / "dir.png");
    make_fifo(assets / "fifo.png");
    make_sized(assets / "cap.png", MAX_IMAGE_FILE_BYTES);
    make_sized(assets / "big.png", MAX_IMAGE_FILE_BYTES + 1);
    auto folder = open_staged_assets_dir(staging, false);
    ASSERT_TRUE(folder);
    // The FIFO's open must not wait for a writer; a hang ends the child with SIGALRM.
    fs::ChildResult child = fs::run_in_child([&](const std::function<void(std::string_view)>& report) {
        struct Case {
            std::string name;
            std::string expected;
        } cases[] = {
            {"a.png", "ok"},
            {"cap.png", "ok"},
            {"big.png", "invalid_data: Image exceeds the file size limit"},
            {"abs-link.png", "permission_denied: Staged images must be regular files, not links"},
            {"rel-link.png", "permission_denied: Staged images must be regular files, not links"},
            {"dir.png", "permission_denied: Staged images must be regular files, not links"},
            {"fifo.png", "permission_denied: Staged images must be regular files, not links"},
            {"missing.png", "not_found: No such file or directory"},
            {"../42/assets/a.png", "invalid_input: Invalid image path"},
        };
        int failures = 0;
        for (const Case& c : cases) {
            const std::string got = outcome(open_staged_file(*folder, c.name));
            if (got != c.expected) {
                report(c.name + ": " + got + "\n");
                ++failures;
            }
        }
        return failures;
    });
    EXPECT_EQ(child.status, 0) << child.output;
    auto file = open_staged_file(*folder, "a.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(fs::read_all(*file).value_or(""), "png");
}

TEST_F(StagedImages, DiscardingRemovesTheWholeFolderButNothingALinkInsideNames) {
    ASSERT_TRUE(open_staged_assets_dir(staging, true));
    write_bytes(assets / "a.png", "png");
    stdfs::create_directories(staging / "deep" / "er");
    write_bytes(staging / "deep" / "er" / "x", "x");
    // Links to the user's own folders, inside the staging folder at several levels.
    const stdfs::path home = scratch / "home";
    stdfs::create_directories(home / "Pictures");
    write_bytes(home / "Pictures" / "keep.png", "keep");
    stdfs::create_directory_symlink(home, staging / "home-link");
    stdfs::create_directory_symlink(home / "Pictures", assets / "pictures");
    stdfs::create_symlink(home / "Pictures" / "keep.png", staging / "deep" / "file-link");
    const stdfs::path other = staged_images_dir(session, 43);
    stdfs::create_directories(other / "assets");

    discard_staged_images(staging);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(staging)));
    EXPECT_EQ(read_bytes(home / "Pictures" / "keep.png"), "keep");
    EXPECT_TRUE(stdfs::is_directory(other / "assets"));

    // A staging folder that is itself a link is removed as a link.
    stdfs::create_directory_symlink(home, staging);
    discard_staged_images(staging);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(staging)));
    EXPECT_EQ(read_bytes(home / "Pictures" / "keep.png"), "keep");

    // Paths that are no staging folder touch nothing.
    discard_staged_images(home);
    discard_staged_images(scratch / "support" / "session" / "staged-images" / "x");
    discard_staged_images(staged_images_dir(session, 99));
    EXPECT_TRUE(stdfs::exists(home / "Pictures" / "keep.png"));
}

}  // namespace
}  // namespace morv
