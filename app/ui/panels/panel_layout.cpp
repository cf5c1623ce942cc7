/*
 * Wraps the flexbox engine so that panel code gets plain values instead of results to check. Nodes
 * are added first, children before their container, then the layout is computed from the root, and
 * only then can boxes be read.
 */
#include "app/ui/panels/panel_layout.hpp"

#include <fmt/format.h>

#include "base/check.hpp"

namespace morv::ui {
namespace {

template <class T>
T must(Result<T> r, std::string_view step) {
    // The dereference below relies on fatal not returning.
    if (!r)
        fatal(fmt::format("panel layout: {} failed: {}", step, r.error().text));
    return *r;
}

}  // namespace

flex::NodeId panel_container_node(flex::Tree& tree, const PanelContainer& spec, std::span<const flex::NodeId> children) {
    flex::ContainerStyle style{spec.width, spec.gap, spec.padding,
                               spec.direction == 1 ? flex::Direction::Column : flex::Direction::Row,
                               spec.distribution ? flex::Justify::Start : flex::Justify::SpaceBetween};
    return must(tree.container(style, children), "container node");
}

flex::NodeId panel_leaf_node(flex::Tree& tree, float width, float height) {
    return must(tree.leaf(width, height), "leaf node");
}

flex::Size compute_panel_layout(flex::Tree& tree, flex::NodeId root, PanelAvailable available) {
    return must(tree.compute(root, {available.width, available.height}), "layout");
}

flex::Box panel_node_layout(const flex::Tree& tree, flex::NodeId node) {
    return must(tree.layout(node), "reading a node");
}

Rect panel_node_rect(const flex::Tree& tree, flex::NodeId root, flex::NodeId node,
                     std::span<const flex::NodeId> ancestors) {
    flex::Box b = panel_node_layout(tree, node);
    Rect r{b.x, b.y, b.width, b.height};
    // Each box is relative to its parent, so the offsets add up: a node at x 5 inside a column at
    // x 20 gives 25. The root's own offset is skipped, and a direct child of the root needs no
    // ancestors.
    for (flex::NodeId a : ancestors) {
        if (a == root)
            continue;
        const flex::Box ab = panel_node_layout(tree, a);
        r.x += ab.x;
        r.y += ab.y;
    }
    return r;
}

}  // namespace morv::ui
