// Settling, reflow and the scroll anchor, counted rather than timed.
#include <gtest/gtest.h>

#include <set>

#include "core/engine/testing/engine_testing.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// The index measures from the top of the first block, which shows 72 points down when the scroll
// is 0. The tests use the same sum backwards: scroll - 72 is the index offset at the viewport top.
// The id has to be in the index, as the lookup is dereferenced unchecked.
double screen_top(const EditorView& view, std::uint64_t id) {
    return 72 + *view.height_index().top_of(id) - view.scroll();
}

// Every word takes six characters with its space, so 120 words make 720 characters, enough to wrap
// over several lines.
std::string long_text(std::size_t words) {
    std::string s;
    for (std::size_t i = 0; i < words; ++i)
        s += i % 7 == 0 ? "Lorem " : "ipsum ";
    return s;
}

// The viewport is the starting one, 600 points high, so the band ends 1000 points below its top.
TEST(ViewSettle, TheFirstSettleShapesTheViewportAndFourHundredPointsBelow) {
    const Document doc = paragraphs(10000, "A short paragraph.");
    EditorView view = view_of(doc);
    view.settle(doc);
    ASSERT_TRUE(view.settled());
    const std::size_t shaped = view.layouts().size();
    // Exactly the blocks from the top down to the first that ends past 600 + 400 points.
    for (std::size_t i = 0; i < shaped; ++i)
        EXPECT_TRUE(view.layouts().contains(doc.blocks()[i].id)) << i;
    // The last shaped block has to start within the 1000 points and end beyond them. Together the
    // two checks pin the count from both sides: one block fewer would leave the band uncovered,
    // one more would start outside it.
    const double last_top = 72 + view.height_index().top_at(shaped - 1);
    EXPECT_LE(last_top, 1000);
    EXPECT_GT(last_top + view.layouts().at(doc.blocks()[shaped - 1].id).height, 1000);
    EXPECT_LT(shaped, 40u);

    // The counter and the revision are read after the first settle, so any work done by the second
    // one shows as a difference.
    const auto shapings = view.text_layout().shaping_count();
    const auto revision = view.layout_revision();
    view.settle(doc);
    EXPECT_EQ(view.text_layout().shaping_count(), shapings) << "a settled view shapes nothing";
    EXPECT_EQ(view.layout_revision(), revision);
}

TEST(ViewSettle, ScrollingIntoTooSmallEstimatesKeepsTheTopBlockInPlace) {
    // Long paragraphs are estimated far too small by a flat estimate.
    const Document doc = paragraphs(400, long_text(120));
    EditorView view = view_of(doc);
    view.scroll_to(8000);
    // Scroll 8000 means index offset 7928, and the block there is the one the reader sees at the
    // top. It is looked up by id because its offset changes once blocks above it get real heights.
    const HeightIndex::Entry top = view.height_index().block_at(view.scroll() - 72);
    // This position still rests on estimates. Settling also shapes blocks above the viewport,
    // which grow, so the scroll has to grow by the same amount for the top block to stay put.
    const double before = screen_top(view, top.id);
    view.settle(doc);
    EXPECT_DOUBLE_EQ(screen_top(view, top.id), before);
    // Everything in the band is current, nothing far outside was shaped.
    for (const Placement& p : view.visible_blocks())
        EXPECT_TRUE(view.layouts().contains(view.display_id_at(p.index)));
    EXPECT_LT(view.layouts().size(), 40u);
}

TEST(ViewSettle, AViewAtTheVeryEndStaysAtTheEnd) {
    const Document doc = paragraphs(300, long_text(60));
    EditorView view = view_of(doc);
    // The huge offset is clamped to the end as the estimates have it. Shaping then moves the end
    // further down, and the view has to follow it instead of holding the top block.
    view.scroll_to(1e12);
    ASSERT_EQ(view.scroll(), view.max_scroll());
    view.settle(doc);
    EXPECT_EQ(view.scroll(), view.max_scroll());
    // At 40 points a block the estimates come to 12,000 in all, and the largest scroll to less
    // than that. Passing 12,000 therefore takes growth from the blocks shaped near the end.
    EXPECT_GT(view.scroll(), 300 * 40.0) << "real heights are larger than the estimates";
}

