// Chart layout on hand-built charts: the value axis, bars and lines, value and category labels,
// the title and the badge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "view/chart.hpp"
#include "view/layout/chart_routines.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

// Fixture for the chart tests. GoogleTest builds a new one for each test, so every test starts
// with its own TextLayout, while repeated lay() calls inside one test share that layout and
// whatever it keeps between calls.
class ChartLayout : public ::testing::Test {
protected:
    // The function-local static is built on first use and then shared by all tests, so the fonts
    // are set up once and not once per test.
    static text::FontCollection& fonts() {
        static text::FontCollection f = builtin_font_context();
        return f;
    }
    TextLayout layout = TextLayout::from_fonts(fonts());

    // The metrics are set before chart() runs, so a scale from an earlier call never carries over.
    // chart() fills the labels and decorations and returns the height, which is stored here. The
    // result starts out empty on each call, so anything reused between two calls must come from
    // the layout member.
    CachedBlockLayout lay(const Chart& chart, float width = 600, float scale = 1) {
        layout.metrics = LayoutMetrics::for_scale(scale);
        CachedBlockLayout out;
        out.height = layout.chart(chart, out, width);
        return out;
    }
};

// The points are labelled Q1, Q2 and so on in data order, and no title is set; tests that need a
// title or another label overwrite the fields afterwards.
Chart bars(std::vector<double> values, ChartKind kind = ChartKind::Bar) {
    Chart c;
    c.kind = kind;
    for (std::size_t i = 0; i < values.size(); ++i)
        c.data.push_back(Datum{"Q" + std::to_string(i + 1), values[i]});
    return c;
}

std::string text_of(const Label& l) { return std::string(l.layout.text()); }

// The labels of one kind, told apart by their style.
std::vector<const Label*> labels_in(const CachedBlockLayout& out, FontRole role, ColorRole color, float size) {
    // The pointers lead into out.labels, so they are good only while that layout is alive and its
    // label vector is unchanged.
    std::vector<const Label*> found;
    // The packed style carries font, role and colour but is not given a size, so the size is
    // compared separately.
    const std::uint32_t style = pack_style(FontChoice::HelveticaNeue, role, color, false, false);
    for (const Label& l : out.labels)
        if (l.key.style == style && l.key.size == size)
            found.push_back(&l);
    return found;
}
// Axis numbers and value labels share role and size; only the colour, MUTED here and INK below,
// tells them apart.
std::vector<const Label*> axis_labels(const CachedBlockLayout& out) {
    return labels_in(out, FontRole::Code, color_role::MUTED, 10.5f);
}
std::vector<const Label*> value_labels(const CachedBlockLayout& out) {
    return labels_in(out, FontRole::Code, color_role::INK, 10.5f);
}
// Weight is not among the values given to pack_style, so it is checked here as a second filter on
// the muted Interface labels of size 11.
std::vector<const Label*> category_labels(const CachedBlockLayout& out) {
    std::vector<const Label*> found;
    for (const Label* l : labels_in(out, FontRole::Interface, color_role::MUTED, 11))
        if (l->key.weight == 400)
            found.push_back(l);
    return found;
}

// The vector is taken by value, so sorting leaves the caller's order alone. Screen y grows
// downward, so the largest y comes first. Labels at the same height have no defined order among
// themselves.
std::vector<std::string> texts(std::vector<const Label*> labels) {
    // Axis numbers in value order: lowest on screen first.
    std::sort(labels.begin(), labels.end(), [](const Label* a, const Label* b) { return a->y > b->y; });
    std::vector<std::string> out;
    for (const Label* l : labels)
        out.push_back(text_of(*l));
    return out;
}

// Matches keep their order in out.decorations, which the tests rely on when they index the result:
// for BORDER the frame comes first and the grid lines follow.
std::vector<Decoration> with_color(const CachedBlockLayout& out, ColorRole color) {
    std::vector<Decoration> found;
    for (const Decoration& d : out.decorations)
        if (d.color == color)
            found.push_back(d);
    return found;
}

