// Icons and glyphs: the path reader's corners (flags, numbers, arcs, unknown commands), the
// shapes' point counts, and drawing whole or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "app/ui/icons/icons.hpp"
#include "view/layout/shaping.hpp"

namespace morv::ui {
namespace {

constexpr Color INK{20, 20, 20, 255};
constexpr Color BG{250, 250, 250, 255};

// An arc of radius 1 about the origin from angle 0 sweeping `sweep` radians.
std::string fmt_arc(double sweep) {
    // The large-arc flag is 0, so the end point describes the requested sweep only below pi.
    // std::to_string rounds to six decimals, so tests near a step boundary need a margin.
    return "M1 0A1 1 0 0 1 " + std::to_string(std::cos(sweep)) + " " + std::to_string(std::sin(sweep));
}

// Built on the first call and shared by every fixture after that, so the fonts are set up once per
// process.
TextLayout& builtin_layout() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

// The overlay, regions and cache must stay declared above the painter: members are initialised in
// declaration order and the painter is built from them. gtest makes a new fixture for each test,
// so nothing drawn or clipped carries over.
struct Fixture : ::testing::Test {
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    Painter p{std::nullopt, std::nullopt, overlay, regions, builtin_layout(), cache, {}, std::nullopt};

    // Doubles as a check on the kind of primitive, since std::get throws when one is not a
    // rectangle.
    std::vector<Prim::Rect> rects() const {
        std::vector<Prim::Rect> out;
        for (auto& prim : overlay.prims())
            out.push_back(std::get<Prim::Rect>(prim.value));
        return out;
    }
};

TEST(IconPath, NumbersSplitAtASecondPointAndASign) {
    struct Case {
        std::string_view data;
        std::vector<float> want;
    };
    for (const Case& c : std::initializer_list<Case>{{"1.5.5", {1.5f, 0.5f}},
                                                     {"2-2", {2, -2}},
                                                     {" ,\t\n3,4", {3, 4}},
                                                     {"+3 -.5", {3, -0.5f}},
                                                     {"1e2 1E-1", {100, 0.1f}},
                                                     {"-0-0", {-0.0f, -0.0f}},
                                                     {"1e", {1}},
                                                     {".", {0}},
                                                     {"-", {0}}}) {
        // The position carries over between reads, so each number has to stop exactly where the
        // next begins: in "1.5.5" the first read ends before the second point and leaves ".5". An
        // incomplete number still yields a value: "1e" reads as 1, and a lone "." or "-" as 0.
        std::size_t at = 0;
        for (float want : c.want)
            EXPECT_FLOAT_EQ(icon_path_number(c.data, at), want) << c.data;
    }
}

TEST(IconPath, SubpathsClosingAndDroppedSinglePoints) {
    auto lines = parse_icon_path("M5 2.5h8l4 4v13H5z M13 2.5v5h4", 1.55f);
    ASSERT_EQ(lines.size(), 2u);
    // The corners are (5,2.5), (13,2.5), (17,6.5), (17,19.5) and (5,19.5); z adds the start again
    // as the sixth point.
    EXPECT_EQ(lines[0].points.size(), 6u);
    EXPECT_EQ(lines[0].points.front(), lines[0].points.back());
    EXPECT_EQ(lines[1].points, (std::vector<IconPoint>{{13, 2.5f}, {13, 7.5f}, {17, 7.5f}}));
    EXPECT_EQ(lines[1].width, 1.55f);
    // Relative commands after z start from the closed subpath's start.
    auto rel = parse_icon_path("m2 2h2v2zl1 1", 2);
    // The first subpath ends at (4,4) before z returns it to (2,2), so the new line must run from
    // (2,2) to (3,3) and not from (4,4).
    ASSERT_EQ(rel.size(), 2u);
    EXPECT_EQ(rel[1].points, (std::vector<IconPoint>{{2, 2}, {3, 3}}));
    EXPECT_EQ(rel[1].width, 2);
}

TEST(IconPath, ImplicitRepeatsAfterAMoveAreLines) {
    auto abs = parse_icon_path("M0 0 1 1 2 2", 1);
    ASSERT_EQ(abs.size(), 1u);
    EXPECT_EQ(abs[0].points, (std::vector<IconPoint>{{0, 0}, {1, 1}, {2, 2}}));
    // The repeated pairs stay relative, each added to the point before it. With m, 1 1 three times
    // gives 1, 2 and 3 on both axes.
    auto rel = parse_icon_path("m1 1 1 1 1 1", 1);
    EXPECT_EQ(rel[0].points, (std::vector<IconPoint>{{1, 1}, {2, 2}, {3, 3}}));
    // A repeated h is again an h: 1 + 2 = 3, then 3 + 3 = 6, before v4 moves y from 1 to 5.
    auto hv = parse_icon_path("M1 1h2 3v4", 1);
    EXPECT_EQ(hv[0].points, (std::vector<IconPoint>{{1, 1}, {3, 1}, {6, 1}, {6, 5}}));
}

TEST(IconPath, UnknownCommandsEndTheData) {
    // Several strings have a valid command after the unknown one, so a reader that skipped ahead
    // and resumed would add points beyond (1,1). The space in the last string keeps e5 from being
    // read as the exponent of the preceding 1.
    for (std::string_view data : {"M0 0L1 1Q2 2 3 3L4 4", "M0 0L1 1S2 2 3 3", "M0 0L1 1T5 5", "M0 0L1 1#L5 5",
                                  "M0 0L1 1 e5 5"}) {
        auto lines = parse_icon_path(data, 1);
        ASSERT_EQ(lines.size(), 1u) << data;
        EXPECT_EQ(lines[0].points, (std::vector<IconPoint>{{0, 0}, {1, 1}})) << data;
    }
    EXPECT_TRUE(parse_icon_path("", 1).empty());
    EXPECT_TRUE(parse_icon_path("M1 1", 1).empty());
}

// Z takes no numbers, so a number after it cannot repeat it: the data ends there (repeating
// it would never move on). Coordinates that overflow make an arc a straight line to its end.
TEST(IconPath, NumbersAfterZEndTheDataAndOverflowedArcsAreLines) {
    auto closed = parse_icon_path("M1 1h2v2z3 3L9 9", 1);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].points, (std::vector<IconPoint>{{1, 1}, {3, 1}, {3, 3}, {1, 1}}));
    // A sign starts a number too, so the data must end at "-1" just as it does at a digit.
    EXPECT_EQ(parse_icon_path("M1 1h2Z-1", 1).size(), 1u);

