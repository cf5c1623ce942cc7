// The block-height index of a view.
//
// The view's display blocks in display order, each with its height in view points, arranged so
// that the view can go from a vertical offset to the block under it, from a block to its position
// and top, and from a position to its block and top in logarithmic time, and can insert, remove
// and re-measure single blocks without touching the rest. It knows nothing of layout: heights
// are given to it.
//
// It is a treap: a binary tree ordered by display position and heap-ordered by a priority that
// is a fixed mix of the block's id, so the tree's shape depends only on the ids and their order,
// however the index was built or edited. Nodes carry the sums of heights and the counts of blocks
// of their subtrees. They live in one arena and refer to each other by slot; removed slots are
// reused, so the arena never grows beyond the largest block count it has held.
//
// Heights arrive as 32-bit floats and are stored, summed and answered as 64-bit floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morv {

class HeightIndex {
public:
    // A display id: a block's id, or the synthetic id of a projected footnote note.
    using Id = std::uint64_t;
    using Slot = std::uint32_t;
    static constexpr Slot NO_SLOT = UINT32_MAX;

    struct Node {
        Slot left = NO_SLOT;    // blocks before this one within its subtree
        Slot right = NO_SLOT;   // blocks after this one within its subtree
        Slot parent = NO_SLOT;  // NO_SLOT for the root
        Id id = 0;
        std::uint64_t priority = 0;
        double height = 0;
        double sum = 0;            // the heights of this node's subtree
        std::uint64_t count = 0;   // the blocks of this node's subtree
    };

    // The block under an offset, with its position and top.
    struct Entry {
        std::size_t position;
        Id id;
        double top;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The hash of ids in the slot table: x xor (x >> 32) with x = id * 0x9e3779b97f4a7c15.
    struct IdHasher {
        std::size_t operator()(Id id) const {
            const std::uint64_t x = id * 0x9e3779b97f4a7c15ull;
            return static_cast<std::size_t>(x ^ (x >> 32));
        }
    };

    // The heap priority of a block: one SplitMix64 step from its id. A bijection, so distinct
    // blocks never share a priority.
    static std::uint64_t priority_of(Id id);

    // An empty index.
    HeightIndex() = default;

    // An index of the given blocks at positions 0, 1, 2 ... in one linear pass. Each id may
    // occur once; a repeated id stops the program.
    static HeightIndex from_heights(std::span<const std::pair<Id, float>> blocks);

    // Places the block at `position` (at or past the end appends); the blocks from there on move
    // one place later. The id must not be in the index already: a repeat stops the program.
    void insert(std::size_t position, Id id, float height);
    // No effect when the id is absent.
    void remove(Id id);
    // No effect when the id is absent.
    void set_height(Id id, float height);

    std::size_t len() const;
    double total_height() const;

    // The block whose span [top, bottom) holds y; below zero the first block, at or past the
    // total height the last. Stops the program on an empty index, which a view never has.
    Entry block_at(double y) const;
    // The sum of the heights before `position`; the total height at or past the end.
    double top_at(std::size_t position) const;
    // Nothing at or past the end.
    std::optional<Id> id_at(std::size_t position) const;
    // Nothing when absent.
    std::optional<std::size_t> index_of(Id id) const;
    std::optional<double> top_of(Id id) const;

    // The tree itself, for inspection; NO_SLOT when empty.
    Slot root_slot() const { return root_; }
    const std::vector<Node>& nodes() const { return nodes_; }

private:
    Node& node(Slot slot);
    const Node& node(Slot slot) const;
    std::uint64_t count_of(Slot slot) const;
    double sum_of(Slot slot) const;
    void update(Slot slot);
    void attach_left(Slot parent, Slot child);
    void attach_right(Slot parent, Slot child);
    void update_up(Slot slot);
    Slot merge(Slot a, Slot b);
    std::pair<Slot, Slot> split(Slot tree, std::uint64_t k);

    Slot root_ = NO_SLOT;
    std::vector<Node> nodes_;
    std::unordered_map<Id, Slot, IdHasher> slots_;
    std::vector<Slot> free_;
};

}  // namespace morv