TEST_F(ChartLayout, FrameBadgeAndHeight) {
    for (float s : {1.f, 1.25f}) {
        CachedBlockLayout out = lay(bars({1, 2}), 600, s);
        EXPECT_TRUE(out.is_chart);
        // The frame height is rounded but the space below it is not: scale 1 gives 248 + 14 = 262,
        // scale 1.25 gives 310 + 17.5 = 327.5.
        EXPECT_FLOAT_EQ(out.height, std::round(248 * s) + 14 * s);
        // The checks below index by drawing order, which is frame, surface, badge. The assertion
        // ends the test before a shorter list could be read out of range.
        ASSERT_GE(out.decorations.size(), 3u);
        EXPECT_EQ(out.decorations[0].color, color_role::BORDER);
        EXPECT_FLOAT_EQ(out.decorations[0].h, std::round(248 * s));
        EXPECT_EQ(out.decorations[1].color, color_role::SURFACE);
        const Decoration& badge = out.decorations[2];
        EXPECT_EQ(badge.color, color_role::PAPER);
        // The badge is anchored by its right edge, at 584 for scale 1 and 580 for scale 1.25, so
        // its own width does not matter here.
        EXPECT_FLOAT_EQ(badge.x + badge.w, 600 - 16 * s);
        EXPECT_FLOAT_EQ(badge.y, 13 * s);
    }
    // Narrow columns draw at least 120 wide.
    CachedBlockLayout narrow = lay(bars({1}), 40);
    EXPECT_FLOAT_EQ(narrow.decorations[0].w, 120);
    bool line_badge = false;
    for (const Label& l : lay(bars({1}, ChartKind::Line)).labels)
        line_badge |= text_of(l) == "LINE";
    EXPECT_TRUE(line_badge);
}

TEST_F(ChartLayout, AllValuesFiveGiveAnAxisOfZeroTwoFourSix) {
    CachedBlockLayout out = lay(bars({5, 5, 5}));
    EXPECT_EQ(texts(axis_labels(out)), (std::vector<std::string>{"0", "2", "4", "6"}));
    // The grid lines are evenly spaced; the zero line is the lowest.
    const std::vector<Decoration> grid = with_color(out, color_role::BORDER);
    ASSERT_EQ(grid.size(), 1u + 4);  // frame, four grid lines
    const std::vector<Decoration> zero = with_color(out, color_role::BORDER_STRONG);
    ASSERT_EQ(zero.size(), 1u);
    // Index 0 is the frame, so grid[1] is the first grid line, the one for value 0. The zero line
    // lies at the same height in a stronger colour.
    EXPECT_FLOAT_EQ(zero[0].y, grid[1].y);
    // Three bars reaching 5/6 of the plot up from the zero line.
    const std::vector<Decoration> bar = with_color(out, color_role::ACCENT);
    ASSERT_EQ(bar.size(), 3u);
    for (const Decoration& b : bar) {
        // Bars end half a unit below the zero line's y, not on it; the negative bars further down
        // start from the same offset.
        EXPECT_FLOAT_EQ(b.y + b.h, zero[0].y + 0.5f);
        EXPECT_FLOAT_EQ(b.radius, 3);
    }
    EXPECT_EQ(texts(value_labels(out)), (std::vector<std::string>{"5", "5", "5"}));
}

// With no points there is no minimum or maximum to build an axis from, so it falls back to 0 to 1
// in steps of 0.25. Only what belongs to a point disappears.
TEST_F(ChartLayout, NoDataGivesTheUnitRangeInQuarters) {
    CachedBlockLayout out = lay(Chart{});
    EXPECT_EQ(texts(axis_labels(out)), (std::vector<std::string>{"0", "0.25", "0.5", "0.75", "1"}));
    EXPECT_TRUE(with_color(out, color_role::ACCENT).empty());
    EXPECT_TRUE(category_labels(out).empty());
    EXPECT_TRUE(value_labels(out).empty());
}

// Six points are the last count with value labels; at seven they are all dropped together, while
// the category labels stay.
TEST_F(ChartLayout, ValueLabelsOnlyBelowSevenPoints) {
    EXPECT_EQ(value_labels(lay(bars({1, 2, 3, 4, 5, 6}))).size(), 6u);
    EXPECT_TRUE(value_labels(lay(bars({1, 2, 3, 4, 5, 6, 7}))).empty());
    EXPECT_EQ(category_labels(lay(bars({1, 2, 3, 4, 5, 6, 7}))).size(), 7u);
}

