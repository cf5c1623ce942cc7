/*
 * Keeps blocks in document order in a treap, a search tree by position and a heap by priority,
 * where each node also stores the block count and height sum of its subtree. Lookups by position
 * or y walk down from the root, steering by those totals; lookups by id start at the block's slot
 * and climb parent links. Nodes sit in one vector and refer to each other by slot number, and
 * removed slots are reused. An edit must refresh the totals from the changed node up to the root,
 * children first, or later lookups go astray.
 */
#include "view/height_index.hpp"

#include "base/check.hpp"
#include "base/error.hpp"

namespace morv {
namespace {

constexpr std::string_view SLOT_MESSAGE = "height index slot in range";
constexpr std::string_view REPEAT_MESSAGE = "new block in height index";

}  // namespace

// Each step can be undone modulo 2^64, so different ids get different priorities. As the priority
// depends on the id alone, the same blocks in the same order form the same tree whatever edits led
// there.
std::uint64_t HeightIndex::priority_of(Id id) {
    std::uint64_t z = id + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

HeightIndex::Node& HeightIndex::node(Slot slot) {
    check(slot < nodes_.size(), SLOT_MESSAGE);
    return nodes_[slot];
}

const HeightIndex::Node& HeightIndex::node(Slot slot) const {
    check(slot < nodes_.size(), SLOT_MESSAGE);
    return nodes_[slot];
}

std::uint64_t HeightIndex::count_of(Slot slot) const { return slot == NO_SLOT ? 0 : node(slot).count; }

double HeightIndex::sum_of(Slot slot) const { return slot == NO_SLOT ? 0.0 : node(slot).sum; }

// Needs both children's totals to be current. The sum is computed afresh instead of adjusted by a
// difference, so rounding errors don't pile up over repeated edits.
void HeightIndex::update(Slot slot) {
    Node& n = node(slot);
    n.count = count_of(n.left) + 1 + count_of(n.right);
    n.sum = (sum_of(n.left) + n.height) + sum_of(n.right);
}

// Refreshes the parent's own totals but not those of its ancestors; the caller has to carry the
// change further up.
void HeightIndex::attach_left(Slot parent, Slot child) {
    node(parent).left = child;
    if (child != NO_SLOT)
        node(child).parent = parent;
    update(parent);
}

void HeightIndex::attach_right(Slot parent, Slot child) {
    node(parent).right = child;
    if (child != NO_SLOT)
        node(child).parent = parent;
    update(parent);
}

void HeightIndex::update_up(Slot slot) {
    for (; slot != NO_SLOT; slot = node(slot).parent)
        update(slot);
}

// Every block of a comes before every block of b. On equal priorities the later tree's root
// wins, though distinct blocks never tie.
HeightIndex::Slot HeightIndex::merge(Slot a, Slot b) {
    if (a == NO_SLOT)
        return b;
    if (b == NO_SLOT)
        return a;
    if (node(a).priority <= node(b).priority) {
        // The inner merge returns with finished totals, so the update in attach_left is right at
        // once. The returned root keeps its old parent link, which the caller must overwrite.
        attach_left(b, merge(a, node(b).left));
        return b;
    }
    attach_right(a, merge(node(a).right, b));
    return a;
}

// The first k blocks of the tree, and the rest.
std::pair<HeightIndex::Slot, HeightIndex::Slot> HeightIndex::split(Slot tree, std::uint64_t k) {
    if (tree == NO_SLOT)
        return {NO_SLOT, NO_SLOT};
    const std::uint64_t before = count_of(node(tree).left);
    // With 2 blocks on the left, k = 3 keeps this node in the first part and takes 3 - 2 - 1 = 0
    // from the right; k = 2 sends it to the second part. A k past the end leaves the second part
    // empty.
    if (k > before) {
        const auto [first, second] = split(node(tree).right, k - before - 1);
        attach_right(tree, first);
        return {tree, second};
    }
    const auto [first, second] = split(node(tree).left, k);
    attach_left(tree, second);
    return {first, tree};
}

HeightIndex HeightIndex::from_heights(std::span<const std::pair<Id, float>> blocks) {
    HeightIndex index;
    // Slot numbers must stay below NO_SLOT, which marks a missing link.
    check(blocks.size() < NO_SLOT, SLOT_MESSAGE);
    index.nodes_.reserve(blocks.size());
    index.slots_.reserve(blocks.size());
    // The right spine, from the root down through right children, is kept implicitly: node i - 1
    // is its lowest node, and a node leaves it for good when a later node climbs past it.
    for (const auto& [id, height] : blocks) {
        const auto slot = static_cast<Slot>(index.nodes_.size());
        check(index.slots_.emplace(id, slot).second, REPEAT_MESSAGE);
        Node fresh;
        fresh.id = id;
        fresh.priority = priority_of(id);
        fresh.height = fresh.sum = height;
        fresh.count = 1;
        index.nodes_.push_back(fresh);
        if (slot == 0) {
            index.root_ = 0;
            continue;
        }
        // The new node climbs past lower priorities and takes the last one passed as its left
        // child. With priorities 5, 3, 8, the third node passes 3 and 5, adopts 5 with its subtree
        // and becomes the root.
        Slot passed = NO_SLOT;
        Slot above = slot - 1;
        while (above != NO_SLOT && index.node(above).priority < fresh.priority) {
            index.update(above);  // leaves the spine complete
            passed = above;
            above = index.node(above).parent;
        }
        if (passed != NO_SLOT)
            index.attach_left(slot, passed);
        if (above != NO_SLOT) {
            // Linked by hand because the totals of the node above may still change; they are
            // computed when it leaves the spine or at the end.
            index.node(above).right = slot;
            index.node(slot).parent = above;
        } else {
            index.root_ = slot;
        }
    }
    // The last node is the bottom of the remaining right spine, so one climb from it completes the
    // totals still pending.
    if (!index.nodes_.empty())
        index.update_up(static_cast<Slot>(index.nodes_.size() - 1));
    return index;
}

void HeightIndex::insert(std::size_t position, Id id, float height) {
    // A second node for an id would stay in the tree with no slot entry, and heights and
    // positions would silently go wrong from then on.
    check(!slots_.contains(id), REPEAT_MESSAGE);
    Slot slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        check(nodes_.size() < NO_SLOT, SLOT_MESSAGE);
        slot = static_cast<Slot>(nodes_.size());
        nodes_.emplace_back();
    }
    Node& fresh = node(slot);
    // A reused slot still holds the links and totals of its removed block.
    fresh = Node{};
    fresh.id = id;
    fresh.priority = priority_of(id);
    fresh.height = fresh.sum = height;
    fresh.count = 1;
    slots_.emplace(id, slot);

    // A position past the end appends the block.
    const auto [first, rest] = split(root_, position);
    root_ = merge(merge(first, slot), rest);
    // Split can leave a link to a former parent on the new root, and upward walks stop only at
    // NO_SLOT.
    node(root_).parent = NO_SLOT;
}

void HeightIndex::remove(Id id) {
    const auto found = slots_.find(id);
    if (found == slots_.end())
        return;
    const Slot slot = found->second;
    slots_.erase(found);
    const Node gone = node(slot);
    // Both subtrees have lower priorities than the removed node, so their merge fits under its
    // parent without breaking the heap order.
    const Slot merged = merge(gone.left, gone.right);
    if (gone.parent != NO_SLOT) {
        if (node(gone.parent).right == slot)
            attach_right(gone.parent, merged);
        else
            attach_left(gone.parent, merged);
        // The attach has already refreshed the parent, so the climb starts one level higher.
        update_up(node(gone.parent).parent);
    } else {
        root_ = merged;
        if (merged != NO_SLOT)
            node(merged).parent = NO_SLOT;
    }
    free_.push_back(slot);
}

void HeightIndex::set_height(Id id, float height) {
    const auto found = slots_.find(id);
    if (found == slots_.end())
        return;
    node(found->second).height = height;
    // Priorities don't depend on height, so the tree keeps its shape and only the totals on this
    // path change.
    update_up(found->second);
}

std::size_t HeightIndex::len() const { return static_cast<std::size_t>(count_of(root_)); }

double HeightIndex::total_height() const { return sum_of(root_); }

// With heights 10, 20, 30, y = 10 gives the second block with top 10, since a bottom edge belongs
// to the next block. A y above the document gives the first block, and one past the end gives the
// last.
HeightIndex::Entry HeightIndex::block_at(double y) const {
    check(root_ != NO_SLOT, "document always has a block");
    double base = 0;
    std::size_t position = 0;
    Slot at = root_;
    for (;;) {
        const Node& n = node(at);
        const double top = base + sum_of(n.left);
        const auto before = static_cast<std::size_t>(count_of(n.left));
        if (n.left != NO_SLOT && y < top) {
            at = n.left;
            continue;
        }
        const double bottom = top + n.height;
        if (y >= bottom && n.right != NO_SLOT) {
            base = bottom;
            position += before + 1;
            at = n.right;
            continue;
        }
        return {position + before, n.id, top};
    }
}

// A position at or past the end gives the total height.
double HeightIndex::top_at(std::size_t position) const {
    double above = 0;
    std::uint64_t k = position;
    for (Slot at = root_; at != NO_SLOT;) {
        const Node& n = node(at);
        const std::uint64_t before = count_of(n.left);
        if (k < before) {
            at = n.left;
        } else if (k == before) {
            return above + sum_of(n.left);
        } else {
            above += sum_of(n.left) + n.height;
            k -= before + 1;
            at = n.right;
        }
    }
    return above;
}

std::optional<HeightIndex::Id> HeightIndex::id_at(std::size_t position) const {
    std::uint64_t k = position;
    for (Slot at = root_; at != NO_SLOT;) {
        const Node& n = node(at);
        const std::uint64_t before = count_of(n.left);
        if (k < before) {
            at = n.left;
        } else if (k == before) {
            return n.id;
        } else {
            k -= before + 1;
            at = n.right;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> HeightIndex::index_of(Id id) const {
    const auto found = slots_.find(id);
    if (found == slots_.end())
        return std::nullopt;
    Slot at = found->second;
    std::uint64_t position = count_of(node(at).left);
    // Climbing from a right child adds the parent and its left subtree, which come earlier; from a
    // left child it adds nothing. With 1 block on its own left, under a parent with 2 on the left,
    // a right child has index 1 + 2 + 1 = 4.
    for (Slot up = node(at).parent; up != NO_SLOT; at = up, up = node(up).parent)
        if (node(up).right == at)
            position += count_of(node(up).left) + 1;
    return static_cast<std::size_t>(position);
}

std::optional<double> HeightIndex::top_of(Id id) const {
    const auto found = slots_.find(id);
    if (found == slots_.end())
        return std::nullopt;
    Slot at = found->second;
    double top = sum_of(node(at).left);
    // The same climb as in index_of, adding heights. The order of additions differs from top_at,
    // so the two results may differ in the last bits.
    for (Slot up = node(at).parent; up != NO_SLOT; at = up, up = node(up).parent)
        if (node(up).right == at)
            top += sum_of(node(up).left) + node(up).height;
    return top;
}

}  // namespace morv
