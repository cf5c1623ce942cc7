/*
 * Tests the optional link target that a text run carries. Copies share one string, yet assigning,
 * resetting or moving one slot leaves the others as they were, and comparison goes by the text.
 * The last test copies and drops one shared target on several threads.
 */
#include "core/model/link_slot.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/model/rich_text.hpp"

namespace morv {
namespace {

TEST(LinkSlot, CopiesShareOneTargetThatNoCopyCanChange) {
    LinkSlot a = std::string("https://example.org/a-long-enough-address");
    LinkSlot b = a;
    // Equal addresses show that the copy shares the string; a slot with its own string would have
    // another address.
    EXPECT_EQ((*a).data(), (*b).data());
    LinkSlot c = b;
    // Assignment gives b a new target and doesn't write into the shared string, which a and c
    // still hold.
    b = std::string("https://example.org/other");
    EXPECT_EQ(*a, "https://example.org/a-long-enough-address");
    EXPECT_EQ(*c, *a);
    EXPECT_EQ(*b, "https://example.org/other");
    c.reset();
    EXPECT_FALSE(c);
    EXPECT_EQ(*a, "https://example.org/a-long-enough-address");
    LinkSlot moved = std::move(a);
    EXPECT_FALSE(a.has_value());
    EXPECT_EQ(*moved, "https://example.org/a-long-enough-address");
    const LinkSlot& same = moved;
    moved = same;  // assigning a slot its own target keeps it
    EXPECT_EQ(*moved, "https://example.org/a-long-enough-address");
}

TEST(LinkSlot, ComparesTargetsNotAllocations) {
    LinkSlot a = "x", b = "x", none;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, LinkSlot("y"));
    EXPECT_NE(a, none);
    EXPECT_EQ(none, LinkSlot(std::nullopt));
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(a, std::optional<std::string>("x"));
    // An empty target is still a link, and differs from having none.
    EXPECT_NE(none, std::optional<std::string>(""));
    EXPECT_EQ(LinkSlot(std::optional<std::string>("")), std::optional<std::string>(""));
    EXPECT_EQ(none.optional(), std::nullopt);
    EXPECT_EQ(a.optional(), std::optional<std::string>("x"));
    EXPECT_EQ(none.value_or("d"), "d");
    // Runs whose equal targets were made apart still merge.
    RichText rt = RichText::from_runs({InlineRun{"a", {}, LinkSlot("t"), {}}, InlineRun{"b", {}, LinkSlot("t"), {}}});
    ASSERT_EQ(rt.runs.size(), 1u);
    EXPECT_EQ(rt.runs[0].text, "ab");
}

TEST(LinkSlotDeathTest, TheTargetOfNoLinkIsABrokenInvariant) {
    LinkSlot none;
    // Reading the target of an empty slot ends the process, so callers must test the slot first or
    // use value_or or optional.
    EXPECT_DEATH((void)*none, "a run without a link was asked for its link");
}

// Copies of one document are made and dropped on several threads at once.
TEST(LinkSlot, CopiesMadeAndDroppedOnSeveralThreads) {
    const LinkSlot shared = std::string("https://example.org/shared-by-every-thread");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20'000; ++i) {
                // Each round makes eight copies, drops one early and the rest at the end of the
                // scope, so the threads keep taking and releasing the same target. They capture
                // shared by reference and must be joined before it goes.
                std::vector<LinkSlot> copies(8, shared);
                copies.pop_back();
            }
        });
    for (std::thread& t : threads)
        t.join();
    LinkSlot last = shared;
    EXPECT_EQ(*last, "https://example.org/shared-by-every-thread");
}

}  // namespace
}  // namespace morv