TEST_F(ChartLayout, NegativeValuesGrowDownFromTheZeroLine) {
    CachedBlockLayout out = lay(bars({4, -3}));
    const Decoration zero = with_color(out, color_role::BORDER_STRONG).at(0);
    const std::vector<Decoration> grid = with_color(out, color_role::BORDER);
    // Both start from grid[1], since grid[0] is the frame, whose y would distort the topmost line.
    float top = grid[1].y, bottom = grid[1].y;
    for (std::size_t i = 1; i < grid.size(); ++i)
        top = std::min(top, grid[i].y), bottom = std::max(bottom, grid[i].y);
    EXPECT_GT(zero.y, top);
    EXPECT_LT(zero.y, bottom);
    const std::vector<Decoration> bar = with_color(out, color_role::ACCENT);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_FLOAT_EQ(bar[0].y + bar[0].h, zero.y + 0.5f);  // up from the line
    EXPECT_FLOAT_EQ(bar[1].y, zero.y + 0.5f);             // down from it
    // The negative value's label sits below its bar's end, the positive one's above.
    std::vector<const Label*> values = value_labels(out);
    ASSERT_EQ(values.size(), 2u);
    // Labels are ordered by position and not by data, so each one is recognised by its text.
    for (const Label* l : values) {
        if (text_of(*l) == "-3")
            EXPECT_GT(l->y, bar[1].y + bar[1].h);
        else
            EXPECT_LE(l->y + l->height(), bar[0].y);
    }
}

TEST_F(ChartLayout, ValuesPastTenToTheThreeHundredAreScaled) {
    CachedBlockLayout out = lay(bars({2e300, -1e300, 1.5e308}));
    const std::vector<std::string> axis = texts(axis_labels(out));
    ASSERT_EQ(axis.size(), 5u);
    // At this magnitude the axis ends on the data's own minimum and maximum, unlike the axis for
    // 5, which is widened to 6.
    EXPECT_EQ(axis.front(), format_chart_number(-1e300));
    EXPECT_EQ(axis.back(), format_chart_number(1.5e308));
    // Four equal steps.
    std::vector<float> ys;
    // The frame shares the BORDER colour, so the height of 1 is what singles out the grid lines.
    for (const Decoration& d : with_color(out, color_role::BORDER))
        if (d.h == 1)
            ys.push_back(d.y);
    ASSERT_EQ(ys.size(), 5u);
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 2; i < ys.size(); ++i)
        EXPECT_NEAR(ys[i] - ys[i - 1], ys[1] - ys[0], 1.0);
    // An infinite or NaN term leaves the sum non-finite, even when two infinities of opposite sign
    // meet, so one check covers all four fields.
    for (const Decoration& d : out.decorations)
        EXPECT_TRUE(std::isfinite(d.x + d.y + d.w + d.h)) << d.y;
}

TEST_F(ChartLayout, ValuesThatAreNotFiniteCountAsZero) {
    // NaN and infinity are read as 0, so the points count as 0, 3, 0 and the axis must top out at
    // 3.
    CachedBlockLayout out = lay(bars({std::nan(""), 3, std::numeric_limits<double>::infinity()}));
    for (const Decoration& d : out.decorations)
        EXPECT_TRUE(std::isfinite(d.x + d.y + d.w + d.h));
    EXPECT_EQ(texts(axis_labels(out)).back(), "3");
}

TEST_F(ChartLayout, ALongTitleIsCutShortOfTheBadge) {
    Chart c = bars({1});
    c.title = "Quarterly revenue by region, product line and sales channel for the whole of the year";
    CachedBlockLayout out = lay(c, 400);
    const Decoration& badge = out.decorations[2];
    const Label* title = nullptr;
    // The title is found by its size of 13, because its text may have been cut.
    for (const Label& l : out.labels)
        if (l.key.size == 13)
            title = &l;
    ASSERT_TRUE(title);
    const std::string shown = text_of(*title);
    ASSERT_TRUE(shown.ends_with("…"));
    // The ellipsis takes three bytes in UTF-8, so dropping three bytes leaves the kept part, which
    // must be an unaltered start of the title.
    EXPECT_TRUE(c.title->starts_with(shown.substr(0, shown.size() - 3)));
    EXPECT_LT(title->x + title->width(), badge.x);
    EXPECT_FLOAT_EQ(title->x, 16);
    // m = floor((badge x - 16 - 12) / 7) characters in all.
    const std::size_t m = std::size_t(std::floor((badge.x - 16 - 12) / 7));
    // The title is plain ASCII, so bytes equal characters once the three ellipsis bytes are
    // counted as one character.
    EXPECT_EQ(shown.size() - 3 + 1, m);

    Chart short_title = bars({1});
    short_title.title = "Sales";
    bool whole = false;
    for (const Label& l : lay(short_title, 400).labels)
        whole |= text_of(l) == "Sales";
    EXPECT_TRUE(whole);
}

