// A small flexbox engine: row and column containers with gap, padding and a fixed or automatic
// width, holding fixed-size leaves, laid out against a definite or max-content space. Heights
// are automatic, items neither grow nor shrink, and the cross axis stretches containers.
// Widths include the padding, and no container is narrower than its padding, as in CSS with
// box-sizing: border-box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace morv::flex {

using NodeId = std::uint32_t;

enum class Direction : std::uint8_t { Row, Column };
// Where free main-axis space goes: after the items, or between them.
enum class Justify : std::uint8_t { Start, SpaceBetween };

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct ContainerStyle {
    std::optional<float> width;  // absent: automatic
    float gap = 0;               // between neighbours, both axes
    Padding padding;
    Direction direction = Direction::Row;
    Justify justify = Justify::Start;
};

struct Size {
    float width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A node's box relative to its parent's border box.
struct Box {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// Per axis a definite size, or max-content when absent.
struct AvailableSpace {
    std::optional<float> width, height;
};

class Tree {
public:
    explicit Tree(std::size_t capacity = 16) { nodes_.reserve(capacity); }

    // Empties the tree, keeping its storage.
    void clear() { nodes_.clear(); }
    std::size_t size() const { return nodes_.size(); }

    // Fails for a child not in the tree or already placed under a container.
    Result<NodeId> container(const ContainerStyle& style, std::span<const NodeId> children);
    // Negative and NaN sizes count as 0.
    Result<NodeId> leaf(float width, float height);

    // Lays out the subtree under `root`; returns its size (rounded when the tree rounds).
    Result<Size> compute(NodeId root, AvailableSpace available);
    // The node's box from the last compute; fails for a node not in the tree.
    Result<Box> layout(NodeId node) const;

    // Rounding to whole pixels, on by default: edges are rounded in absolute coordinates so
    // that neighbours never overlap or open gaps.
    void set_rounding(bool on) { rounding_ = on; }
    bool rounding() const { return rounding_; }

private:
    struct Node {
        bool is_leaf = true;
        ContainerStyle style;
        float leaf_width = 0, leaf_height = 0;
        std::vector<NodeId> children;
        bool has_parent = false;
        Box box;      // unrounded, relative to the parent
        Box rounded;  // rounded, relative to the parent
    };

    float max_content_width(NodeId id) const;
    float content_height(NodeId id, float width) const;
    void place(NodeId id, float width, std::optional<float> height);
    void round_subtree(NodeId id, float parent_x, float parent_y, float parent_rx, float parent_ry);

    std::vector<Node> nodes_;
    bool rounding_ = true;
};

}  // namespace morv::flex
