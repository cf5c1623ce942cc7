// How a panel describes itself to the flexbox engine: containers and fixed leaves added to the
// chrome's tree on each rebuild, laid out once, then read back node by node. The engine cannot
// fail on the program's own trees, so any failure stops the program naming the step.
#pragma once

#include <optional>
#include <span>

#include "platform/flex/flex.hpp"
#include "view/rect.hpp"

namespace morv::ui {

struct PanelContainer {
    std::optional<float> width;  // absent: automatic
    float gap = 0;
    flex::Padding padding;  // left, right, top, bottom
    std::uint8_t direction = 0;  // 0 row, 1 column
    // Set: items packed from the start (the panels' columns); clear: free space between them
    // (their header rows).
    bool distribution = false;
};

struct PanelAvailable {
    std::optional<float> width, height;  // absent: max-content
};

flex::NodeId panel_container_node(flex::Tree& tree, const PanelContainer& spec, std::span<const flex::NodeId> children);
flex::NodeId panel_leaf_node(flex::Tree& tree, float width, float height);
flex::Size compute_panel_layout(flex::Tree& tree, flex::NodeId root, PanelAvailable available);
// The node's box relative to its parent.
flex::Box panel_node_layout(const flex::Tree& tree, flex::NodeId node);
// The node's box relative to `root`: its position plus those of its ancestors below the root.
Rect panel_node_rect(const flex::Tree& tree, flex::NodeId root, flex::NodeId node,
                     std::span<const flex::NodeId> ancestors);

}  // namespace morv::ui
