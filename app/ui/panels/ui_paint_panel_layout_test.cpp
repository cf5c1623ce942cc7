// The panel layer over the flexbox engine: what the panels read back, and that an engine
// failure or a node outside the tree stops the program with the step's name.
#include <gtest/gtest.h>

#include <array>

#include "app/ui/panels/panel_layout.hpp"

namespace morv::ui {
namespace {

TEST(PanelLayout, FindBarShapedRowReadsBackRelativeToTheRoot) {
    flex::Tree tree;
    const auto field = panel_leaf_node(tree, 200, 28);
    const auto toggle = panel_leaf_node(tree, 28, 28);
    const auto inner = panel_container_node(tree, {std::nullopt, 6, {4, 4, 4, 4}, 0, true}, std::array{field, toggle});
    const auto root = panel_container_node(tree, {360.0f, 0, {8, 8, 6, 6}, 1, true}, std::array{inner});
    EXPECT_EQ(compute_panel_layout(tree, root, {800.0f, std::nullopt}), (flex::Size{360, 48}));
    EXPECT_EQ(panel_node_rect(tree, root, toggle, std::array{inner, root}), (Rect{8 + 4 + 206, 6 + 4, 28, 28}));
}

TEST(PanelLayout, HeaderRowsSpreadAndColumnsPack) {
    flex::Tree tree;
    const auto a = panel_leaf_node(tree, 20, 10), b = panel_leaf_node(tree, 20, 10);
    const auto header = panel_container_node(tree, {100.0f, 0, {}, 0, false}, std::array{a, b});
    compute_panel_layout(tree, header, {});
    EXPECT_EQ(panel_node_layout(tree, b).x, 80);
}

TEST(PanelLayout, FailuresStopTheProgramNamingTheStep) {
    flex::Tree tree;
    EXPECT_DEATH(panel_node_layout(tree, 3), "reading a node");
    EXPECT_DEATH(compute_panel_layout(tree, 3, {}), "layout");
    EXPECT_DEATH(panel_container_node(tree, {}, std::array<flex::NodeId, 1>{9}), "container node");
}

}  // namespace
}  // namespace morv::ui
