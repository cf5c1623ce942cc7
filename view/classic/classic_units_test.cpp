// Break units of real laid-out blocks, and the budgets of the view's unit source.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/classic/break_unit.hpp"
#include "view/classic/paged_blocks.hpp"
#include "view/editor/classic_units.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using pagination::UnitKind;

// Checks which break unit each kind of block gets, how the view's unit source spends its budgets,
// and how blocks are registered for paged output. Laid parses Markdown, lays it out in Classic
// mode and asks a fresh unit source for one block's unit by index. Its view is built from its
// document, so doc must stay declared before view. Other tests fill a CachedBlockLayout by hand to
// get broken metrics or an exact number of decorations.
struct Laid {
    Document doc;
    EditorView view;
    explicit Laid(const std::string& md) : doc(parse_markdown(md)), view(view_of(doc)) {
        view.set_layout_mode(doc, LayoutMode::Classic);
    }
    pagination::BreakUnit unit(std::size_t i) {
        classic::Units units(view, doc);
        const auto reply = units.unit(i);
        EXPECT_EQ(reply.status, pagination::UnitReply::Status::Ready);
        return *reply.unit;
    }
};

// Adds each flag as 0 or 1, so the sum is the number of preferred breakpoints.
std::size_t preferred(const pagination::BreakUnit& u) {
    std::size_t n = 0;
    for (const auto& b : u.breakpoints())
        n += b.preferred;
    return n;
}

