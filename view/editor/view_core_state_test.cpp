// An editor view's state and settings: construction, themes, geometry, scrolling and the
// projected notes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// The starting numbers fit together: a column of 740 with 24 on each side makes the width of 788.
// The block count is known at once because the index is filled with estimates before anything is
// shaped.
TEST(ViewState, ANewViewIsEstimatedAndUnsettled) {
    const Document doc = paragraphs(1, "hello");
    EditorView view = view_of(doc);
    EXPECT_EQ(view.height_index().len(), 1u);
    EXPECT_EQ(view.scroll(), 0);
    EXPECT_EQ(view.layout_width(), 740);
    EXPECT_EQ(view.content_x(), 24);
    EXPECT_FALSE(view.settled());
    EXPECT_TRUE(view.layouts().empty());
    EXPECT_TRUE(view.stale_layouts().empty());
    EXPECT_EQ(view.viewport(), (Rect{0, 0, 788, 600}));
    EXPECT_EQ(view.theme(), Theme::PaperLight);
}

// The revision follows the palette in effect, not the calls made. Setting the theme that is
// already active leaves it at 0.
TEST(ViewState, ThemesRaiseThePaintRevisionOnlyWhenThePaletteChanges) {
    const Document doc = paragraphs(1);
    EditorView view = view_of(doc);
    view.set_theme(Theme::PaperLight);
    EXPECT_EQ(view.paint_revision(), 0u);
    view.set_theme(Theme::QuietDark);
    EXPECT_EQ(view.paint_revision(), 1u);

    // The custom palette differs from the dark theme's, so the revision rises although the theme
    // stays the same.
    view.set_custom_palette(base_palette(Theme::WarmSepia));
    EXPECT_EQ(view.paint_revision(), 2u);
    // The custom palette stays in effect across theme switches.
    view.set_theme(Theme::PaperLight);
    EXPECT_EQ(view.paint_revision(), 2u);
    // Palettes are compared by value: an equal one built anew does not count as a change.
    view.set_custom_palette(base_palette(Theme::WarmSepia));
    EXPECT_EQ(view.paint_revision(), 2u);
    // Removing the custom palette uncovers the theme chosen while it was hiding it, here
    // PaperLight, and that changes what is painted.
    view.set_custom_palette(std::nullopt);
    EXPECT_EQ(view.paint_revision(), 3u);
    EXPECT_EQ(view.palette(), base_palette(Theme::PaperLight));
}

TEST(ViewState, GeometryTakesAnyValue) {
    const Document doc = paragraphs(3);
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 100, 600}, 1);  // the narrowest column already
    view.settle(doc);
    ASSERT_TRUE(view.settled());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN width is stored as 0. Both 100 and 0 give the narrowest column, so the wrapping
    // stays the same and the layouts remain valid, even with a new pixel ratio.
    view.set_geometry(doc, Rect{0, 0, nan, 600}, 2);
    EXPECT_EQ(view.viewport().width, 0);
    EXPECT_EQ(view.dpr(), 2);
    EXPECT_TRUE(view.settled()) << "only a new height unsettles";
    // Each field has its own rule: a NaN origin becomes 0, a negative origin is kept, and a
    // negative height becomes 0.
    view.set_geometry(doc, Rect{nan, -1, 800, -20}, 1);
    EXPECT_EQ(view.viewport(), (Rect{0, -1, 800, 0}));
    EXPECT_FALSE(view.settled());

    struct Case {
        float given, stored;
    };
    // Ratios that are zero, negative or not finite become 1. Positive ones are kept but raised to
    // at least 0.01, and that includes 1e-40, which a float can still tell from zero.
    for (Case c : {Case{-2, 1}, Case{0, 1}, Case{std::numeric_limits<float>::infinity(), 1}, Case{nan, 1},
                   Case{0.001f, 0.01f}, Case{1e-40f, 0.01f}, Case{3, 3}}) {
        view.set_geometry(doc, Rect{0, 0, 800, 600}, c.given);
        EXPECT_FLOAT_EQ(view.dpr(), c.stored) << c.given;
    }
}