TEST(ViewSettle, PlacementsStackWithoutGaps) {
    const Document doc = paragraphs(100, long_text(30));
    EditorView view = view_of(doc);
    // At a ratio of 2 the device grid has steps of half a point. An origin of 10.3 is off that
    // grid, which gives the snapping check below something to round.
    view.set_geometry(doc, Rect{10.3f, 40, 900, 700}, 2);
    view.scroll_to(1234);
    view.settle(doc);
    const auto placements = view.visible_blocks();
    ASSERT_FALSE(placements.empty());
    // Tops are relative to the viewport, not the window. The first placement starts at or above 0
    // and the last ends at or below the height of 700, so no strip at either edge is left empty.
    EXPECT_LE(placements.front().top, 0);
    EXPECT_GE(placements.back().top + placements.back().y_to, 700);
    for (std::size_t i = 1; i < placements.size(); ++i) {
        EXPECT_EQ(placements[i].index, placements[i - 1].index + 1);
        EXPECT_DOUBLE_EQ(placements[i].top, placements[i - 1].top + placements[i - 1].y_to);
    }
    // x snapped to device pixels.
    EXPECT_FLOAT_EQ(placements[0].x * 2, std::round((view.content_x() + 10.3f) * 2));
    // A placement asked for by index agrees with the visible list on the top, but it carries no
    // lower limit.
    const auto at = view.placement_at(placements[1].index, 5);
    ASSERT_TRUE(at);
    EXPECT_DOUBLE_EQ(at->top, placements[1].top);
    EXPECT_EQ(at->y_to, Placement::UNBOUNDED);
    // The result is in window coordinates. The viewport's y of 40 has to be added to the top,
    // while the placement's x already contains the viewport's x, so only the local 4 is added
    // there.
    const auto rect = view.local_rect_to_viewport(placements[1].index, Rect{4, 6, 10, 12});
    ASSERT_TRUE(rect);
    EXPECT_FLOAT_EQ(rect->y, static_cast<float>(40 + placements[1].top + 6));
    EXPECT_FLOAT_EQ(rect->x, placements[1].x + 4);
}

TEST(ViewReflow, AWidthThatStaysCappedKeepsEveryLayout) {
    const Document doc = paragraphs(30, long_text(40));
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 1000, 600}, 1);
    view.settle(doc);
    const std::size_t shaped = view.layouts().size();
    // Both widths are past the point where the column stops growing at 840. Ten more points of
    // window only move the column, so no line breaks change and the view even stays settled.
    view.set_geometry(doc, Rect{0, 0, 1010, 600}, 1);
    EXPECT_EQ(view.layout_width(), 840);
    EXPECT_EQ(view.layouts().size(), shaped);
    EXPECT_TRUE(view.settled());

    // Below the cap the column follows the window, so going from 700 to 800 changes the wrapping.
    // The layouts are dropped by set_geometry at once, before any settle.
    view.set_geometry(doc, Rect{0, 0, 700, 600}, 1);
    view.settle(doc);
    const auto shapings = view.text_layout().shaping_count();
    view.set_geometry(doc, Rect{0, 0, 800, 600}, 1);
    EXPECT_TRUE(view.layouts().empty());
    view.settle(doc);
    EXPECT_GT(view.text_layout().shaping_count(), shapings);
}

TEST(ViewReflow, ReflowKeepsTheTopOfAParagraphAboveTheViewportTop) {
    const Document doc = paragraphs(300, long_text(300));
    EditorView view = view_of(doc);
    view.scroll_to(3000);
    view.settle(doc);
    const HeightIndex::Entry top = view.height_index().block_at(view.scroll() - 72);
    // How far the viewport top lies inside the block. It has to be positive, or the test would
    // only cover a block that starts exactly at the edge.
    const double into = view.scroll() - 72 - top.top;
    ASSERT_GT(into, 0);
    // The distance is kept in points and is not scaled by 1.2. It already holds before the next
    // settle, so the zoom change restores the anchor itself.
    view.set_zoom(doc, 1.2f);
    EXPECT_DOUBLE_EQ(view.scroll() - 72 - *view.height_index().top_of(top.id), into);
}

TEST(ViewReflow, RenumberingReshapesOnlyParagraphsWhoseNumberChanged) {
    EditorEngine engine(parse_markdown("One[^x].\n\nPlain.\n\nTwo[^y].\n\n[^x]: X.\n\n[^y]: Y.\n"));
    EditorView view = view_of(engine.document());
    view.settle(engine.document());
    const auto& blocks = engine.document().blocks();
    const BlockId one = blocks[0].id, plain = blocks[1].id, two = blocks[2].id;
    const auto plain_revision = view.layouts().at(plain).revision;
    const auto two_revision = view.layouts().at(two).revision;
    // A call of y before x's: y becomes 1, x 2.
    put_caret(engine, TextPoint{one, SubTarget::body(), 0, Affinity::Downstream});
    // The edit goes into a copy, which keeps the engine's block ids. The view can therefore be
    // synced against it as if the engine had made the change.
    Document doc = engine.document();
    doc.edit_block(one, [](Block& b) {
        auto& text = b.kind.as<BlockKind::Paragraph>()->text;
        text.replace_range(0, 0, RichText::from_runs({InlineRun::of_atom(FootnoteRef{"y", "y"})}));
    });
    // The edit must have moved the notes past the stamp the view holds, or the sync would have no
    // renumbering to handle.
    ASSERT_NE(doc.notes().generation(), view.notes().stamp);
    // Only the edited block is reported. The paragraph calling y is not, although its number falls
    // from 2 to 1, so the view has to find it by itself.
    view.sync_dirty(doc, touched({one}));
    view.settle(doc);
    EXPECT_EQ(view.layouts().at(plain).revision, plain_revision) << "no reference: kept";
    EXPECT_NE(view.layouts().at(two).revision, two_revision) << "its number changed";
    // A kept layout still takes the new stamp, which marks it as current under the new numbering.
    EXPECT_EQ(view.layouts().at(plain).note_stamp, view.notes().stamp);
}

