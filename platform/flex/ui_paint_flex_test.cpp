// The flexbox subset on panel-shaped trees: stacking, gaps and padding, stretched containers,
// distribution, max-content sizing, rounding and bad input.
#include <gtest/gtest.h>

#include <limits>

#include "platform/flex/flex.hpp"

namespace morv::flex {
namespace {

// Uses EXPECT rather than ASSERT, so a failed result is recorded but the test goes on with id 0;
// the first failure reported is the one to read.
NodeId ok(Result<NodeId> r) {
    EXPECT_TRUE(r.has_value());
    return r.value_or(0);
}

// Position relative to the root: the sum of the node's and its ancestors' positions.
TEST(FlexLayout, SlashMenuShapedTreeStacksRowsUnderAHeader) {
    Tree t;
    const NodeId title = ok(t.leaf(60, 18)), count = ok(t.leaf(20, 18));
    // Padding is listed left, right, top, bottom, not in CSS order: 10 on both sides and 6 above
    // and below, so the header is 6 + 18 + 6 = 30 high.
    const NodeId header = ok(t.container({std::nullopt, 8, {10, 10, 6, 6}, Direction::Row, Justify::SpaceBetween},
                                         std::array{title, count}));
    std::vector<NodeId> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(ok(t.leaf(232, 30)));
    const NodeId list = ok(t.container({std::nullopt, 2, {}, Direction::Column, Justify::Start}, rows));
    const NodeId footer = ok(t.leaf(232, 24));
    const NodeId root = ok(t.container({252.0f, 4, {10, 10, 8, 8}, Direction::Column, Justify::Start},
                                       std::array{header, list, footer}));
    // Neither axis is given, yet the root is 252 wide because its style fixes the width.
    auto size = t.compute(root, {std::nullopt, std::nullopt});
    // Must stop the test here: dereferencing a failed result below would be undefined behaviour.
    ASSERT_TRUE(size);
    // header 30, list 3*30+2*2 = 94, footer 24, gaps 2*4, padding 16.
    EXPECT_EQ(*size, (Size{252, 30 + 94 + 24 + 8 + 16}));
    EXPECT_EQ(*t.layout(header), (Box{10, 8, 232, 30}));  // stretched across the column
    EXPECT_EQ(*t.layout(title), (Box{10, 6, 60, 18}));
    // Measured from the header's left edge: 232 wide, less 10 right padding and the leaf's own 20,
    // gives 202.
    EXPECT_EQ(*t.layout(count), (Box{202, 6, 20, 18}));  // pushed to the right edge
    // y is 8 top padding + 30 header + 4 gap = 42.
    EXPECT_EQ(*t.layout(list), (Box{10, 42, 232, 94}));
    // Relative to the list, not the root: two rows and two gaps above it, 2 * (30 + 2) = 64.
    EXPECT_EQ(*t.layout(rows[2]), (Box{0, 64, 232, 30}));
    EXPECT_EQ(*t.layout(footer), (Box{10, 140, 232, 24}));
}

TEST(FlexLayout, AutomaticWidthsTakeMaxContentOrTheDefiniteSpace) {
    Tree t;
    const NodeId a = ok(t.leaf(30, 10)), b = ok(t.leaf(40, 20));
    const NodeId row = ok(t.container({std::nullopt, 5, {1, 2, 3, 4}, Direction::Row, Justify::Start},
                                      std::array{a, b}));
    // An empty space means max-content on both axes; the height follows the taller leaf, 20, plus
    // padding 3 and 4.
    EXPECT_EQ(*t.compute(row, {}), (Size{1 + 30 + 5 + 40 + 2, 3 + 20 + 4}));
    EXPECT_EQ(*t.layout(b), (Box{36, 3, 40, 20}));
    // The same tree can be laid out again with another space, and layout() then reports the newer
    // boxes.
    EXPECT_EQ(*t.compute(row, {300.0f, std::nullopt}), (Size{300, 27}));
    EXPECT_EQ(*t.layout(b), (Box{36, 3, 40, 20}));  // Start leaves the free space at the end
}

TEST(FlexLayout, ContainersInARowStretchToItsHeight) {
    Tree t;
    const NodeId tall = ok(t.leaf(10, 50));
    const NodeId x = ok(t.leaf(10, 10)), y = ok(t.leaf(10, 10));
    const NodeId col = ok(t.container({std::nullopt, 4, {}, Direction::Column, Justify::SpaceBetween},
                                      std::array{x, y}));
    const NodeId row = ok(t.container({}, std::array{tall, col}));
    EXPECT_EQ(*t.compute(row, {}), (Size{20, 50}));
    EXPECT_EQ(*t.layout(col), (Box{10, 0, 10, 50}));
    // The column's own content needs only 10 + 4 + 10 = 24, which would put y at 14; stretched to
    // 50, the last item ends at the bottom edge, 50 - 10 = 40.
    EXPECT_EQ(*t.layout(y), (Box{0, 40, 10, 10}));  // spread over the stretched height
}

TEST(FlexLayout, RoundingKeepsEdgesOnWholePixels) {
    Tree t;
    const NodeId a = ok(t.leaf(10.4f, 10.5f)), b = ok(t.leaf(10.4f, 10));
    const NodeId row = ok(t.container({std::nullopt, 0.3f, {0.3f, 0, 0, 0}, Direction::Row, Justify::Start},
                                      std::array{a, b}));
    EXPECT_EQ(*t.compute(row, {}), (Size{21, 11}));
    EXPECT_EQ(*t.layout(a), (Box{0, 0, 11, 11}));  // 0.3 → 10.7
    // Widths come from rounded edges, not from rounding 10.4: a spans 0 to 11 and b spans 11 to
    // 21, so equal leaves end up 11 and 10 wide but still touch.
    EXPECT_EQ(*t.layout(b), (Box{11, 0, 10, 10}));  // 11.0 → 21.4
    t.set_rounding(false);
    // Computed again after the switch, so that the boxes read below belong to the unrounded
    // layout. The comparisons are approximate because 0.3 and 10.4 have no exact float form.
    auto exact = *t.compute(row, {});
    EXPECT_FLOAT_EQ(exact.width, 21.4f);
    EXPECT_FLOAT_EQ(t.layout(b)->x, 11.0f);
}

// A panel squeezed below its padding keeps the padding, whether its width is fixed, stretched
// or given by the available space; the rows inside it overflow.
TEST(FlexLayout, NoContainerIsNarrowerThanItsPadding) {
    Tree t;
    const NodeId a = ok(t.leaf(16, 16));
    const NodeId header = ok(t.container({std::nullopt, 6, {11, 11, 9, 9}, Direction::Row, Justify::SpaceBetween},
                                         std::array{a}));
    const NodeId fixed = ok(t.container({4.0f, 0, {3, 3, 0, 0}, Direction::Column, Justify::Start}, {}));
    const NodeId root = ok(t.container({4.0f, 0, {}, Direction::Column, Justify::Start}, std::array{header, fixed}));
    // The root has no padding and keeps its 4, although both children are wider; its height is the
    // header's 9 + 16 + 9 = 34 plus 0 for the empty container.
    EXPECT_EQ(*t.compute(root, {4.0f, std::nullopt}), (Size{4, 34}));
    EXPECT_EQ(*t.layout(header), (Box{0, 0, 22, 34}));
    // No room is left between the paddings, yet the leaf keeps its size and starts at the left
    // padding; SpaceBetween does not shift it by the negative free space.
    EXPECT_EQ(*t.layout(a), (Box{11, 9, 16, 16}));
    EXPECT_EQ(*t.layout(fixed), (Box{0, 34, 6, 0}));
    const NodeId padded = ok(t.container({std::nullopt, 0, {5, 5, 1, 1}, Direction::Row, Justify::Start}, {}));
    EXPECT_EQ(*t.compute(padded, {2.0f, std::nullopt}), (Size{10, 2}));
}

TEST(FlexLayout, BadInputIsClampedOrRefused) {
    Tree t;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NodeId a = ok(t.leaf(-5, nan));
    // Negative width, gap and padding, and a NaN padding, all have to count as 0 for the size
    // below to be exactly zero.
    const NodeId c = ok(t.container({-3.0f, -2, {-1, nan, -1, -1}, Direction::Column, Justify::Start},
                                    std::array{a}));
    EXPECT_EQ(*t.compute(c, {}), (Size{0, 0}));
    EXPECT_FALSE(t.layout(99));
    EXPECT_FALSE(t.compute(99, {}));
    EXPECT_FALSE(t.container({}, std::array<NodeId, 1>{42}));
    EXPECT_FALSE(t.container({}, std::array{a}));  // already placed
    // A fresh leaf, since one already placed would be refused for that reason; this way only the
    // repetition within a single child list can cause the failure.
    const NodeId free = ok(t.leaf(1, 1));
    EXPECT_FALSE(t.container({}, std::array{free, free}));
    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_FALSE(t.layout(a));
}

}  // namespace
}  // namespace morv::flex