TEST(ViewState, ResponsiveCanvasGeometry) {
    const Document doc = paragraphs(1);
    EditorView view = view_of(doc);
    struct Case {
        float viewport, inset;
        CanvasGeometry expected;
    };
    // At 1000 the column is capped at 840 and centred, leaving 80 on each side. An inset of 264
    // leaves 736, where the margins take 7 percent each (51.52) and the column the other 86
    // (632.96). At 150 the lower limits apply: a canvas of 200, a margin of 28 and a column of
    // 180. A negative inset counts as 0.
    for (const Case& c : {Case{1000, 0, {1000, 80, 840, 1}}, Case{150, 0, {200, 28, 180, 1}},
                          Case{1000, 264, {736, 51.52f, 632.96f, 1}}, Case{1000, -50, {1000, 80, 840, 1}}}) {
        view.set_geometry(doc, Rect{0, 0, c.viewport, 600}, 1);
        // The view is shared by the cases, so set_geometry still runs with the inset of the case
        // before. Only after this call do both values belong to the current case.
        view.set_side_inset(doc, c.inset);
        const CanvasGeometry g = view.canvas_geometry();
        EXPECT_FLOAT_EQ(g.canvas_width, c.expected.canvas_width) << c.viewport;
        EXPECT_FLOAT_EQ(g.content_x, c.expected.content_x) << c.viewport;
        EXPECT_FLOAT_EQ(g.content_width, c.expected.content_width) << c.viewport;
        EXPECT_FLOAT_EQ(view.layout_width(), c.expected.content_width);
        EXPECT_FLOAT_EQ(view.content_x(), c.expected.content_x);
    }
}

TEST(ViewState, ScrollingClampsAndIgnoresNonFiniteOffsets) {
    const Document doc = paragraphs(50);  // 50 empty paragraphs of 40 points: 2,000 points
    EditorView view = view_of(doc);
    ASSERT_DOUBLE_EQ(view.height_index().total_height(), 2000);
    // The scroll range includes 312 points of space around the blocks, 72 of them above the first:
    // 2,000 + 312 - 600 = 1,712.
    EXPECT_DOUBLE_EQ(view.max_scroll(), 1712);
    view.scroll_to(300);
    EXPECT_EQ(view.scroll(), 300);
    // Offsets that are not finite leave the scroll where it was. They are not clamped, so infinity
    // does not jump to the end as the finite 1e9 does below.
    view.scroll_to(std::numeric_limits<double>::quiet_NaN());
    view.scroll_to(std::numeric_limits<double>::infinity());
    EXPECT_EQ(view.scroll(), 300);
    view.scroll_to(-5);
    EXPECT_EQ(view.scroll(), 0);
    view.scroll_to(1e9);
    EXPECT_EQ(view.scroll(), 1712);

    // With the same 312 points of space this makes 392, less than the viewport's 600, so there is
    // nothing to scroll and no bar.
    const Document small = paragraphs(2);  // 80 points
    EditorView short_view = view_of(small);
    EXPECT_EQ(short_view.max_scroll(), 0);
    EXPECT_FALSE(short_view.scrollbar());
}

TEST(ViewState, TheScrollBarOfASixHundredPointViewport) {
    const Document doc = paragraphs(200);
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{10, 20, 800, 600}, 1);
    const auto bar = view.scrollbar();
    ASSERT_TRUE(bar);
    const auto [track, thumb] = *bar;
    // The bar is 8 wide and ends 4 short of the right edge, hence the 12. It also keeps 4 free
    // above and below: y is 20 + 4 and the height 600 - 8. The viewport's own origin is included.
    EXPECT_EQ(track, (Rect{10 + 800 - 12, 24, 8, 592}));
    EXPECT_EQ(thumb.y, track.y);
    EXPECT_GE(thumb.height, 32);
    // At the largest scroll the bottom of the thumb has to meet the bottom of the track exactly,
    // whatever height the thumb was given.
    view.scroll_to(view.max_scroll());
    const auto end = view.scrollbar();
    EXPECT_FLOAT_EQ(end->second.y + end->second.height, track.y + track.height);

    // The two gaps of 4 use up the whole height of 8.
    view.set_geometry(doc, Rect{0, 0, 800, 8}, 1);
    EXPECT_FALSE(view.scrollbar()) << "no track left";
}

