/*
 * Tests a balanced tree that maps between block ids, positions and vertical offsets, from small
 * hand-worked cases up to long random runs. Two helpers carry most of the weight: one writes the
 * tree out as a string so that two trees can be compared, the other walks the nodes, checks the
 * links, priorities, counts and sums, and matches the order against a plain list. The tests edit
 * an index and such a list in step and then compare the two. Heights in the random tests are
 * multiples of a quarter, which keeps the sums exact and lets the checks use plain equality.
 */
#include "view/height_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <unordered_set>

namespace morv {
namespace {

using Id = HeightIndex::Id;
using Pairs = std::vector<std::pair<Id, float>>;
constexpr HeightIndex::Slot none = HeightIndex::NO_SLOT;

// Ids far from any position used in the small tests, so a mix-up of id and position cannot pass
// unnoticed.
constexpr Id a = 101, b = 202, c = 303;

// The tree written out in pre-order with its ids and heights, "-" for a missing child: equal
// strings mean equal shapes, whatever slots the nodes live in.
std::string shape(const HeightIndex& index) {
    std::string out;
    // A lambda cannot name itself, so it receives itself as the first argument and passes itself
    // on.
    const auto walk = [&](auto&& self, HeightIndex::Slot slot) -> void {
        // Missing children have to be written too: without them a node with only a left child
        // would read the same as one with only a right child.
        if (slot == none) {
            out += "- ";
            return;
        }
        const auto& n = index.nodes()[slot];
        out += std::to_string(n.id) + ":" + std::to_string(n.height) + " ";
        self(self, n.left);
        self(self, n.right);
    };
    walk(walk, index.root_slot());
    return out;
}

// Checks every invariant of the tree and that it holds exactly `model`, in order.
void expect_holds(const HeightIndex& index, const Pairs& model) {
    const auto& nodes = index.nodes();
    std::vector<Id> order;
    // Returns void because the ASSERT macros need it. A failed one leaves only the current call of
    // walk, not the whole check.
    const auto walk = [&](auto&& self, HeightIndex::Slot slot, HeightIndex::Slot parent) -> void {
        if (slot == none)
            return;
        // Comes before the slot is used, so a broken link is reported instead of being read out of
        // bounds.
        ASSERT_LT(slot, nodes.size());
        const auto& n = nodes[slot];
        ASSERT_EQ(n.parent, parent) << "parent link of " << n.id;
        // The priority follows from the id alone, which is what makes the tree's shape
        // reproducible.
        ASSERT_EQ(n.priority, HeightIndex::priority_of(n.id));
        const auto count = [&](HeightIndex::Slot s) { return s == none ? 0u : nodes[s].count; };
        const auto sum = [&](HeightIndex::Slot s) { return s == none ? 0.0 : nodes[s].sum; };
        for (HeightIndex::Slot child : {n.left, n.right}) {
            // A parent's priority is at least that of its children; equal ones are allowed.
            if (child != none) {
                ASSERT_GE(n.priority, nodes[child].priority) << "heap order at " << n.id;
            }
        }
        ASSERT_EQ(n.count, count(n.left) + 1 + count(n.right)) << "count of " << n.id;
        // Exact comparison, so the additions must be grouped as written: left plus own height,
        // then right. Floating-point addition is not associative, and another grouping could
        // differ in the last bit.
        ASSERT_EQ(n.sum, (sum(n.left) + n.height) + sum(n.right)) << "sum of " << n.id;
        self(self, n.left, slot);
        // Taking the id between the two subtrees yields the blocks in document order.
        order.push_back(n.id);
        self(self, n.right, slot);
    };
    walk(walk, index.root_slot(), none);
    // Has to hold before the loop, which indexes order by the model's positions.
    ASSERT_EQ(order.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(order[i], model[i].first) << "position " << i;
        ASSERT_EQ(index.index_of(model[i].first), i);
        ASSERT_EQ(index.id_at(i), model[i].first);
    }
    ASSERT_EQ(index.len(), model.size());
}

TEST(HeightIndex, EmptyIndex) {
    HeightIndex empty;
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(empty.total_height(), 0.0);
    EXPECT_EQ(empty.top_at(0), 0.0);
    EXPECT_EQ(empty.top_at(5), 0.0);
    EXPECT_EQ(empty.id_at(0), std::nullopt);
    EXPECT_EQ(empty.index_of(a), std::nullopt);
    EXPECT_EQ(empty.top_of(a), std::nullopt);
    // Setting a height or removing with an unknown id does nothing; it neither fails nor creates a
    // node.
    empty.set_height(a, 5);
    empty.remove(a);
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_TRUE(empty.nodes().empty());
    // block_at returns a plain entry with no way to say "none", so an empty index breaks its
    // precondition and stops the process.
    EXPECT_DEATH(empty.block_at(0), "morv: document always has a block");
    EXPECT_EQ(HeightIndex::from_heights({}).len(), 0u);
}

TEST(HeightIndex, Lookups) {
    const Pairs blocks{{a, 10}, {b, 20}, {c, 30}};
    const HeightIndex index = HeightIndex::from_heights(blocks);
    using E = HeightIndex::Entry;
    // A block covers its top but not its bottom edge: 9.99 is still in the first block, 10 already
    // in the second. Offsets above the document give the first block, those past the end the last.
    EXPECT_EQ(index.block_at(-5), (E{0, a, 0.0}));
    EXPECT_EQ(index.block_at(0), (E{0, a, 0.0}));
    EXPECT_EQ(index.block_at(9.99), (E{0, a, 0.0}));
    EXPECT_EQ(index.block_at(10), (E{1, b, 10.0}));
    EXPECT_EQ(index.block_at(30), (E{2, c, 30.0}));
    EXPECT_EQ(index.block_at(1000), (E{2, c, 30.0}));
    EXPECT_EQ(index.block_at(-std::numeric_limits<double>::infinity()), (E{0, a, 0.0}));
    // Not a number: the root's block.
    const Id root = index.nodes()[index.root_slot()].id;
    EXPECT_EQ(index.block_at(std::numeric_limits<double>::quiet_NaN()).id, root);

    // top_at of the length is the total height, and larger positions give the same, hence k = 7 is
    // compared with the last entry.
    const std::vector<double> tops{0, 10, 30, 60, 60};
    for (std::size_t k : {0u, 1u, 2u, 3u, 7u})
        EXPECT_EQ(index.top_at(k), tops[std::min<std::size_t>(k, 4)]) << k;
    EXPECT_EQ(index.top_of(c), 30.0);
    EXPECT_EQ(index.index_of(c), 2u);
    EXPECT_EQ(index.id_at(3), std::nullopt);
    EXPECT_EQ(index.index_of(999), std::nullopt);
    EXPECT_EQ(index.total_height(), 60.0);
}

TEST(HeightIndex, ZeroHeightBlocks) {
    const HeightIndex index = HeightIndex::from_heights(Pairs{{a, 10}, {b, 0}, {c, 30}});
    // A y at the zero-height block's top lands on the block after it.
    EXPECT_EQ(index.block_at(10).id, c);
    EXPECT_EQ(index.block_at(10).position, 2u);
    EXPECT_EQ(index.top_of(b), 10.0);
    // Only a last block of height zero is ever returned.
    const HeightIndex tail = HeightIndex::from_heights(Pairs{{a, 10}, {b, 0}, {c, 0}});
    // With a total height of 10, an offset of 10 is already at the end, so the last block answers
    // even though it has no height.
    EXPECT_EQ(tail.block_at(10).id, c);
    EXPECT_EQ(tail.block_at(50).id, c);
}

TEST(HeightIndex, InsertShiftsLaterBlocks) {
    HeightIndex index = HeightIndex::from_heights(Pairs{{a, 10}, {b, 20}});
    index.insert(99, c, 30);  // past the end appends
    expect_holds(index, {{a, 10}, {b, 20}, {c, 30}});
    // Inserting at the front moves everything down by 5: c now starts at 5 + 10 + 20 = 35.
    index.insert(0, 404, 5);
    expect_holds(index, {{404, 5}, {a, 10}, {b, 20}, {c, 30}});
    EXPECT_EQ(index.top_of(a), 5.0);
    EXPECT_EQ(index.top_of(c), 35.0);
    EXPECT_EQ(index.total_height(), 65.0);
    HeightIndex grown;
    grown.insert(0, a, 1.5f);
    expect_holds(grown, {{a, 1.5f}});
}

TEST(HeightIndex, RemoveAndSlotReuse) {
    Pairs model;
    for (Id id = 1; id <= 40; ++id)
        model.push_back({id, static_cast<float>(id)});
    HeightIndex index = HeightIndex::from_heights(model);
    const std::size_t arena = index.nodes().size();

    // The root, then a leaf, then an absent id.
    const HeightIndex::Slot root = index.root_slot();
    // The id must be read before the removal, as the slot then no longer belongs to the block.
    const Id root_id = index.nodes()[root].id;
    index.remove(root_id);
    std::erase_if(model, [&](const auto& p) { return p.first == root_id; });
    expect_holds(index, model);
    // Freed slots remain in the arena and can look like leaves, so index_of confirms that the id
    // is still held.
    const auto leaf = std::ranges::find_if(index.nodes(), [&](const HeightIndex::Node& n) {
        return n.left == none && n.right == none && index.index_of(n.id);
    });
    const Id leaf_id = leaf->id;
    const auto leaf_slot = static_cast<HeightIndex::Slot>(leaf - index.nodes().begin());
    index.remove(leaf_id);
    std::erase_if(model, [&](const auto& p) { return p.first == leaf_id; });
    expect_holds(index, model);
    index.remove(12345);
    expect_holds(index, model);

    // Slots come back last in, first out; the arena does not grow.
    index.insert(3, 500, 2);
    EXPECT_EQ(index.nodes()[leaf_slot].id, 500u);
    index.insert(0, 501, 2);
    EXPECT_EQ(index.nodes()[root].id, 501u);
    index.insert(0, 502, 2);
    EXPECT_EQ(index.nodes().size(), arena + 1);
}

TEST(HeightIndex, SetHeight) {
    HeightIndex index = HeightIndex::from_heights(Pairs{{a, 10}, {b, 20}, {c, 30}});
    // The tops after b follow at once: c starts at 10 + 2.5 = 12.5. An unknown id, further down,
    // must leave both shape and heights as they were, and the string covers both.
    index.set_height(b, 2.5f);
    EXPECT_EQ(index.top_of(c), 12.5);
    EXPECT_EQ(index.total_height(), 42.5);
    const std::string before = shape(index);
    index.set_height(999, 7);
    EXPECT_EQ(shape(index), before);
    EXPECT_EQ(index.total_height(), 42.5);
}

TEST(HeightIndex, RepeatedIdsStop) {
    HeightIndex index = HeightIndex::from_heights(Pairs{{a, 10}, {b, 20}});
    // The stop happens in a child process, so the index here is untouched and can be used further
    // on.
    EXPECT_DEATH(index.insert(0, b, 5), "morv: new block in height index");
    EXPECT_DEATH(HeightIndex::from_heights(Pairs{{a, 10}, {b, 20}, {a, 5}}), "morv: new block in height index");
    // An id that was removed may come back.
    index.remove(b);
    index.insert(0, b, 5);
    expect_holds(index, {{b, 5}, {a, 10}});
}

// The order fixes the sequence of nodes and the priorities, taken from the ids, fix who is above
// whom. How the tree was built must therefore not show: in bulk, by appending, in shuffled order,
// or after removals.
TEST(HeightIndex, ShapeDependsOnlyOnIdsAndOrder) {
    std::mt19937_64 rng(42);
    Pairs blocks;
    std::unordered_set<Id> used;
    while (blocks.size() < 2000) {
        const Id id = rng() % 1000000;
        // Random ids may repeat, and a repeated one would stop the process on insert, so only new
        // ids are kept.
        if (used.insert(id).second)
            blocks.push_back({id, static_cast<float>(rng() % 64) / 4});
    }
    const HeightIndex built = HeightIndex::from_heights(blocks);
    expect_holds(built, blocks);

    HeightIndex appended;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        appended.insert(i, blocks[i].first, blocks[i].second);
    EXPECT_EQ(shape(appended), shape(built));

    // Inserted in a shuffled order, each at the position that its final neighbours give it.
    std::vector<std::size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    HeightIndex shuffled;
    std::vector<std::size_t> placed;  // final indices inserted so far, sorted
    for (std::size_t i : order) {
        // The position is the number of blocks already inserted that end up before this one. With
        // 2, 5 and 9 placed, block 7 goes in at position 2.
        const auto at = std::ranges::lower_bound(placed, i);
        shuffled.insert(static_cast<std::size_t>(at - placed.begin()), blocks[i].first, blocks[i].second);
        placed.insert(at, i);
    }
    EXPECT_EQ(shape(shuffled), shape(built));

    // Removing blocks and putting them back restores the shape too.
    for (std::size_t i = 0; i < blocks.size(); i += 3)
        shuffled.remove(blocks[i].first);
    // Works only in ascending order: when block i returns, all blocks before it are back, so i is
    // its position at that moment and in the end.
    for (std::size_t i = 0; i < blocks.size(); i += 3)
        shuffled.insert(i, blocks[i].first, blocks[i].second);
    EXPECT_EQ(shape(shuffled), shape(built));
    expect_holds(shuffled, blocks);
}

// The index against a plain list of (id, height) under 100,000 random edits. Heights are whole
// quarter points, so every sum is exact and the answers can be compared with ==.
TEST(HeightIndex, MatchesAPlainListUnderRandomEdits) {
    std::mt19937_64 rng(20240613);
    Pairs model;
    Id next_id = 1;
    // The multiplier is odd, so different counters give different ids modulo 2^64. Ids drawn for
    // the absent cases are used up as well and cannot turn up later.
    const auto fresh_id = [&] { return (next_id++) * 0x9e3779b97f4a7c15ull; };  // spread over 64 bits
    // About one block in eight has no height; the others reach up to 999.75.
    const auto height = [&] { return rng() % 8 == 0 ? 0.0f : static_cast<float>(rng() % 4000) / 4; };
    for (int i = 0; i < 1000; ++i)
        model.push_back({fresh_id(), height()});
    HeightIndex index = HeightIndex::from_heights(model);
    std::size_t largest = model.size();
    double total = 0;
    for (const auto& [id, h] : model)
        total += h;

    const auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(rng() % bound); };
    for (int op = 0; op < 100000; ++op) {
        const std::size_t roll = pick(100);
        // Roughly 36 % inserts, 32 % removals and 32 % height changes. An empty list forces an
        // insert, so the picks below do not get a bound of 0.
        if (roll < 36 || model.empty()) {
            const std::size_t at = pick(model.size() + 2);  // sometimes past the end
            const Id id = fresh_id();
            const float h = height();
            index.insert(at, id, h);
            total += h;
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(at, model.size())), {id, h});
        } else if (roll < 68) {
            if (pick(20) == 0) {
                index.remove(fresh_id());  // absent
            } else {
                const std::size_t at = pick(model.size());
                index.remove(model[at].first);
                // The height must be taken off the total before the entry is erased.
                total -= model[at].second;
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
        } else {
            const float h = height();
            if (pick(20) == 0) {
                index.set_height(fresh_id(), h);  // absent
            } else {
                const std::size_t at = pick(model.size());
                // Uses the old height, so it has to come before the list is overwritten.
                total += h - model[at].second;
                model[at].second = h;
                index.set_height(model[at].first, h);
            }
        }
        largest = std::max(largest, model.size());

        // One random query of each kind against the list.
        ASSERT_EQ(index.len(), model.size());
        if (model.empty())
            continue;
        // The bound lets k equal the length, where top_at gives the whole height and id_at gives
        // nothing.
        const std::size_t k = pick(model.size() + 1);
        double top = 0;
        for (std::size_t i = 0; i < std::min(k, model.size()); ++i)
            top += model[i].second;
        ASSERT_EQ(index.top_at(k), top) << "op " << op;
        ASSERT_EQ(index.id_at(k), k < model.size() ? std::optional<Id>(model[k].first) : std::nullopt);
        if (k < model.size()) {
            ASSERT_EQ(index.index_of(model[k].first), k);
            ASSERT_EQ(index.top_of(model[k].first), top);
        }
        ASSERT_EQ(index.total_height(), total);
        // Steps of half a point from −10 to a little past the end, so offsets before, after and
        // exactly on block edges all come up.
        const double y = static_cast<double>(pick(static_cast<std::size_t>(total) + 20)) - 10 + 0.5 * static_cast<double>(pick(2));
        // Starts from the last block, which stays the answer when y is at or past the end. The
        // strict comparison in the loop cannot match a block without height, just as block_at
        // skips it.
        std::size_t expected = model.size() - 1;
        double expected_top = total - model.back().second;
        double running = 0;
        for (std::size_t i = 0; i < model.size(); ++i) {
            if (y < running + model[i].second) {
                expected = i;
                expected_top = running;
                break;
            }
            running += model[i].second;
        }
        const HeightIndex::Entry hit = index.block_at(y);
        ASSERT_EQ(hit, (HeightIndex::Entry{expected, model[expected].first, expected_top})) << "op " << op << " y " << y;

        // The full check walks every node and looks up every id, so it runs only now and then.
        if (op % 10000 == 0)
            expect_holds(index, model);
    }
    expect_holds(index, model);
    // The arena may be as large as the longest the list has been, but not larger.
    EXPECT_LE(index.nodes().size(), largest);  // removed slots were reused
}

}  // namespace
}  // namespace morv