TEST(ClassicUnits, LineBoundariesSkipLinesThatOverlapTheOneAbove) {
    struct Case {
        const char* what;
        std::vector<classic::LineSpan> spans;
        std::vector<float> boundaries;
    };
    const Case cases[] = {
        {"three plain lines", {{0, 20}, {20, 40}, {40, 60}}, {20, 40}},
        {"a tall formula on line 2 reaching above line 1's bottom", {{0, 20}, {12, 50}, {50, 70}}, {50}},
        {"side-by-side cells at one top", {{0, 20}, {0, 20}, {20, 40}}, {20}},
        {"within 0.05 of the line above counts as touching", {{0, 20}, {19.96f, 40}}, {19.96f}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classic::line_boundaries(c.spans), c.boundaries) << c.what;
}

TEST(ClassicUnits, KindsOfBlocks) {
    // The order of the blocks in this text fixes the indices 0 to 7 used below: a block inserted
    // here shifts the index of each one after it.
    Laid l("# A heading of one line\n\n"
           "```\nl1\nl2\nl3\nl4\nl5\nl6\n```\n\n"
           "| h1 | h2 |\n|---|---|\n\n"
           "| h1 | h2 |\n|---|---|\n| a | b |\n\n"
           "| h1 | h2 |\n|---|---|\n| a | b |\n| c | d |\n| e | f |\n\n"
           "---\n\n"
           "```chart\ntype: bar\nA: 1\nB: 2\n```\n\n"
           "```chart\nnot a chart at all\n```\n");
    const auto heading = l.unit(0);
    EXPECT_EQ(heading.kind(), UnitKind::Heading);
    EXPECT_TRUE(heading.breakpoints().empty()) << "one line: nothing to split";

    const auto code = l.unit(1);
    EXPECT_EQ(code.kind(), UnitKind::Flow);
    ASSERT_EQ(code.breakpoints().size(), 5u);
    // Six lines: only the boundaries that leave two lines on each side are preferred.
    EXPECT_EQ(preferred(code), 3u);
    // The first boundary would leave one line alone above it, and the last one line alone below.
    EXPECT_FALSE(code.breakpoints().front().preferred);
    EXPECT_FALSE(code.breakpoints().back().preferred);

    const auto header_only = l.unit(2);
    EXPECT_EQ(header_only.kind(), UnitKind::Flow) << "a header without body rows is running text";

    // The only break between rows is the one at body row 1, which table_unit puts among the breaks
    // that are not preferred.
    const auto one_row = l.unit(3);
    EXPECT_EQ(one_row.kind(), UnitKind::Table);
    EXPECT_EQ(preferred(one_row), 0u) << "the header stays with its only body row";
    EXPECT_GT(one_row.header(), 0);

    // With the header there are four rows, and table_unit prefers breaks from row index 2 on, so
    // rows 2 and 3 give the two.
    const auto three_rows = l.unit(4);
    EXPECT_EQ(three_rows.kind(), UnitKind::Table);
    EXPECT_EQ(preferred(three_rows), 2u) << "before body rows 2 and 3";

    EXPECT_EQ(l.unit(5).kind(), UnitKind::Atomic) << "a rule";
    // Blocks 6 and 7 are both chart fences; is_chart on the layout decides between a unit that is
    // never split and running text.
    EXPECT_EQ(l.unit(6).kind(), UnitKind::Atomic) << "a chart drawn as a chart";
    const CachedBlockLayout* chart = l.view.layout_of(l.view.block_id_at(l.doc, 6));
    ASSERT_TRUE(chart);
    EXPECT_TRUE(chart->is_chart);
    EXPECT_EQ(l.unit(7).kind(), UnitKind::Flow) << "the same block shown as its source";
}

TEST(ClassicUnits, TheUnitIsKeptWithTheLayoutAndGoesWithIt) {
    Laid l("A paragraph.\n\nAnother.\n");
    // Called for its effect: asking for the unit lays the block out and stores the unit in that
    // layout.
    l.unit(0);
    const CachedBlockLayout* layout = l.view.layout_of(l.view.block_id_at(l.doc, 0));
    ASSERT_TRUE(layout && layout->unit);
    // Reflow drops the layouts, so the pointer taken above must not be used after this call.
    l.view.reflow(l.doc);
    EXPECT_EQ(l.view.layout_of(l.view.block_id_at(l.doc, 0)), nullptr);
    l.unit(0);
    EXPECT_TRUE(l.view.layout_of(l.view.block_id_at(l.doc, 0))->unit);
}

TEST(ClassicUnits, BrokenMetricsGiveDefinedUnits) {
    CachedBlockLayout empty;
    empty.height = 30;
    // Without ink both margins are 0 rather than the full 30 points, while the height is kept.
    const auto u = classic::break_unit(nullptr, empty);
    EXPECT_EQ(u.lead(), 0);
    EXPECT_EQ(u.tail(), 0);
    EXPECT_EQ(u.height(), 30);

    // Each of these heights is repaired to 0. The ink from 4 to 14 then gives a lead of 4 clamped
    // into [0, 0] and a tail of max(0 - 14, 0), so both end at 0. The NaN decoration adds neither
    // a top nor a bottom.
    for (float bad : {std::nanf(""), -5.f, std::numeric_limits<float>::infinity()}) {
        CachedBlockLayout broken;
        broken.height = bad;
        broken.decorations.push_back(Decoration{});
        broken.decorations.back().y = 4;
        broken.decorations.back().h = 10;
        Decoration nan;
        nan.y = std::nanf("");
        nan.h = 3;
        broken.decorations.push_back(nan);
        const auto unit = classic::break_unit(nullptr, broken);
        EXPECT_EQ(unit.height(), 0) << bad;
        EXPECT_EQ(unit.lead(), 0) << bad;
        EXPECT_EQ(unit.tail(), 0) << bad;
    }
}

TEST(ClassicUnits, ABudgetedSourceLaysOutAtMostItsBudget) {
    const Document doc = paragraphs(50, "Some words in a paragraph.");
    EditorView view = view_of(doc);
    view.set_layout_mode(doc, LayoutMode::Classic);
    // Eight layouts and 32 requests: the layout budget runs out first, so the ninth block is the
    // one answered with NotYet.
    classic::Units units(view, doc, 8, 32);
    std::size_t ready = 0;
    for (std::uint64_t i = 0; i < 50; ++i) {
        const auto reply = units.unit(i);
        if (reply.status != pagination::UnitReply::Status::Ready) {
            EXPECT_EQ(reply.status, pagination::UnitReply::Status::NotYet);
            break;
        }
        ++ready;
    }
    EXPECT_EQ(ready, 8u);
    EXPECT_EQ(units.laid_out(), 8u);
    EXPECT_EQ(view.layouts().size(), 8u);
    // Units already laid out are answered until the request budget is spent.
    classic::Units again(view, doc, 0, 3);
    EXPECT_EQ(again.unit(0).status, pagination::UnitReply::Status::Ready);
    // Block 9 was not laid out and the layout budget is 0, so the answer is NotYet, yet the
    // request still counts. That is why block 2, although laid out, is refused as the fourth
    // request.
    EXPECT_EQ(again.unit(9).status, pagination::UnitReply::Status::NotYet);
    EXPECT_EQ(again.unit(1).status, pagination::UnitReply::Status::Ready);
    EXPECT_EQ(again.unit(2).status, pagination::UnitReply::Status::NotYet) << "four requests, budget three";
    classic::Units past(view, doc);
    // Valid indices are 0 to 49, so 50 is the first one past the end.
    EXPECT_EQ(past.unit(50).status, pagination::UnitReply::Status::None);
}

TEST(ClassicUnits, RegisteredBlocksKeepTheirUnitsBesideThemAndVeryDecoratedOnesAnIndex) {
    std::vector<pagination::BreakUnit> units;
    std::vector<classic::PagedItem> items;
    // The two counts sit on either side of the limit above which an index is built.
    for (std::size_t n : {64u, 65u}) {
        CachedBlockLayout block;
        block.height = 400;
        for (std::size_t i = 0; i < n; ++i) {
            Decoration d;
            d.y = static_cast<float>(i * 5);
            d.h = 4;
            block.decorations.push_back(d);
        }
        classic::break_units_of_blocks(units, items, std::nullopt, nullptr, std::move(block));
    }
    ASSERT_EQ(units.size(), 2u);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].decorations) << "64 decorations are scanned";
    ASSERT_TRUE(items[1].decorations) << "65 get an index";
    std::vector<std::size_t> met;
    // Decoration i covers 5i to 5i + 4. Number 19 ends at 99, above the band, while 20 starts at
    // 100 and 22 at 110, just before the band ends at 111.
    items[1].decorations->for_each_overlapping(items[1].block.decorations, 100, 111, [&](std::size_t i) { met.push_back(i); });
    EXPECT_EQ(met, (std::vector<std::size_t>{20, 21, 22}));

    // A real heading: its unit, its level and the text of its field.
    Laid l("## Two words\n");
    const pagination::BreakUnit unit = l.unit(0);
    const Block& heading = l.doc.blocks()[0];
    // The block is taken by value, so the view keeps its own layout and the item gets a copy.
    classic::break_units_of_blocks(units, items, heading.id, &heading.kind, *l.view.layout_of(heading.id));
    EXPECT_EQ(units.back(), unit);
    EXPECT_TRUE(items.back().heading);
    EXPECT_EQ(items.back().level, 2);
    ASSERT_EQ(items.back().fields.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<RichText>(items.back().fields[0]));
    EXPECT_EQ(std::get<RichText>(items.back().fields[0]).text(), "Two words");
}

}  // namespace
}  // namespace morv