    // The repeated move is a relative line: 3e38 + 3e38 exceeds the float range and x becomes
    // infinite. The arc then starts and ends at infinite x, leaving its end (inf, 5) as the third
    // and last point.
    auto huge = parse_icon_path("m3e38 0 3e38 0a1 1 0 0 1 5 5", 1);
    ASSERT_EQ(huge.size(), 1u);
    ASSERT_EQ(huge[0].points.size(), 3u);
    EXPECT_TRUE(std::isinf(huge[0].points[2].x));
    EXPECT_EQ(huge[0].points[2].y, 5);
}

TEST(IconPath, CubicsAppendTenPointsEndingExactly) {
    auto lines = parse_icon_path("M0 0C0 10 10 10 10 0", 1);
    // One start point plus the ten the curve appends, which puts t = 0.5 at index 5. There y is 3
    // * 0.125 * 10 for each of the two control points, 7.5 in total.
    ASSERT_EQ(lines[0].points.size(), 11u);
    EXPECT_EQ(lines[0].points.back(), (IconPoint{10, 0}));
    EXPECT_NEAR(lines[0].points[5].y, 7.5f, 1e-4);  // t = 0.5
    // The control points and the end are all offsets from (1,1), where the command began. Adding
    // each pair to the one before it would end at (3,3) instead of (2,1).
    auto rel = parse_icon_path("M1 1c0 1 1 1 1 0", 1);
    EXPECT_EQ(rel[0].points.back(), (IconPoint{2, 1}));
}