TEST(ViewState, ContainerNotesCountDownFromTheLargestIdAndKeepTheirIds) {
    Document doc = parse_markdown("Text[^a] and[^b].\n\n[^a]: First.\n[^b]: Second.\n\nAfter.\n");
    // Whatever the reader makes of the two definitions, a container keeps them as nested notes.
    const bool container = std::any_of(doc.blocks().begin(), doc.blocks().end(), [](const Block& b) {
        return b.kind.is<BlockKind::FootnoteContainer>();
    });
    // If the reader produced no container, one is built by hand, so the checks below have two
    // nested notes in either case.
    if (!container) {
        std::vector<BlockKind> kinds;
        kinds.push_back(BlockKind::Paragraph{RichText::plain("x")});
        BlockKind::FootnoteContainer c;
        c.source = "[^a]: First.\n[^b]: Second.\n";
        c.notes.push_back(FootnoteDef::make("a", {BlockKind::Paragraph{RichText::plain("First.")}}));
        c.notes.push_back(FootnoteDef::make("b", {BlockKind::Paragraph{RichText::plain("Second.")}}));
        kinds.push_back(std::move(c));
        doc = Document::from_kinds(false, std::move(kinds));
    }
    EditorView view = view_of(doc);
    ASSERT_EQ(view.notes().entries.size(), 2u);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Nested notes get synthetic ids from the top of the 64-bit range, which keeps them far from
    // the low ids at the other end, as they share one index with the document's blocks.
    EXPECT_EQ(view.notes().entries[0].id.value, max);
    EXPECT_EQ(view.notes().entries[1].id.value, max - 1);
    // Notes are displayed after the flow, so these two hold the last two places of the index.
    const std::size_t n = view.height_index().len();
    EXPECT_EQ(*view.height_index().id_at(n - 2), max);
    EXPECT_EQ(*view.height_index().id_at(n - 1), max - 1);
    // The synthetic id names no block of the document; the lookup has to lead back to the block
    // the note was projected from.
    EXPECT_EQ(view.source_block_at(n - 1), view.notes().entries[1].target.block());

    // A change that renumbers rebuilds the projection; the notes keep their ids.
    const BlockId first = doc.blocks()[0].id;
    doc.edit_block(first, [](Block& b) {
        b.kind = BlockKind::Paragraph{RichText::plain("no calls now")};
    });
    view.sync_dirty(doc, touched({first}));
    ASSERT_EQ(view.notes().entries.size(), 2u);
    std::vector<std::uint64_t> ids{view.notes().entries[0].id.value, view.notes().entries[1].id.value};
    // Without calls the notes may change places, so the ids are compared as a set. What matters is
    // that no new id was handed out.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{max - 1, max}));
    // Whatever order the entries have now, the end of the index has to list them in the same one.
    const std::size_t m = view.height_index().len();
    std::vector<std::uint64_t> tail{*view.height_index().id_at(m - 2), *view.height_index().id_at(m - 1)};
    EXPECT_EQ(tail, (std::vector<std::uint64_t>{view.notes().entries[0].id.value, view.notes().entries[1].id.value}));
    view.settle(doc);
    EXPECT_TRUE(view.settled());
}

