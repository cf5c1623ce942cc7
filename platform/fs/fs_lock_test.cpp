/*
 * Takes locks on one path through separate calls in one process and checks which combinations are
 * refused, which wait and which succeed. Each lock lives as long as the object returned for it, so
 * the inner blocks and the assignment of an empty FileLock decide when it is released.
 */
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morv::fs {
namespace {

TEST(FileLock, ExclusiveExcludesAndSharedShares) {
    ScratchFolder dir;
    auto path = dir / "cache.lock";
    {
        auto held = lock_file(path, LockMode::Exclusive, LockWait::Try);
        ASSERT_TRUE(held) << held.error().text;
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(lock_file(path, LockMode::Exclusive, LockWait::Try).error().text,
                  "Resource temporarily unavailable");
        // An exclusive holder keeps out shared requests as well.
        EXPECT_FALSE(lock_file(path, LockMode::Shared, LockWait::Try));
    }
    {
        auto a = lock_file(path, LockMode::Shared, LockWait::Try);
        auto b = lock_file(path, LockMode::Shared, LockWait::Try);
        EXPECT_TRUE(a && b);
        EXPECT_FALSE(lock_file(path, LockMode::Exclusive, LockWait::Try));
    }
    // Succeeds only because both shared locks ended with the block above.
    EXPECT_TRUE(lock_file(path, LockMode::Exclusive, LockWait::Try));
}

TEST(FileLock, BlockingLockWaitsForRelease) {
    ScratchFolder dir;
    auto path = dir / "cache.lock";
    auto held = lock_file(path, LockMode::Exclusive, LockWait::Try);
    ASSERT_TRUE(held);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        auto lock = lock_file(path, LockMode::Exclusive, LockWait::Block);
        acquired = lock.has_value();
    });
    // Gives the waiter 50 ms to get through wrongly; a slow thread start cannot make the next
    // check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    *held = FileLock();  // release
    waiter.join();
    EXPECT_TRUE(acquired);
}

TEST(FileLock, LocksAnOpenFileAndReportsOpenErrors) {
    ScratchFolder dir;
    auto folder = open_folder(dir.path());
    ASSERT_TRUE(folder);
    auto file = open_beneath(*folder, "inner.lock", OpenMode::Write);
    ASSERT_TRUE(file);
    // Locks through an already open descriptor, which must conflict with the later lock taken by
    // path on the same file.
    auto lock = lock_file(std::move(*file), LockMode::Exclusive, LockWait::Try);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock_file(dir / "inner.lock", LockMode::Shared, LockWait::Try));
    EXPECT_EQ(lock_file(dir / "missing" / "x.lock", LockMode::Shared, LockWait::Try).error().text,
              "No such file or directory");
}

}  // namespace
}  // namespace morv::fs