TEST_F(ChartLayout, CategoryLabelsAreCutToTheirSlotOrEmptied) {
    Chart wide = bars({1, 2});
    wide.data[0].label = "A very long category label that will not fit";
    CachedBlockLayout out = lay(wide, 300);
    std::vector<const Label*> cats = category_labels(out);
    ASSERT_EQ(cats.size(), 2u);
    const std::vector<Decoration> bar = with_color(out, color_role::ACCENT);
    // Both bars are equally placed in their slots, so the distance between their left edges is the
    // width of one slot.
    const float pitch = bar[1].x - bar[0].x;
    for (const Label* l : cats) {
        EXPECT_LE(l->width(), pitch - 6);
        EXPECT_GE(l->x, 0);
        EXPECT_LE(l->x + l->width(), 300);
    }
    EXPECT_TRUE(text_of(*cats[0]).ends_with("…") || text_of(*cats[1]).ends_with("…"));

    // 24 points in the narrowest chart: no room for one character and "…".
    std::vector<double> many(24, 1.0);
    for (const Label* l : category_labels(lay(bars(many), 120)))
        EXPECT_EQ(text_of(*l), "");
}

TEST_F(ChartLayout, ACutCategoryLabelKeepsEveryCharacterThatFits) {
    // The cut is the longest: with one character more (and "…") the label would not fit.
    const std::string texts[] = {"A very long category label that will not fit", "Ünïcödé läbel wïth äccents",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB"
                                 "\xE3\x81\xA7\xE3\x81\x99",
                                 "WWWWWWWWWWWWiiiiiiiiiiii"};
    for (const std::string& text : texts) {
        for (float width : {150.f, 220.f, 300.f, 480.f}) {
            SCOPED_TRACE(text + " at " + std::to_string(width));
            Chart c = bars({1, 2});
            c.data[0].label = text;
            CachedBlockLayout out = lay(c, width);
            const std::vector<const Label*> cats = category_labels(out);
            ASSERT_EQ(cats.size(), 2u);
            const std::vector<Decoration> bar = with_color(out, color_role::ACCENT);
            const float fit = bar[1].x - bar[0].x - 6;
            // The leftmost label belongs to the first point, the one given the long text; the
            // position in the label list is not relied on.
            const std::string shown = text_of(**std::ranges::min_element(cats, {}, &Label::x));
            if (shown == text)
                continue;  // whole
            ASSERT_TRUE(shown.empty() || shown.ends_with("…")) << shown;
            // This counts bytes, not characters. An empty label means that not even one character
            // with the ellipsis fitted, so nothing was kept.
            const std::size_t kept = shown.empty() ? 0 : shown.size() - std::string_view("…").size();
            ASSERT_LT(kept, text.size());
            std::size_t longer = kept + 1;
            // UTF-8 continuation bytes have the form 10xxxxxx, so this steps to the end of the
            // next character. For a two-byte character after kept = 5, longer goes from 6 to 7.
            // Stopping earlier would shape a broken character.
            while (longer < text.size() && (static_cast<unsigned char>(text[longer]) & 0xC0) == 0x80)
                ++longer;
            // If the next character is the last one, the longer candidate would be the whole text
            // without an ellipsis, so there is no longer cut to compare.
            if (longer < text.size()) {
                layout.metrics = LayoutMetrics::for_scale(1);
                // The style has to match that of the category labels (size 11, weight 400, muted,
                // Interface), or the measured width could not be compared with fit.
                const Label next = layout.shape_label(text.substr(0, longer) + "…",
                                                      TextStyle{11, 14, 400, color_role::MUTED,
                                                                FontChoice::HelveticaNeue, FontRole::Interface},
                                                      false, 0);
                EXPECT_GT(next.width(), fit) << "one character more would still fit";
            }
        }
    }
}

