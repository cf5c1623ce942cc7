// Units → pages for the page breaker's edge cases. Every case runs both one-shot and through a
// source that lets each call to `advance` make a single request, and both must give the pages
// written out here. Pages are 100 px tall unless a case says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/pagination/pagination.hpp"
#include "view/pagination/pagination_invariants.hpp"

namespace morv::pagination {
namespace {

// The top margin is zero and Letter is 1056 px tall, so the bottom margin alone sets the room: a
// height of 100 gives a margin of 956 and a limit of 1600 sixteenths.
PageSetup page_of(float content_height) {
    PageSetup setup;
    setup.paper = PaperSize::Letter;
    setup.margin_top = 0;
    setup.margin_bottom = 1056 - content_height;
    return setup;
}

// n lines of `line` px below a lead.
BreakUnit lines(int n, float line, float lead = 0, float tail = 0) {
    // Only the n − 1 boundaries between lines go in, as the end of the last line is no break.
    // lines(6, 20) gives 20, 40, 60, 80 and 100 in a height of 120, and the two-line rule prefers
    // 40, 60 and 80.
    std::vector<float> boundaries;
    for (int k = 1; k < n; ++k)
        boundaries.push_back(lead + line * static_cast<float>(k));
    return BreakUnit::flow(boundaries, lead + line * static_cast<float>(n) + tail, lead, tail);
}

// Without breakpoints the unit can only be placed whole, moved or scaled. The height includes lead
// and tail, so atomic(30, 10) has 20 px of content.
BreakUnit atomic(float height, float lead = 0, float tail = 0) {
    return BreakUnit(UnitKind::Atomic, {}, 0, height, lead, tail);
}

// Has no breakpoints either; the case that splits a heading builds its own unit.
BreakUnit heading(float height, float lead = 0) { return BreakUnit(UnitKind::Heading, {}, 0, height, lead, 0); }

// A table as its block gives it: row 0 is the header; rows break at the top of every row after
// the first body row (1 px down), and between the header and the first body row only when
// nothing else will do.
BreakUnit table(std::vector<float> row_heights) {
    // Needs a header and at least one body row, since tops[1] is read for any input. {30, 30, 30,
    // 30, 30} gives tops 0, 30, 60, 90 and 120, preferred breaks at 61, 91 and 121, the fallback
    // at 31, a height of 150 and a header of 31.
    std::vector<float> tops;
    float top = 0;
    for (float h : row_heights) {
        tops.push_back(top);
        top += h;
    }
    std::vector<float> rows;
    for (std::size_t r = 2; r < tops.size(); ++r)
        rows.push_back(tops[r] + 1);
    const std::vector<float> inner = {tops[1] + 1};
    return BreakUnit::table(rows, inner, top, 0, tops[1] + 1);
}

// `from` and `to` are offsets within the unit and `y` is the place on the page, all in pixels. The
// closing false marks a slice that is not a repeated header.
Fragment slice(std::uint64_t unit, float from, float to, float y, float scale = 1) {
    return {unit, from, to, y, scale, false};
}

// A repeated header stands at the top of the page at full size, so its y and scale are fixed.
Fragment header(std::uint64_t unit, float to) { return {unit, 0, to, 0, 1, true}; }

// One page as a case writes it. The start is left out because `run` takes it from the page before.
struct Expected {
    std::vector<Fragment> fragments;
    UnitPosition next;  // offset in pixels × 16
    bool more;
};

struct Case {
    std::string name;
    std::vector<BreakUnit> units;
    std::vector<Expected> pages;
    float content_height = 100;
};

// Cases give offsets in pixels while positions hold sixteenths: at(1, 60) is {1, 960}. An offset
// of 0 stands for the beginning of the unit, so at(n) after n units is the end of the list.
UnitPosition at(std::uint64_t unit, float offset = 0) { return {unit, round16(offset)}; }

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    const PageSetup setup = page_of(c.content_height);
    std::vector<Page> want;
    UnitPosition start;
    // Each wanted page starts where the one before it said the next would, the first at {0, 0}. A
    // case therefore also checks that no page skips or repeats a position.
    for (const Expected& e : c.pages) {
        want.push_back({start, e.fragments, e.next, e.more});
        start = e.next;
    }
    const std::vector<Page> once = paginate_all(setup, c.units);
    EXPECT_EQ(once, want);
    const std::vector<Page> stepwise = testing::paginate_interrupted(
        setup, c.units, [] { return 1u; }, 100000);
    EXPECT_EQ(stepwise, want);
    // The invariants are checked on the one-shot pages; the stepwise ones are already held to the
    // same wanted list.
    EXPECT_EQ(testing::violation(setup, c.units, once), "");
}

// After 60 + 40 px the first page is full, so the third unit opens page two at its offset 10, its
// lead dropped. A tail may be cut: a height of 110 with a tail of 20 has content ending at 90, so
// the unit counts as done after a slice of 100. A zero-height unit behind a full page goes to the
// next one rather than being lost.
TEST(Paginate, Basics) {
    const Case cases[] = {
        {"no units: one empty page", {}, {{{}, at(0), false}}},
        {"exact fill: the next unit starts the next page without its lead",
         {atomic(60), atomic(40), lines(1, 30, 10)},
         {{{slice(0, 0, 60, 0), slice(1, 0, 40, 60)}, at(2), true}, {{slice(2, 10, 40, 0)}, at(3), false}}},
        {"exact fill at the end",
         {atomic(60), atomic(40)},
         {{{slice(0, 0, 60, 0), slice(1, 0, 40, 60)}, at(2), false}}},
        {"a lead below other content is kept",
         {atomic(20), atomic(30, 10)},
         {{{slice(0, 0, 20, 0), slice(1, 0, 30, 20)}, at(2), false}}},
        {"a tail is cut at the page bottom",
         {atomic(110, 0, 20), atomic(20)},
         {{{slice(0, 0, 100, 0)}, at(1), true}, {{slice(1, 0, 20, 0)}, at(2), false}}},
        {"an image that does not fit moves to the next page",
         {atomic(50), atomic(60)},
         {{{slice(0, 0, 50, 0)}, at(1), true}, {{slice(1, 0, 60, 0)}, at(2), false}}},
        {"an empty unit still gets its slice",
         {atomic(0), atomic(100), atomic(0)},
         {{{slice(0, 0, 0, 0), slice(1, 0, 100, 0)}, at(2), true}, {{slice(2, 0, 0, 0)}, at(3), false}}},
    };
    for (const Case& c : cases)
        run(c);
}

// Under 80 px the room of 20 reaches just the boundary at 20, which is not preferred, so the
// paragraph moves; on its new page it stops at 80, because 100 would leave a single line. At the
// top of a page there is nowhere to move to, so a break that is not preferred is taken. Of four
// lines only the boundary at 40 is preferred, which 30 px of room cannot reach.
TEST(Paginate, TwoLineRule) {
    const Case cases[] = {
        {"six lines, room for three: after line 3",
         {atomic(40), lines(6, 20)},
         {{{slice(0, 0, 40, 0), slice(1, 0, 60, 40)}, at(1, 60), true}, {{slice(1, 60, 120, 0)}, at(2), false}}},
        {"six lines, room for one below other content: the paragraph moves",
         {atomic(80), lines(6, 20)},
         {{{slice(0, 0, 80, 0)}, at(1), true},
          {{slice(1, 0, 80, 0)}, at(1, 80), true},
          {{slice(1, 80, 120, 0)}, at(2), false}}},
        {"six lines at the top, room for one: after line 1, then two-line pieces",
         {lines(6, 20)},
         {{{slice(0, 0, 20, 0)}, at(0, 20), true},
          {{slice(0, 20, 40, 0)}, at(0, 40), true},
          {{slice(0, 40, 60, 0)}, at(0, 60), true},
          {{slice(0, 60, 80, 0)}, at(0, 80), true},
          {{slice(0, 80, 100, 0)}, at(0, 100), true},
          {{slice(0, 100, 120, 0)}, at(1), false}},
         30},
        {"three lines: a break after the first is allowed",
         {atomic(70), lines(3, 20)},
         {{{slice(0, 0, 70, 0), slice(1, 0, 20, 70)}, at(1, 20), true}, {{slice(1, 20, 60, 0)}, at(2), false}}},
        {"four lines: no break after the first",
         {atomic(70), lines(4, 20)},
         {{{slice(0, 0, 70, 0)}, at(1), true}, {{slice(1, 0, 80, 0)}, at(2), false}}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(Paginate, HeadingsKeepWithNext) {
    // The chain is 120 px and the first piece of the paragraph 40, together 160 on a page of 100,
    // so moving the chain could never bring it together with its paragraph.
    std::vector<BreakUnit> tall_chain = {atomic(50)};
    for (int i = 0; i < 12; ++i)
        tall_chain.push_back(heading(10));
    tall_chain.push_back(lines(6, 20));
    // A heading stays when the chain and the first piece after it fit in the room left. With six
    // lines of 20 px that piece is 40, so 30 + 30 + 40 = 100 just stays and 50 + 30 + 40 = 120
    // moves. In the case with a lead, 45 + 20 + 40 = 105 is too much although 95 without the lead
    // would fit. In the tall chain, the last heading would need 60 + 10 + 40 = 110 on page two and
    // so goes on to page three.
    const Case cases[] = {
        {"heading and one line fit: the heading moves, a paragraph's first piece is two lines",
         {atomic(50), heading(30), lines(6, 20)},
         {{{slice(0, 0, 50, 0)}, at(1), true},
          {{slice(1, 0, 30, 0), slice(2, 0, 60, 30)}, at(2, 60), true},
          {{slice(2, 60, 120, 0)}, at(3), false}}},
        {"heading and two lines fit: it stays",
         {atomic(30), heading(30), lines(6, 20)},
         {{{slice(0, 0, 30, 0), slice(1, 0, 30, 30), slice(2, 0, 40, 60)}, at(2, 40), true},
          {{slice(2, 40, 120, 0)}, at(3), false}}},
        {"a chain of three headings and two lines do not fit: all move",
         {atomic(40), heading(10), heading(10), heading(10), lines(6, 20)},
         {{{slice(0, 0, 40, 0)}, at(1), true},
          {{slice(1, 0, 10, 0), slice(2, 0, 10, 10), slice(3, 0, 10, 20), slice(4, 0, 60, 30)}, at(4, 60), true},
          {{slice(4, 60, 120, 0)}, at(5), false}}},
        {"a chain of three headings and two lines fit exactly",
         {atomic(30), heading(10), heading(10), heading(10), lines(6, 20)},
         {{{slice(0, 0, 30, 0), slice(1, 0, 10, 30), slice(2, 0, 10, 40), slice(3, 0, 10, 50), slice(4, 0, 40, 60)},
           at(4, 40),
           true},
          {{slice(4, 40, 120, 0)}, at(5), false}}},
        // Twelve headings of 10 px outgrow the page: they are placed where they stand, each
        // next one at once, until the last of the chain, which is kept with the paragraph.
        {"a chain taller than a page is placed where it stands",
         tall_chain,
         {{{slice(0, 0, 50, 0), slice(1, 0, 10, 50), slice(2, 0, 10, 60), slice(3, 0, 10, 70), slice(4, 0, 10, 80),
            slice(5, 0, 10, 90)},
           at(6),
           true},
          {{slice(6, 0, 10, 0), slice(7, 0, 10, 10), slice(8, 0, 10, 20), slice(9, 0, 10, 30), slice(10, 0, 10, 40),
            slice(11, 0, 10, 50)},
           at(12),
           true},
          {{slice(12, 0, 10, 0), slice(13, 0, 80, 10)}, at(13, 80), true},
          {{slice(13, 80, 120, 0)}, at(14), false}}},
        {"a heading at the very end: only its own height counts",
         {atomic(80), heading(15)},
         {{{slice(0, 0, 80, 0), slice(1, 0, 15, 80)}, at(2), false}}},
        {"a heading's lead counts where it stands, and is dropped at the top of the next page",
         {atomic(45), heading(20, 10), lines(2, 20)},
         {{{slice(0, 0, 45, 0)}, at(1), true}, {{slice(1, 10, 20, 0), slice(2, 0, 40, 10)}, at(3), false}}},
        {"a heading taller than a page is split at the top",
         {BreakUnit(UnitKind::Heading, {{60, false}}, 0, 150, 0, 0)},
         {{{slice(0, 0, 60, 0)}, at(0, 60), true}, {{slice(0, 60, 150, 0)}, at(1), false}}},
    };
    for (const Case& c : cases)
        run(c);
}

// The image leaves 1 px, which is 16 sixteenths, so 16 headings go below it. All 300 headings come
// to 18.75 px and with the second image to 68.75, so it is the cap on the scan and not the page
// height that decides here.
TEST(Paginate, KeepWithNextScansAtMost256Units) {
    // 300 headings of one sixteenth and an image: the chain and the image would fit on the next
    // page, but past 256 units the scan gives up and the heading is placed where it stands.
    std::vector<BreakUnit> units = {atomic(99)};
    for (int i = 0; i < 300; ++i)
        units.push_back(heading(0.0625f));
    units.push_back(atomic(50));
    const PageSetup setup = page_of(100);
    const std::vector<Page> pages = paginate_all(setup, units);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[0].fragments.size(), 17u) << "the image and 16 headings of one sixteenth fill the last pixel";
    // The first heading directly below the image shows that it was placed and not moved.
    EXPECT_EQ(pages[0].fragments[1], slice(1, 0, 0.0625f, 99));
    EXPECT_EQ(testing::violation(setup, units, pages), "");
    // With fewer than 256 in the chain the scan reaches the image, and the chain moves.
    units.erase(units.begin() + 200, units.end() - 1);
    // The erase leaves the first image, 199 headings and the last image. The chain now needs
    // 12.4375 + 50 = 62.4375 px, which fits a page but not the single pixel left, so page one ends
    // after its image.
    const std::vector<Page> short_chain = paginate_all(setup, units);
    EXPECT_EQ(short_chain[0].fragments.size(), 1u);
    EXPECT_EQ(short_chain[0].next, at(1));
}

// The first table stops at 91, the last row boundary within 100; the header of 31 and the
// remaining 59 then make 90, so the header is repeated. In the second, 31 + 89 = 120 would not
// fit, so the rest goes without it. In the third, the only break is the fallback at 31, which is
// refused below the image and taken at the top of the next page.
TEST(Paginate, Tables) {
    const Case cases[] = {
        {"a continued table repeats its header",
         {table({30, 30, 30, 30, 30})},
         {{{slice(0, 0, 91, 0)}, at(0, 91), true}, {{header(0, 31), slice(0, 91, 150, 31)}, at(1), false}}},
        {"no repeat when the header and the first body slice would not fit",
         {table({30, 10, 90})},
         {{{slice(0, 0, 41, 0)}, at(0, 41), true}, {{slice(0, 41, 130, 0)}, at(1), false}}},
        {"the header stays with the first body row unless the table is at the top",
         {atomic(50), table({30, 80})},
         {{{slice(0, 0, 50, 0)}, at(1), true},
          {{slice(1, 0, 31, 0)}, at(1, 31), true},
          {{slice(1, 31, 110, 0)}, at(2), false}}},
    };
    for (const Case& c : cases)
        run(c);
}

// Scaling applies to content without lead and tail: 250 px less 10 and 20 leaves 220, or 3520
// sixteenths, to go into 1600. A squeezed slice fills the page, so whatever follows starts the
// next one. When the first breakpoint is at 250, only the part up to it is scaled, by 100 / 250 =
// 0.4, and the last 50 px keep their size.
TEST(Paginate, SqueezesWhatCannotBeSplit) {
    const Case cases[] = {
        {"an image taller than the page, at the top: scaled to the room over its content height",
         {atomic(250, 10, 20), atomic(20)},
         {{{slice(0, 10, 230, 0, static_cast<float>(1600.0 / 3520.0))}, at(1), true},
          {{slice(1, 0, 20, 0)}, at(2), false}}},
        {"a flow without breakpoints taller than the page: squeezed, the next unit on the next page",
         {lines(1, 250), atomic(20)},
         {{{slice(0, 0, 250, 0, 0.4f)}, at(1), true}, {{slice(1, 0, 20, 0)}, at(2), false}}},
        {"a flow whose first breakpoint is past the page: squeezed down to it",
         {BreakUnit::flow(std::vector<float>{250}, 300, 0, 0)},
         {{{slice(0, 0, 250, 0, 0.4f)}, at(0, 250), true}, {{slice(0, 250, 300, 0)}, at(1), false}}},
        {"a squeezed image on a one-pixel page", {atomic(50)}, {{{slice(0, 0, 50, 0, 0.02f)}, at(1), false}}, 1},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(PageWork, StopsWhenAdvancedAfterItsPage) {
    const std::vector<BreakUnit> units = {atomic(10)};
    testing::BudgetSource source(units);
    source.set_budget(100);
    PageWork work({0, 0}, page_of(100));
    // The page has to be complete here, or the second call would simply carry on with it.
    ASSERT_TRUE(work.advance(source).has_value());
    EXPECT_EQ(work.state(), PageWork::State::Finished);
    // The death test runs the call in a child process, so the process running the tests survives
    // the abort.
    EXPECT_DEATH(work.advance(source), "^morv: a completed page cannot be advanced\n");
}

// A refusal in the middle of a keep-with-next scan leaves the work as it was, and the scan
// resumes where it stopped.
TEST(PageWork, ResumesAHalfDoneScan) {
    const std::vector<BreakUnit> units = {atomic(30), heading(10), heading(10), lines(6, 20)};
    testing::BudgetSource source(units);
    PageWork work({0, 0}, page_of(100));
    source.set_budget(3);  // the image, the first heading, then the scan's first look
    EXPECT_FALSE(work.advance(source).has_value());
    EXPECT_EQ(work.state(), PageWork::State::HeadingScan);
    // The cursor still points at the first heading and only the image is placed: a scan looks
    // ahead without committing anything.
    EXPECT_EQ(work.cursor(), at(1));
    EXPECT_EQ(work.fragments().size(), 1u);
    // With no requests allowed, the call must give up at once and still stay in the scan rather
    // than fall back to an earlier state.
    source.set_budget(0);
    EXPECT_FALSE(work.advance(source).has_value());
    EXPECT_EQ(work.state(), PageWork::State::HeadingScan);
    // The scan finds 10 + 10 + 40 = 60 px needed below the image of 30, so both headings stay on
    // this page.
    source.set_budget(1000);
    const std::optional<Page> page = work.advance(source);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, paginate_all(page_of(100), units)[0]);
}

// Calls `place_heading` directly with a chosen need in sixteenths, to test both sides of its
// decision apart from the scan that normally supplies the number.
TEST(PageWork, PlaceHeadingDecides) {
    const std::vector<BreakUnit> units = {atomic(70), heading(20), lines(4, 20)};
    testing::BudgetSource source(units);
    const PageSetup setup = page_of(100);
    {
        // Needing more than the page holds: placed where it stands, the chain released.
        PageWork work({0, 0}, setup);
        // Two requests cover the image and the heading, so the work stops with the heading still
        // unplaced at y = 70 and 30 px left.
        source.set_budget(2);
        EXPECT_FALSE(work.advance(source).has_value());
        // The page holds 1600 sixteenths, so 1601 is the smallest need that no page could meet.
        // 320 is the heading's own 20 px.
        EXPECT_FALSE(work.place_heading({320, 0, 0}, 1601).has_value());
        EXPECT_TRUE(work.keep_released());
        EXPECT_EQ(work.fragments().back(), slice(1, 0, 20, 70));
        EXPECT_EQ(work.cursor(), at(2));
    }
    {
        // Needing more than is left: the page is complete without it.
        PageWork work({0, 0}, setup);
        // The first block used up its requests, so the budget is set again for the new work.
        source.set_budget(2);
        EXPECT_FALSE(work.advance(source).has_value());
        // The 30 px left are 480 sixteenths, so 481 is one too many here but well within a fresh
        // page.
        const std::optional<Page> page = work.place_heading({320, 0, 0}, 481);
        ASSERT_TRUE(page.has_value());
        // The next page begins with the heading itself, so it is neither lost nor split.
        EXPECT_EQ(page->next, at(1));
        EXPECT_TRUE(page->more);
        EXPECT_EQ(work.state(), PageWork::State::Finished);
    }
}

}  // namespace
}  // namespace morv::pagination