TEST(IconPath, ArcFlagsWithoutSeparatorsAndStepCounts) {
    // The sweep flag is the single digit before "-1", so the end point is (3 - 1, 3 + 1) = (2,4).
    auto flags = parse_icon_path("M3 3a1 1 0 0 0-1 1", 1);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].points.back(), (IconPoint{2, 4}));
    // Large-arc 0, sweep 0 from (3,3) to (2,4) with radius 1: centre (2,3), counter-clockwise on
    // screen, so the midpoint bulges toward (2.29, 3.71).
    const IconPoint mid = flags[0].points[flags[0].points.size() / 2];
    EXPECT_LT(std::hypot(mid.x - 2, mid.y - 3) - 1, 1e-4);
    EXPECT_GT(mid.x, 2);

    // Counts segments, one fewer than the points, as the path's move supplies the first point.
    auto steps = [](double sweep) {
        const std::string data = fmt_arc(sweep);
        return parse_icon_path(data, 1)[0].points.size() - 1;
    };
    // These counts fit steps of at most pi/10, rounded up, and never fewer than two: 0.05 would
    // need one step but gets 2, and 1.0 / 0.314 = 3.18 gives 4.
    EXPECT_EQ(steps(0.05), 2u);
    EXPECT_EQ(steps(1.0), 4u);
    // Just under three whole steps; the 0.01 margin keeps the six-decimal rounding of the end
    // point from tipping the count to 4.
    EXPECT_EQ(steps(std::numbers::pi / 10 * 3 - 0.01), 3u);
    // Radii too small are scaled up; a zero radius is a line; an arc to its own start is nothing.
    auto scaled = parse_icon_path("M0 0A1 1 0 0 1 10 0", 1);
    // A chord of 10 needs a radius of at least 5, so the radius grows from 1 to 5 and the centre
    // falls on (5,0).
    for (auto& q : scaled[0].points)
        EXPECT_LT(std::hypot(q.x - 5, q.y) - 5, 1e-3);
    EXPECT_EQ(parse_icon_path("M0 0A0 1 0 0 1 10 0", 1)[0].points.size(), 2u);
    EXPECT_TRUE(parse_icon_path("M4 4A1 1 0 0 1 4 4", 1).empty());
}

TEST(IconShapes, CirclesRoundRectsAndArcPoints) {
    auto circle = icon_polylines(icon_shape::Circle{9, 9, 5.1f});
    ASSERT_EQ(circle.size(), 1u);
    // 28 segments plus a closing point. The ends are compared with a tolerance because sine and
    // cosine of a full turn need not give back exactly the starting values.
    ASSERT_EQ(circle[0].points.size(), 29u);
    EXPECT_NEAR(circle[0].points.front().x, circle[0].points.back().x, 1e-5);
    EXPECT_NEAR(circle[0].points.front().y, circle[0].points.back().y, 1e-5);
    EXPECT_EQ(circle[0].width, ICON_STROKE);

    // The last two arguments are the first and last step, both included: 5 to 4 is empty and 7 to
    // 7 is one point. Step 7 of 28 is a quarter turn, so radius 2 puts that point at y = 2.
    EXPECT_TRUE(arc_points(0, 0, 1, 28, 5, 4).empty());
    EXPECT_EQ(arc_points(0, 0, 1, 28, 7, 7).size(), 1u);
    EXPECT_NEAR(arc_points(0, 0, 2, 28, 7, 7)[0].y, 2, 1e-6);

    auto rr = icon_polylines(icon_shape::RoundRect{2, 3, 4, 10, 5});  // radius limited to 2
    ASSERT_EQ(rr[0].points.size(), 21u);
    EXPECT_EQ(rr[0].points.front(), rr[0].points.back());
    // With the radius held to half the width of 4, the outline must stay within x 2 to 6 and y 3
    // to 13. An unlimited radius of 5 would reach outside.
    for (auto& q : rr[0].points) {
        EXPECT_GE(q.x, 2 - 1e-5);
        EXPECT_LE(q.x, 6 + 1e-5);
        EXPECT_GE(q.y, 3 - 1e-5);
        EXPECT_LE(q.y, 13 + 1e-5);
    }
    EXPECT_NEAR(rr[0].points[0].x, 4, 1e-5);  // top right corner starts at the top edge
    EXPECT_NEAR(rr[0].points[0].y, 3, 1e-5);
}