// A chart laid out again without its previous layout (another width, a reopened document) takes
// the labels it shaped before: nothing is shaped again, and every label is the one a fresh front
// end shapes.
TEST_F(ChartLayout, AChartLaidOutAgainShapesNoLabelTwice) {
    Chart c = bars({3, -1, 7, 12});
    c.title = "Quarterly revenue by region";
    c.data[2].label = "A very long category label that will not fit";
    // The second width runs on a layout that already holds the labels of the first. New cuts may
    // be shaped there, which is why the count is taken only after the first layout at each width.
    for (const float width : {220.f, 600.f}) {
        SCOPED_TRACE(width);
        const CachedBlockLayout first = lay(c, width);
        const std::uint64_t shaped = layout.shaping_count();
        const CachedBlockLayout again = lay(c, width);
        EXPECT_EQ(layout.shaping_count(), shaped);
        // A separate TextLayout has shaped nothing yet, so it gives the reference result. lay()
        // works on the fixture's layout, so the metrics are set by hand here.
        TextLayout fresh = TextLayout::from_fonts(fonts());
        fresh.metrics = LayoutMetrics::for_scale(1);
        CachedBlockLayout uncached;
        fresh.chart(c, uncached, width);
        ASSERT_EQ(again.labels.size(), uncached.labels.size());
        for (std::size_t i = 0; i < again.labels.size(); ++i) {
            EXPECT_EQ(text_of(again.labels[i]), text_of(uncached.labels[i]));
            // Positions and widths are compared exactly, without a tolerance: a reused label must
            // not shift the layout even slightly.
            EXPECT_EQ(again.labels[i].x, uncached.labels[i].x);
            EXPECT_EQ(again.labels[i].y, uncached.labels[i].y);
            EXPECT_EQ(again.labels[i].width(), uncached.labels[i].width());
            EXPECT_EQ(again.labels[i].key, first.labels[i].key);
        }
    }
}

TEST_F(ChartLayout, LinesJoinNeighboursAndDotEveryPoint) {
    CachedBlockLayout out = lay(bars({1, 3, 2}, ChartKind::Line));
    std::vector<Decoration> segments, dots;
    // Segments and dots share the accent colour, so the shape separates them; both lists keep the
    // drawing order, left to right.
    for (const Decoration& d : with_color(out, color_role::ACCENT))
        (d.shape == DecorationShape::Segment ? segments : dots).push_back(d);
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_EQ(dots.size(), 3u);
    // A box fits either diagonal, so the flag has to say which one is drawn: 1 to 3 rises, 3 to 2
    // falls.
    EXPECT_TRUE(segments[0].rising);
    EXPECT_FALSE(segments[1].rising);
    EXPECT_FLOAT_EQ(segments[0].stroke, 2);
    for (const Decoration& d : dots) {
        EXPECT_FLOAT_EQ(d.w, 8);
        EXPECT_FLOAT_EQ(d.radius, 4);
    }
    // A segment's box runs between the centres of its two dots.
    EXPECT_FLOAT_EQ(segments[0].x, dots[0].x + 4);
    EXPECT_FLOAT_EQ(segments[0].x + segments[0].w, dots[1].x + 4);
    EXPECT_FLOAT_EQ(segments[0].y, dots[1].y + 4);
}

// The order covers all labels together: title, badge, axis, values and categories. Only labels
// with exactly equal y are compared by x, and equal positions are allowed.
TEST_F(ChartLayout, LabelsAreSortedTopToBottomThenLeftToRight) {
    Chart c = bars({3, -1, 4, 1, -5});
    c.title = "T";
    CachedBlockLayout out = lay(c);
    for (std::size_t i = 1; i < out.labels.size(); ++i) {
        const Label& a = out.labels[i - 1];
        const Label& b = out.labels[i];
        EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x <= b.x)) << i;
    }
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

TEST(ViewSpecialChartRoutines, TickTextsAndPointPositions) {
    // The last two arguments are the first and last tick index: 0 to 3 with a step of 2 gives 0,
    // 2, 4, 6. In the next call the first index, 2, is past the last, 1, so no text results.
    EXPECT_EQ(chart_tick_texts(0, 2, 1, 0, 3), (std::vector<std::string>{"0", "2", "4", "6"}));
    EXPECT_TRUE(chart_tick_texts(0, 1, 1, 2, 1).empty()) << "an empty axis";
    const ChartPoint p = chart_point_position(1, 10, 20, 100, 0, 5, 1, 0, 10);
    // A point sits in the middle of its slot: 10 + (1 + 0.5) * 20 = 40. The value 5 is halfway
    // between 0 and 10, so y is half of 100.
    EXPECT_FLOAT_EQ(p.x, 40);
    EXPECT_FLOAT_EQ(p.y, 50);
    EXPECT_FLOAT_EQ(chart_point_position(0, 0, 1, 100, 0, 99, 1, 0, 10).y, 0) << "clamped to the top";
    // With equal minimum and maximum the value's share of the range would be 0 / 0, so the point
    // is placed at the bottom and y stays finite.
    EXPECT_FLOAT_EQ(chart_point_position(0, 0, 1, 100, 0, 0, 1, 0, 0).y, 100) << "no range: at the bottom";
}

}  // namespace
}  // namespace morv
