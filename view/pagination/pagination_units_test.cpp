// Building break units: rounding to sixteenths, the repairs of bad numbers, the two-line rule,
// table breakpoints, snapping to breakpoints and the content height of a page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "view/pagination/pagination.hpp"

namespace morv::pagination {
namespace {

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// The two ends of the range are what rounding gives for values too large to hold, infinities
// included.
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

// Covers ties, values just below a tie, and input that no integer can hold.
TEST(Round16, RoundsHalfAwayFromZeroAndSaturates) {
    struct Case {
        float pixels;
        std::int64_t sixteenths;
    };
    // Ties go away from zero: 0.03125 × 16 = 0.5 gives 1 and its negative gives −1, while 0.03124
    // × 16 = 0.49984 gives 0. NaN becomes 0, and 1e30 saturates instead of overflowing.
    const Case cases[] = {
        {0, 0},
        {-0.0f, 0},
        {1, 16},
        {0.03125f, 1},    // half a sixteenth
        {-0.03125f, -1},  // away from zero on both sides
        {0.03124f, 0},
        {0.09375f, 2},  // 1.5 sixteenths
        {978.5198f, 15656},
        {NAN_F, 0},
        {INF, MAX},
        {-INF, MIN},
        {1e30f, MAX},
        {-1e30f, MIN},
        {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round16(c.pixels), c.sixteenths) << c.pixels;
}

// What a unit should hold after its repairs. The order is height, lead, tail, header, whereas the
// constructor takes the header first, so take care when filling in the braces by position.
struct Built {
    float height, lead, tail, header;
    std::vector<Breakpoint> breakpoints;
};

// Floats are compared exactly, since repairs either keep a number or replace it by a bound. The
// breakpoints are copied into a vector to compare them with the wanted list as a whole.
void expect_unit(const BreakUnit& unit, const Built& want, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(unit.height(), want.height);
    EXPECT_EQ(unit.lead(), want.lead);
    EXPECT_EQ(unit.tail(), want.tail);
    EXPECT_EQ(unit.header(), want.header);
    EXPECT_EQ(std::vector<Breakpoint>(unit.breakpoints().begin(), unit.breakpoints().end()), want.breakpoints);
}

TEST(BreakUnitNew, RepairsBadNumbers) {
    // Inputs follow the order of the constructor's parameters, with the wanted result last.
    struct Case {
        std::string name;
        UnitKind kind;
        std::vector<Breakpoint> breakpoints;
        float header, height, lead, tail;
        Built want;
    };
    // Repairs build on each other: height first, then the lead within the height, then the tail
    // within what is left, so 30, 10 and 25 give a tail of 20. A height that is not finite becomes
    // 0 and takes lead, tail and breakpoints with it. With content from 10 to 40, that is 160 to
    // 640 sixteenths, 161 and 639 stay and both ends go. 20.01 and 20 share sixteenth 320, and the
    // smaller offset wins; at 30 the offsets are equal, so the first given wins, preferred or not.
    const std::vector<Case> cases = {
        {"sound numbers stay", UnitKind::Table, {{20, true}}, 10, 50, 0, 5, {50, 0, 5, 10, {{20, true}}}},
        {"NaN height", UnitKind::Flow, {{5, true}}, 0, NAN_F, 1, 1, {0, 0, 0, 0, {}}},
        {"infinite height", UnitKind::Atomic, {}, 0, INF, 0, 0, {0, 0, 0, 0, {}}},
        {"negative height", UnitKind::Flow, {}, 0, -40, 3, 3, {0, 0, 0, 0, {}}},
        {"lead past the height", UnitKind::Flow, {}, 0, 30, 45, 5, {30, 30, 0, 0, {}}},
        {"negative lead and tail", UnitKind::Flow, {}, 0, 30, -4, -2, {30, 0, 0, 0, {}}},
        {"non-finite lead and tail", UnitKind::Flow, {}, 0, 30, NAN_F, -INF, {30, 0, 0, 0, {}}},
        {"tail past what the lead leaves", UnitKind::Flow, {}, 0, 30, 10, 25, {30, 10, 20, 0, {}}},
        {"table header clamped", UnitKind::Table, {}, 80, 50, 0, 0, {50, 0, 0, 50, {}}},
        {"negative table header", UnitKind::Table, {}, -3, 50, 0, 0, {50, 0, 0, 0, {}}},
        {"NaN table header", UnitKind::Table, {}, NAN_F, 50, 0, 0, {50, 0, 0, 0, {}}},
        {"only tables have headers", UnitKind::Flow, {}, 12, 50, 0, 0, {50, 0, 0, 0, {}}},
        {"bad breakpoints dropped",
         UnitKind::Flow,
         {{NAN_F, true}, {INF, true}, {-INF, false}, {-5, true}, {25, false}},
         0,
         50,
         0,
         0,
         {50, 0, 0, 0, {{25, false}}}},
        // Strictly inside the content: not at the lead, not at the content end or in the tail.
        {"breakpoints outside the content dropped",
         UnitKind::Flow,
         {{10, true}, {10.0625f, true}, {40, true}, {39.9375f, true}, {45, true}},
         0,
         50,
         10,
         10,
         {50, 10, 10, 0, {{10.0625f, true}, {39.9375f, true}}}},
        {"breakpoints sorted",
         UnitKind::Flow,
         {{30, true}, {10, false}, {20, true}},
         0,
         50,
         0,
         0,
         {50, 0, 0, 0, {{10, false}, {20, true}, {30, true}}}},
        {"one per sixteenth, the first in order",
         UnitKind::Flow,
         {{20.01f, false}, {20, true}, {30, false}, {30, true}},
         0,
         50,
         0,
         0,
         {50, 0, 0, 0, {{20, true}, {30, false}}}},
    };
    for (const Case& c : cases)
        expect_unit(BreakUnit(c.kind, c.breakpoints, c.header, c.height, c.lead, c.tail), c.want, c.name);
}

// With n lines, boundary k is preferred when n < 4 or 1 ≤ k ≤ n − 3.
TEST(BreakUnitFlow, TwoLineRule) {
    // Here k counts from 0, so boundary k follows line k + 1 and leaves n − k − 1 lines below. Two
    // lines on each side means k ≥ 1 and k ≤ n − 3: with five lines, k = 1 and 2.
    struct Case {
        std::size_t lines;
        std::vector<bool> preferred;
    };
    const Case cases[] = {
        {1, {}},
        {2, {true}},
        {3, {true, true}},
        {4, {false, true, false}},
        {5, {false, true, true, false}},
        {6, {false, true, true, true, false}},
    };
    for (const Case& c : cases) {
        // All boundaries lie strictly inside the content and apart from each other, so none is
        // dropped and the flags line up with k. For one line the list stays empty.
        std::vector<float> boundaries;
        for (std::size_t k = 1; k < c.lines; ++k)
            boundaries.push_back(20.0f * static_cast<float>(k));
        const BreakUnit unit = BreakUnit::flow(boundaries, 20.0f * static_cast<float>(c.lines), 0, 0);
        EXPECT_EQ(unit.kind(), UnitKind::Flow);
        std::vector<bool> preferred;
        for (const Breakpoint& b : unit.breakpoints())
            preferred.push_back(b.preferred);
        EXPECT_EQ(preferred, c.preferred) << c.lines << " lines";
    }
}

TEST(BreakUnitFlow, RepairsItsNumbersToo) {
    // Flags are given by place in this list, before bad numbers are dropped and the rest sorted.
    // 20 stands at k = 3 and is therefore not preferred, although it ends up in the middle.
    const float boundaries[] = {NAN_F, 30, 10, 20};
    const BreakUnit unit = BreakUnit::flow(boundaries, 60, -1, INF);
    // Five lines by count: boundaries k = 1 and 2 (30 and 10) are preferred; NaN is dropped.
    expect_unit(unit, {60, 0, 0, 0, {{10, true}, {20, false}, {30, true}}}, "flow");
}

TEST(BreakUnitTable, RowBoundariesPreferredAndWinTies) {
    const float rows[] = {61, 91};
    // 91 is also a row boundary, and only the preferred entry may survive. The list is out of
    // order on purpose, as 75 has to end up between 61 and 91.
    const float inner[] = {31, 91, 75};
    const BreakUnit unit = BreakUnit::table(rows, inner, 120, 4, 31);
    EXPECT_EQ(unit.kind(), UnitKind::Table);
    expect_unit(unit, {120, 0, 4, 31, {{31, false}, {61, true}, {75, false}, {91, true}}}, "table");
}

// Both sides are compared in sixteenths, so 9.96875 already reaches the breakpoint at 10, while
// 9.9 gives 158, short of 160, and snaps to 0. The preferred flag plays no part. Infinity
// saturates and reaches the last breakpoint; NaN and negative targets give 0.
TEST(SnapOffset, LargestBreakpointNotPastTheTarget) {
    const std::vector<Breakpoint> breakpoints = {{10, false}, {20, true}, {35.5f, false}};
    struct Case {
        float y;
        std::int64_t want;
    };
    const Case cases[] = {
        {0, 0},           // above the first breakpoint
        {9.96875f, 160},  // 159.5 sixteenths round up to the breakpoint's
        {9.9f, 0},       {10, 160}, {19.9f, 160}, {20, 320}, {35.5f, 568}, {1000, 568}, {-5, 0}, {NAN_F, 0}, {INF, 568},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snap_offset(breakpoints, c.y), c.want) << c.y;
    // Without breakpoints the answer is the top of the unit.
    EXPECT_EQ(snap_offset({}, 50), 0);
}

// The limit never falls below 16 sixteenths, one pixel, even when the margins exceed the paper or
// are NaN, so a page has room for some content.
TEST(PageSetup, ContentLimit) {
    struct Case {
        std::string name;
        PageSetup setup;
        std::int64_t limit;
    };
    PageSetup letter;
    letter.paper = PaperSize::Letter;
    // Keeps the default A4 paper, whose 1122.5198 px are less than the 1200 px of margins.
    PageSetup tiny;
    tiny.margin_top = 600;
    tiny.margin_bottom = 600;
    PageSetup nan_margin;
    nan_margin.margin_bottom = NAN_F;
    // Reaches the one-pixel minimum by real margins, 1056 − 1055, and not by clamping.
    PageSetup one_px = letter;
    one_px.margin_top = 0;
    one_px.margin_bottom = 1055;
    PageSetup hundred = letter;
    hundred.margin_top = 0;
    hundred.margin_bottom = 956;
    const Case cases[] = {
        {"A4 by default", PageSetup{}, 15656},  // floor(978.5198 × 16)
        {"Letter", letter, 14592},
        {"one pixel", one_px, 16},
        {"a hundred pixels", hundred, 1600},
        {"margins past the paper", tiny, 16},
        {"NaN margin", nan_margin, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(content_limit(c.setup), c.limit) << c.name;
    EXPECT_EQ(paper_dimensions(PaperSize::A4).width, 793.7008f);
    EXPECT_EQ(paper_dimensions(PaperSize::A4).height, 1122.5198f);
    EXPECT_EQ(paper_dimensions(PaperSize::Letter).width, 816.0f);
    EXPECT_EQ(paper_dimensions(PaperSize::Letter).height, 1056.0f);
}

}  // namespace
}  // namespace morv::pagination