TEST(IconShapes, EveryIconFlattensToFinitePolylinesOnTheGrid) {
    const auto& table = icon_table();
    ASSERT_EQ(table.size(), ICON_COUNT);
    // The same object must come back on each call, so references into the table remain usable.
    EXPECT_EQ(&table, &icon_table());
    for (std::size_t i = 0; i < ICON_COUNT; ++i) {
        EXPECT_FALSE(table[i].empty()) << i;
        for (auto& line : table[i]) {
            EXPECT_GE(line.points.size(), 2u) << i;
            for (auto& q : line.points) {
                // NaN fails every comparison and infinity fails the upper or lower bound, so this
                // range check also proves the coordinates finite.
                EXPECT_TRUE(q.x >= 0 && q.x <= 20 && q.y >= 0 && q.y <= 20) << i << ": " << q.x << "," << q.y;
            }
        }
    }
    // EXPECT_DEATH runs the call in a child process and matches "icon" against its error output.
    // The literal 47 must stay out of range, so a table of more than 47 entries needs a new number
    // here.
    EXPECT_DEATH(icon_lines(47), "icon");
    EXPECT_DEATH(icon_shapes(200), "icon");
}

using IconDraw = Fixture;

TEST_F(IconDraw, StrokesScaleAndClampAndTheOriginIsWhole) {
    // At size 20 one grid unit is one point, so the expected numbers are the icon's own
    // coordinates; the 0.3 offset has to vanish from them.
    draw_icon(p, Icon::Minus, {0.3f, 0.3f, 20, 20}, INK, 20);
    ASSERT_EQ(overlay.prims().size(), 1u);
    auto line = std::get<Prim::Line>(overlay.prims()[0].value);
    EXPECT_EQ(line.width, 1.55f);
    EXPECT_EQ((std::array{line.x1, line.y1, line.x2, line.y2}), (std::array{4.0f, 10.0f, 16.0f, 10.0f}));
    overlay.clear();
    // Plain scaling would give 1.55 * 11 / 20 = 0.85, so 1.1 shows the lower limit on the stroke
    // width.
    draw_icon(p, Icon::Minus, {0, 0, 11, 11}, INK, 11);
    EXPECT_EQ(std::get<Prim::Line>(overlay.prims()[0].value).width, 1.1f);
    overlay.clear();
    draw_icon(p, Icon::BulletList, {0, 0, 20, 20}, INK, 20);
    // The fourth primitive is a dot, drawn as a line with its own width of 2.5 instead of the
    // usual 1.55.
    auto dot = std::get<Prim::Line>(overlay.prims()[3].value);
    EXPECT_EQ(dot.width, 2.5f);
}

TEST_F(IconDraw, DrawnWholeOrNotAtAllInsideTheClip) {
    // The clip spans x 0 to 100 and y 10 to 110. An icon at 90.5 with height 20 ends at 110.5 and
    // is dropped.
    p.clip = Rect{0, 10, 100, 100};
    draw_icon(p, Icon::Search, {10, 9.5f, 20, 20}, INK, 20);  // reaches 0.5 above the clip
    EXPECT_TRUE(overlay.prims().empty());
    draw_icon(p, Icon::Search, {10, 90.5f, 20, 20}, INK, 20);  // 0.5 below
    EXPECT_TRUE(overlay.prims().empty());
    // The rectangle itself lies inside the clip, so the sideways test must ask for room beyond it.
    // Vertically, touching the edge is enough: the icon drawn below starts exactly at the clip's
    // top, 10.
    draw_icon(p, Icon::Search, {0.5f, 20, 20, 20}, INK, 20);  // stroke would cross the left edge
    EXPECT_TRUE(overlay.prims().empty());
    draw_icon(p, Icon::Search, {10, 10, 20, 20}, INK, 20);
    EXPECT_FALSE(overlay.prims().empty());
    for (auto& prim : overlay.prims())
        EXPECT_TRUE(std::holds_alternative<Prim::Line>(prim.value));
}

TEST_F(IconDraw, InvisibleOrNonFiniteDrawsNothing) {
    // All four calls share one overlay, so the single check after them covers a clear colour, a
    // NaN size, an infinite origin and a glyph with both colours clear.
    draw_icon(p, Icon::Settings, {0, 0, 20, 20}, {1, 2, 3, 0}, 20);
    draw_icon(p, Icon::Settings, {0, 0, 20, 20}, INK, std::numeric_limits<float>::quiet_NaN());
    draw_icon(p, Icon::Settings, {std::numeric_limits<float>::infinity(), 0, 20, 20}, INK, 20);
    draw_glyph(p, 4, {0, 0, 16, 16}, {1, 2, 3, 0}, {1, 2, 3, 0});
    EXPECT_TRUE(overlay.prims().empty());
    EXPECT_DEATH(draw_icon(p, 47, {0, 0, 20, 20}, INK, 20), "icon");
}

