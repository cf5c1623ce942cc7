// The stage readers registry with real threads and folders: a discard while an export holds the
// staging folder waits for the last release, and the removal never runs under the lock.
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace morv {
namespace {

using namespace asset_testing;

class StageReaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(open_staged_assets_dir(staging, true));
        write_bytes(staging / "assets" / "a.png", "png");
    }
    bool present() const { return stdfs::exists(staging / "assets" / "a.png"); }

    ScratchFolder scratch;
    stdfs::path session = scratch / "session";
    stdfs::path staging = staged_images_dir(session, 5);
};

TEST_F(StageReaders, AHeldFolderIsRemovedOnlyWhenTheExportThreadReleasesIt) {
    std::latch held(1), discarded(1);
    std::atomic<bool> present_at_release{false};
    std::thread export_thread([&] {
        StageHold hold = retain_staged_images(staging);
        held.count_down();
        discarded.wait();
        present_at_release = present();
        release_stage_reader(std::move(hold));
    });
    held.wait();
    discard_staged_images(staging);  // the main thread closes the untitled tab
    EXPECT_TRUE(present());
    discarded.count_down();
    export_thread.join();
    EXPECT_TRUE(present_at_release);
    EXPECT_FALSE(stdfs::exists(staging));
    EXPECT_TRUE(stdfs::is_directory(session / "staged-images"));
}

TEST_F(StageReaders, TwoHoldsNeedTwoReleasesAndAHoldAloneRemovesNothing) {
    {
        StageHold first = retain_staged_images(staging);
        StageHold second = retain_staged_images(staging.string() + "/");  // the same folder
        discard_staged_images(staging);
        release_stage_reader(std::move(first));
        EXPECT_TRUE(present());
        EXPECT_FALSE(first.folder());
    }  // the second is dropped here
    EXPECT_FALSE(stdfs::exists(staging));

    ASSERT_TRUE(open_staged_assets_dir(staging, true));
    write_bytes(staging / "assets" / "a.png", "png");
    { StageHold hold = retain_staged_images(staging); }
    EXPECT_TRUE(present());
    // The entry went with the hold: a discard now removes at once.
    discard_staged_images(staging);
    EXPECT_FALSE(stdfs::exists(staging));
}

TEST_F(StageReaders, HoldsMoveAndManyThreadsAgree) {
    StageHold a = retain_staged_images(staging);
    StageHold b = std::move(a);
    EXPECT_FALSE(a.folder());
    ASSERT_TRUE(b.folder());
    a = std::move(b);
    discard_staged_images(staging);
    std::vector<std::thread> threads;
    std::atomic<int> seen{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                StageHold h = retain_staged_images(staging);
                if (stdfs::exists(staging / "assets" / "a.png"))
                    ++seen;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(seen.load(), 8000);
    EXPECT_TRUE(present());
    release_stage_reader(std::move(a));
    EXPECT_FALSE(stdfs::exists(staging));
}

}  // namespace
}  // namespace morv
