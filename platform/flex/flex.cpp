/*
 * Lays out a tree of fixed-size leaves and row or column containers. Children are created before
 * the container that takes them, and a node can have one parent, so the tree is built from the
 * bottom up. Computing first measures widths, then places boxes from the root down, measuring
 * heights on the way, and last derives rounded boxes from the exact ones. Both sets live in the
 * nodes, with positions relative to the parent, and a layout query reads the set that the rounding
 * flag selects. Positions therefore mean something only after a compute that reached the node.
 */
#include "platform/flex/flex.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace morv::flex {
namespace {

float non_negative(float v) { return v > 0 ? v : 0; }  // NaN too

Padding clamped(const Padding& p) {
    return {non_negative(p.left), non_negative(p.right), non_negative(p.top), non_negative(p.bottom)};
}

}  // namespace

// All children are checked before anything is changed, so a failed call leaves the tree as it was.
Result<NodeId> Tree::container(const ContainerStyle& style, std::span<const NodeId> children) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        const NodeId c = children[i];
        if (c >= nodes_.size())
            return fail("child " + std::to_string(c) + " is not in the tree");
        // The search covers a child repeated within this call, which has_parent cannot show yet.
        // With children 3, 5, 3 the third entry is found at position 0 and refused.
        if (nodes_[c].has_parent || std::find(children.begin(), children.begin() + i, c) != children.begin() + i)
            return fail("child " + std::to_string(c) + " already has a parent");
    }
    Node n;
    n.is_leaf = false;
    n.style = style;
    n.style.gap = non_negative(style.gap);
    n.style.padding = clamped(style.padding);
    if (n.style.width)
        n.style.width = non_negative(*n.style.width);
    n.children.assign(children.begin(), children.end());
    for (NodeId c : children)
        nodes_[c].has_parent = true;
    nodes_.push_back(std::move(n));
    // An id is the node's index in nodes_, so nodes must not be removed or reordered.
    return NodeId(nodes_.size() - 1);
}

Result<NodeId> Tree::leaf(float width, float height) {
    Node n;
    n.leaf_width = non_negative(width);
    n.leaf_height = non_negative(height);
    nodes_.push_back(std::move(n));
    return NodeId(nodes_.size() - 1);
}

// The width a node takes when nothing limits it, padding included. A row with padding 10 on each
// side, gap 8 and children of 30, 40 and 50 gives 20 + 120 + 16 = 156; as a column it gives 20 +
// 50 = 70.
float Tree::max_content_width(NodeId id) const {
    const Node& n = nodes_[id];
    if (n.is_leaf)
        return n.leaf_width;
    const Padding& p = n.style.padding;
    // A fixed width includes the padding and is raised to it when smaller.
    if (n.style.width)
        return std::max(*n.style.width, p.left + p.right);
    float inner = 0;
    if (n.style.direction == Direction::Row) {
        for (NodeId c : n.children)
            inner += max_content_width(c);
        // Without the check, size() - 1 would wrap round to a huge unsigned number for an empty
        // row.
        if (!n.children.empty())
            inner += n.style.gap * float(n.children.size() - 1);
    } else {
        for (NodeId c : n.children)
            inner = std::max(inner, max_content_width(c));
    }
    return p.left + p.right + inner;
}

// The width a child takes inside a container of inner width `inner`: rows give each child its
// own width, columns stretch automatic containers across.
static float child_width(bool child_is_auto_container, Direction dir, float inner, float own) {
    if (dir == Direction::Column && child_is_auto_container)
        return inner;
    return own;
}

// A row is as tall as its tallest child, a column as its children and gaps together. Heights 20
// and 30 with gap 5 and padding 4 above and below give 8 + 55 = 63.
float Tree::content_height(NodeId id, float width) const {
    const Node& n = nodes_[id];
    if (n.is_leaf)
        return n.leaf_height;
    const Padding& p = n.style.padding;
    const float inner_w = std::max(width - p.left - p.right, 0.0f);
    float inner = 0;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        const NodeId c = n.children[i];
        const Node& cn = nodes_[c];
        const bool auto_container = !cn.is_leaf && !cn.style.width;
        const float w = child_width(auto_container, n.style.direction, inner_w, max_content_width(c));
        const float h = content_height(c, w);
        if (n.style.direction == Direction::Row)
            inner = std::max(inner, h);
        else
            inner += h + (i > 0 ? n.style.gap : 0);
    }
    return p.top + p.bottom + inner;
}