using Glyphs = Fixture;

TEST_F(Glyphs, AlignmentGlyphsDifferOnlyInTheShortLines) {
    std::vector<std::vector<Prim::Rect>> drawn;
    for (std::uint8_t g : {1, 2, 3}) {
        overlay.clear();
        draw_glyph(p, g, {0, 0, 16, 16}, INK, BG);
        drawn.push_back(rects());
    }
    ASSERT_EQ(drawn[0].size(), 4u);
    for (std::size_t g = 1; g < 3; ++g)
        for (std::size_t i = 0; i < 4; ++i) {
            auto a = drawn[0][i], b = drawn[g][i];
            EXPECT_EQ((std::array{a.y, a.width, a.height}), (std::array{b.y, b.width, b.height}));
            // Rows 0 and 2 are the long lines and keep their x; rows 1 and 3 are the short ones
            // and move. Here g indexes the drawn list, so 1 means glyph 2, whose short lines start
            // at 5, and 2 means glyph 3, at 7.
            if (i % 2 == 0)
                EXPECT_EQ(a.x, b.x);
            else
                EXPECT_EQ(b.x, g == 1 ? 5 : 7);
        }
}

TEST_F(Glyphs, EveryByteAboveNineDrawsTheMagnifier) {
    draw_glyph(p, 10, {0, 0, 16, 16}, INK, BG);
    const auto magnifier = rects();
    ASSERT_EQ(magnifier.size(), 5u);  // ring (two), three handle squares
    EXPECT_EQ(magnifier[0].radius, 4);
    // The ring is a filled shape with a smaller one in the background colour over it, so the order
    // of the two matters.
    EXPECT_EQ(magnifier[1].color, BG);
    // The counter is an int because a std::uint8_t wraps to 0 after 255 and would never end the
    // loop.
    for (int g = 11; g < 256; ++g) {
        overlay.clear();
        draw_glyph(p, std::uint8_t(g), {0, 0, 16, 16}, INK, BG);
        auto got = rects();
        ASSERT_EQ(got.size(), magnifier.size()) << g;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ((std::array{got[i].x, got[i].y, got[i].width, got[i].height}),
                      (std::array{magnifier[i].x, magnifier[i].y, magnifier[i].width, magnifier[i].height}));
    }
    for (int g = 0; g < 10; ++g) {
        overlay.clear();
        draw_glyph(p, std::uint8_t(g), {0, 0, 16, 16}, INK, BG);
        EXPECT_FALSE(overlay.prims().empty()) << g;
        for (auto& r : rects())
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 16 && r.y + r.height <= 16) << g;
    }
}

TEST_F(Glyphs, SmallRectanglesOverflowSymmetricallyAndTheClipCuts) {
    // The 16-point glyph box is centred on the 8-point rectangle: 10 + (8 - 16) / 2 = 6.
    draw_glyph(p, 6, {10, 10, 8, 8}, INK, BG);  // origin (6, 6)
    auto rule = rects();
    ASSERT_EQ(rule.size(), 1u);
    EXPECT_EQ(rule[0].x, 6 + 2.5f);
    EXPECT_FLOAT_EQ(rule[0].y, 6 + 7.325f);
    overlay.clear();
    p.clip = Rect{10, 10, 8, 8};
    draw_glyph(p, 6, {10, 10, 8, 8}, INK, BG);
    rule = rects();
    ASSERT_EQ(rule.size(), 1u);
    // Unclipped, the rule starts at 8.5. The clip cuts it to x 10 to 18 and keeps the rest,
    // whereas an icon that does not fit is dropped whole.
    EXPECT_EQ((std::array{rule[0].x, rule[0].width}), (std::array{10.0f, 8.0f}));
    overlay.clear();
    draw_glyph(p, 0, {100, 100, 8, 8}, INK, BG);  // outside the clip
    EXPECT_TRUE(overlay.prims().empty());
}

}  // namespace
}  // namespace morv::ui
