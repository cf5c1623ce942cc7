// Work done ahead of an export: each item made once and handed to its one taker whatever the
// order of takes, helpers stopped by the export's flag, and a pool dropped with items left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/threads/work_ahead.hpp"

namespace morv {
namespace {

// Counts how often each item is made and notes which threads made them. The function from work()
// keeps a pointer to this record, so the record must outlive the pool; the tests declare it first
// for that reason.
struct Record {
    std::vector<std::atomic<int>> made;
    std::mutex mutex;
    std::set<std::thread::id> threads;

    explicit Record(std::size_t count) : made(count) {}

    std::function<int(std::size_t)> work() {
        return [this](std::size_t item) {
            ++made[item];
            {
                // The counters are atomic, but the set is not and needs the lock.
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            // Items take 0, 200 or 400 microseconds in turn, so helpers can finish them in another
            // order than they began.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (item % 3)));
            return int(item) * 10;
        };
    }
};

TEST(WorkAhead, EachItemIsMadeOnceAndGoesToItsTakerInAnyOrder) {
    constexpr std::size_t COUNT = 40;
    for (std::size_t helpers : {0u, 1u, 3u}) {
        SCOPED_TRACE(helpers);
        Record record(COUNT);
        std::atomic<bool> cancel{false};
        WorkAhead<int> ahead("morv-test-ahead", COUNT, helpers, record.work(), cancel);
        EXPECT_EQ(ahead.helpers(), helpers);
        // Helpers claim from the front while the owner takes from item 39 down. The test comes
        // before the decrement, so the unsigned index ends the loop at 0 without wrapping.
        for (std::size_t i = COUNT; i-- > 0;) {
            if (i % 7 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(ahead.take(i), std::optional<int>(int(i) * 10)) << i;
        }
        EXPECT_EQ(ahead.take(3), std::nullopt) << "taken before";
        EXPECT_EQ(ahead.take(COUNT), std::nullopt) << "out of range";
        for (std::size_t i = 0; i < COUNT; ++i)
            EXPECT_EQ(record.made[i].load(), 1) << i;
    }
}

TEST(WorkAhead, TheExportsFlagStopsTheHelpersAndTheOwnerDoesTheRest) {
    constexpr std::size_t COUNT = 12;
    Record record(COUNT);
    // Set before the pool exists, so each helper stops at its first check, before it can claim an
    // item.
    std::atomic<bool> cancel{true};
    WorkAhead<int> ahead("morv-test-ahead", COUNT, 2, record.work(), cancel);
    for (std::size_t i = 0; i < COUNT; ++i)
        EXPECT_EQ(ahead.take(i), std::optional<int>(int(i) * 10)) << i;
    EXPECT_EQ(record.threads, std::set<std::thread::id>{std::this_thread::get_id()}) << "no helper made an item";
}

TEST(WorkAhead, DroppedWithItemsLeftItJoinsItsHelpersAndMakesNoMore) {
    constexpr std::size_t COUNT = 200;
    Record record(COUNT);
    std::atomic<bool> cancel{false};
    {
        // The inner scope ends the pool, and its destructor joins the helpers, before anything is
        // counted.
        WorkAhead<int> ahead("morv-test-ahead", COUNT, 2, record.work(), cancel);
        EXPECT_EQ(ahead.take(0), std::optional<int>(0));
    }
    int made = 0;
    for (const auto& m : record.made)
        made += m.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int later = 0;
    for (const auto& m : record.made) {
        later += m.load();
        // Items nobody reached stay at 0, so the bound is at most one rather than exactly one.
        EXPECT_LE(m.load(), 1);
    }
    EXPECT_EQ(later, made) << "nothing runs after the pool is gone";
    EXPECT_GE(made, 1);
}

}  // namespace
}  // namespace morv