TEST(ViewState, NewListNumberingMovesOnlyOrderedListsAside) {
    const Document doc = parse_markdown("1. one\n2. two\n\n- a\n- b\n\nplain\n");
    EditorView view = view_of(doc);
    view.settle(doc);
    // Each list is one block however many items it has, so the document makes three layouts.
    ASSERT_EQ(view.layouts().size(), 3u);
    ListMarkers markers;
    markers.ordered = OrderedStyle::Outline;
    // The outline style changes only the numbers of the first list. Its layout moves from the
    // current ones to the stale ones, while the bullet list and the paragraph stay, leaving two.
    view.set_list_markers(markers);
    EXPECT_FALSE(view.settled());
    ASSERT_EQ(view.stale_layouts().size(), 1u);
    EXPECT_TRUE(view.stale_layouts().contains(doc.blocks()[0].id));
    view.set_list_markers(markers);  // no change: nothing moves
    EXPECT_EQ(view.layouts().size(), 2u);
    markers.bullets = BulletStyle::preset(BulletStyle::Kind::Diamond);
    view.set_list_markers(markers);
    // Now the bullet list has moved as well, and only the paragraph, which has no markers, is
    // still current.
    EXPECT_EQ(view.layouts().size(), 1u);
    EXPECT_TRUE(view.layouts().contains(doc.blocks()[2].id));
}

TEST(ViewState, SwitchingLayoutModeAtTheTopStaysAtTheTop) {
    const Document doc = paragraphs(100, "some words");
    EditorView view = view_of(doc);
    // At scroll 0 the view has to stay at exactly 0 in both directions, with the space above the
    // first block still showing.
    view.set_layout_mode(doc, LayoutMode::Classic);
    EXPECT_EQ(view.layout_mode(), LayoutMode::Classic);
    view.set_layout_mode(doc, LayoutMode::Responsive);
    EXPECT_EQ(view.scroll(), 0);
    // Away from the top the place is held by the anchor. Settling first means that the switch
    // starts from real heights in the band.
    view.scroll_to(500);
    view.settle(doc);
    const double before = view.scroll();
    view.set_layout_mode(doc, LayoutMode::Classic);
    EXPECT_DOUBLE_EQ(view.scroll(), before) << "the anchor keeps the place";
}

TEST(ViewState, ZoomAndFontReflowOnlyWhenTheyChange) {
    const Document doc = paragraphs(5, "text");
    EditorView view = view_of(doc);
    view.settle(doc);
    // Values equal to the current ones must not reflow, so all five layouts survive both calls.
    view.set_zoom(doc, 1);
    view.set_font(doc, view.font());
    EXPECT_EQ(view.layouts().size(), 5u);
    view.set_zoom(doc, 1.25f);
    EXPECT_TRUE(view.layouts().empty());
    EXPECT_FLOAT_EQ(view.zoom(), 1.25f);
    // Unlike a NaN scroll offset, a NaN zoom is not ignored: it replaces the 1.25 with 1.
    view.set_zoom(doc, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(view.zoom(), 1);
    view.set_zoom(doc, -3);
    EXPECT_FLOAT_EQ(view.zoom(), 1) << "a zoom that is not positive counts as 1";
}

TEST(ViewState, LookupsStopOnIndicesOutsideTheView) {
    const Document doc = paragraphs(2);
    const EditorView view = view_of(doc);
    EXPECT_EQ(view.block_id_at(doc, 1), doc.blocks()[1].id);
    // Two blocks have the indices 0 and 1, so 2 is the first one outside. The message is matched
    // as well, which makes its wording part of what is tested.
    EXPECT_DEATH(view.display_id_at(2), "live projected block");
    EXPECT_DEATH(view.block_id_at(doc, 5), "live projected block");
}

TEST(ViewState, SearchRangesSpanEachBlocksMatches) {
    using search::SearchMatch;
    std::vector<SearchMatch> matches{{BlockId{1}, SubTarget::body(), {0, 1}},
                                     {BlockId{1}, SubTarget::body(), {4, 5}},
                                     {BlockId{3}, SubTarget::body(), {2, 3}}};
    // Each range holds positions in the match list, the end excluded: block 1 owns matches 0 and
    // 1, hence 0 to 2, and block 3 owns match 2, hence 2 to 3. One pair can describe only
    // neighbours, so the matches of a block have to stand together in the list.
    const SearchHighlights h = block_index_ranges(matches, 3);
    EXPECT_FALSE(h.active) << "an index past the matches is none";
    EXPECT_EQ(h.ranges.at(BlockId{1}), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(h.ranges.at(BlockId{3}), (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_EQ(block_index_ranges(matches, 1).active, 1u);
}

}  // namespace
}  // namespace morv