// Sets this node's size and its children's positions. Its own x and y are left to the caller.
void Tree::place(NodeId id, float width, std::optional<float> height) {
    Node& n = nodes_[id];
    n.box.width = width;
    if (n.is_leaf) {
        n.box.height = n.leaf_height;
        return;
    }
    // A box is never narrower than its padding, however little room it is given.
    width = std::max(width, n.style.padding.left + n.style.padding.right);
    n.box.width = width;
    // Containers below the root are always given a height; only the root falls back to its
    // content.
    n.box.height = height ? *height : content_height(id, width);
    const ContainerStyle style = n.style;
    const std::vector<NodeId> children = n.children;
    const Padding& p = style.padding;
    const float inner_w = std::max(width - p.left - p.right, 0.0f);
    const float inner_h = std::max(n.box.height - p.top - p.bottom, 0.0f);
    const bool row = style.direction == Direction::Row;

    std::vector<Size> sizes;
    sizes.reserve(children.size());
    float used = 0;
    for (NodeId c : children) {
        const Node& cn = nodes_[c];
        const bool auto_container = !cn.is_leaf && !cn.style.width;
        const float w = child_width(auto_container, style.direction, inner_w, max_content_width(c));
        float h = content_height(c, w);
        // Leaves keep their own height and sit at the top of the row.
        if (row && !cn.is_leaf)
            h = inner_h;  // stretched across the row
        sizes.push_back({w, h});
        used += row ? w : h;
    }
    if (!children.empty())
        used += style.gap * float(children.size() - 1);
    const float free = (row ? inner_w : inner_h) - used;
    float between = style.gap;
    // Inner width 200, gap 8 and children of 30, 40 and 50 leave 64 free, so the step becomes 8 +
    // 32 = 40 and the last child ends at 200. A single child would divide by zero, and negative
    // space would pull children together, so both keep the plain gap. A column has height to share
    // only when a row stretched it.
    if (style.justify == Justify::SpaceBetween && children.size() > 1 && free > 0)
        between += free / float(children.size() - 1);

    float cursor = row ? p.left : p.top;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const NodeId c = children[i];
        const bool leaf = nodes_[c].is_leaf;
        place(c, sizes[i].width, leaf ? std::nullopt : std::optional<float>(sizes[i].height));
        Box& b = nodes_[c].box;
        if (row) {
            b.x = cursor;
            b.y = p.top;
            cursor += sizes[i].width + between;
        } else {
            b.x = p.left;
            b.y = cursor;
            cursor += sizes[i].height + between;
        }
    }
}

void Tree::round_subtree(NodeId id, float parent_x, float parent_y, float parent_rx, float parent_ry) {
    Node& n = nodes_[id];
    const float ax = parent_x + n.box.x, ay = parent_y + n.box.y;
    const float rx = std::round(ax), ry = std::round(ay);
    // Edges are rounded, not sizes, so neighbours still meet. Two boxes 10.4 wide have edges at 0,
    // 10.4 and 20.8, which round to 0, 10 and 21: widths 10 and 11.
    n.rounded = {rx - parent_rx, ry - parent_ry, std::round(ax + n.box.width) - rx,
                 std::round(ay + n.box.height) - ry};
    // The exact corner goes down beside the rounded one, so rounding errors do not add up with
    // depth.
    for (NodeId c : std::vector<NodeId>(n.children))
        round_subtree(c, ax, ay, rx, ry);
}

Result<Size> Tree::compute(NodeId root, AvailableSpace available) {
    if (root >= nodes_.size())
        return fail("root " + std::to_string(root) + " is not in the tree");
    const Node& r = nodes_[root];
    float width = max_content_width(root);
    // Only an automatic container fills the available width; a leaf or a fixed-width root ignores
    // it.
    if (!r.is_leaf && !r.style.width && available.width)
        width = non_negative(*available.width);
    place(root, width, std::nullopt);
    // A root placed earlier as another node's child would otherwise keep that offset.
    nodes_[root].box.x = nodes_[root].box.y = 0;
    round_subtree(root, 0, 0, 0, 0);
    const Box& b = rounding_ ? nodes_[root].rounded : nodes_[root].box;
    return Size{b.width, b.height};
}

Result<Box> Tree::layout(NodeId node) const {
    if (node >= nodes_.size())
        return fail("node " + std::to_string(node) + " is not in the tree");
    return rounding_ ? nodes_[node].rounded : nodes_[node].box;
}

}  // namespace morv::flex