TEST(ViewReflow, TheAnchorMovesToTheNextBlockWhenTheTopBlockIsDeleted) {
    Document doc = paragraphs(80, long_text(20));
    EditorView view = view_of(doc);
    view.scroll_to(2000);
    view.settle(doc);
    const HeightIndex::Entry top = view.height_index().block_at(view.scroll() - 72);
    // Read before the removal, since afterwards the positions have shifted by one.
    const std::uint64_t next = *view.height_index().id_at(top.position + 1);
    doc.remove_blocks(top.position, top.position + 1);
    DispatchOutcome change;
    // The sync learns of the deletion from this list, and the anchor named in it no longer has a
    // place in the document.
    change.removed = {BlockId{top.id}};
    view.sync_dirty(doc, change);
    EXPECT_DOUBLE_EQ(screen_top(view, next), 0) << "the next block lands at the viewport top";
}

TEST(ViewShape, TheCompositionIsShapedInsideItsField) {
    struct Case {
        RichText text;
        std::size_t offset;
        std::uint8_t marks;  // of the composition run
    };
    // The cases show where a composition gets its marks: from the character before it, or from the
    // one after it at the start of a field. Offset 4 of bold then plain gives bold, offset 5 of
    // plain then bold gives none, and an empty field gives none.
    const RichText bold_plain = RichText::from_runs({InlineRun{"bold", MarkSet(MarkSet::BOLD), {}, {}},
                                                     InlineRun{"plain", {}, {}, {}}});
    const RichText plain_bold = RichText::from_runs({InlineRun{"plain", {}, {}, {}},
                                                     InlineRun{"bold", MarkSet(MarkSet::BOLD), {}, {}}});
    for (const Case& c : {Case{bold_plain, 0, MarkSet::BOLD}, Case{bold_plain, 4, MarkSet::BOLD},
                          Case{plain_bold, 5, 0}, Case{RichText{}, 0, 0}}) {
        Preedit p;
        p.block = BlockId{1};
        p.sub = SubTarget::body();
        p.text = "ab\ncd";
        p.offset = c.offset;
        const BlockKind spliced = splice_preedit(BlockKind::Paragraph{c.text}, p);
        const RichText& out = spliced.as<BlockKind::Paragraph>()->text;
        // The composition is five bytes long, and a paragraph keeps its line break.
        EXPECT_EQ(out.text().substr(c.offset, 5), "ab\ncd");
        const auto marks = out.slice(c.offset, c.offset + 5).runs.at(0).marks.bits;
        EXPECT_EQ(marks, c.marks) << c.offset;
    }
    // A heading holds a single line, so the break becomes a space: "Ti", "x y" and "tle" join to
    // "Tix ytle".
    Preedit p{std::nullopt, SubTarget::body(), "x\ny", BlockId{1}, 2};
    const BlockKind heading = splice_preedit(BlockKind::Heading{1, RichText::plain("Title")}, p);
    EXPECT_EQ(heading.as<BlockKind::Heading>()->text.text(), "Tix ytle");
    // The letter takes two bytes in UTF-8, so offset 1 falls between them.
    const BlockKind code = splice_preedit(BlockKind::CodeBlock{"", "é"}, Preedit{std::nullopt, SubTarget::body(), "z", BlockId{1}, 1});
    EXPECT_EQ(code.as<BlockKind::CodeBlock>()->code, "é") << "inside a character: nothing inserted";

    // Through the view: the composition shows in the laid-out field and goes with the marked text.
    EditorEngine engine(paragraphs(2, "abc"));
    EditorView view = view_of(engine.document());
    view.settle(engine.document());
    const BlockId first = engine.document().blocks()[0].id;
    put_caret(engine, TextPoint{first, SubTarget::body(), 3, Affinity::Downstream});
    // The given range is out of bounds and reversed. The 9 is cut to the text's length of 3 and
    // the ends are put in order, which gives 1 to 3.
    view.sync_preedit(engine.document(), engine.selection(), MarkedText{"xyz", std::pair<std::size_t, std::size_t>{9, 1}});
    ASSERT_TRUE(view.preedit());
    EXPECT_EQ(view.preedit()->cursor, (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_FALSE(view.settled());
    // The document still says "abc" here. The composition exists only in the layout, so clearing
    // the marked text and settling again is enough to remove it.
    view.settle(engine.document());
    EXPECT_EQ(view.layouts().at(first).fields[0].layout.text(), "abcxyz");
    view.sync_preedit(engine.document(), engine.selection(), std::nullopt);
    view.settle(engine.document());
    EXPECT_EQ(view.layouts().at(first).fields[0].layout.text(), "abc");
}

}  // namespace
}  // namespace morv
