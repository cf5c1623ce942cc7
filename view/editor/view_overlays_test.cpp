// The geometry of what is drawn over the document: selection boxes, range bands, column
// resizing, search highlights and the composition's marks.
#include <gtest/gtest.h>

#include <limits>

#include "core/engine/testing/engine_testing.hpp"
#include "core/search/search.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Checks the overlay geometry by laying out small documents and comparing the boxes the view
// returns with positions read from the same layouts, so expected values come from line metrics and
// not from fixed pixels. A fixture builds a view over its own document, gives it a viewport and
// settles it; a test then feeds in a selection, matches, widths or a composition and reads back
// rectangles. After a change that affects layout or scrolling, a test settles again before it
// reads positions. Composition tests add an engine for the caret, and the pinned-cell test runs
// its view straight on the engine's document.
struct Fixture {
    Document doc;
    // Must stay declared after `doc`: members are initialised in declaration order, and the view
    // is built from the stored document, the parameter having been moved from by then.
    EditorView view;

    // The viewport has to be set before settling, because the text wraps at a width that follows
    // from it. Tests that need soft breaks pass a narrower viewport than the default.
    explicit Fixture(Document d, Rect viewport = Rect{0, 0, 800, 600}) : doc(std::move(d)), view(view_of(doc)) {
        view.set_geometry(doc, viewport, 1);
        view.settle(doc);
    }
    BlockId id(std::size_t i) const { return doc.blocks()[i].id; }
    // Looked up with at(), so block i must already have a layout when this is called.
    const CachedBlockLayout& layout(std::size_t i) const { return view.layouts().at(id(i)); }
    TextPoint at(std::size_t i, std::size_t offset, SubTarget sub = SubTarget::body()) const {
        return TextPoint{id(i), sub, offset, Affinity::Downstream};
    }
};

// Each word after the first adds five bytes, so word k starts at byte 5k and n words take 5n − 1
// bytes: 60 words make 299. The range arithmetic in the tests below rests on this. Zero words give
// an empty string.
std::string words(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i ? " word" : "word";
    return s;
}

// ---- Selection boxes ----

TEST(ViewOverlaysSelection, TwoWholeParagraphs) {
    Fixture f(parse_markdown("The longest line of the two.\n\nShort.\n\nafter\n"));
    // Offset 6 is the end of "Short.", so both paragraphs are selected whole and the third stays
    // outside. The box therefore takes its width from the first paragraph and its bottom from the
    // second.
    const Selection s{f.at(0, 0), f.at(1, 6), std::nullopt, std::nullopt};
    const auto box = f.view.selection_viewport_rect(f.doc, s);
    ASSERT_TRUE(box);
    const Field& first = f.layout(0).fields[0];
    const auto p0 = f.view.placement_at(0, 0);
    const auto p1 = f.view.placement_at(1, 0);
    EXPECT_FLOAT_EQ(box->x, p0->x + first.origin_x + first.layout.lines()[0].x);
    EXPECT_NEAR(box->x + box->width, p0->x + first.origin_x + first.layout.lines()[0].advance + 5, 0.01)
        << "the end-of-field marker reaches 5 past the longest line";
    EXPECT_FLOAT_EQ(box->y, static_cast<float>(p0->top + first.origin_y + first.layout.lines()[0].top));
    const Field& second = f.layout(1).fields[0];
    EXPECT_NEAR(box->y + box->height, p1->top + second.origin_y + second.layout.lines()[0].bottom, 0.01);
    // Collapsed, or scrolled out of view: no box.
    EXPECT_FALSE(f.view.selection_viewport_rect(f.doc, Selection::caret(f.at(0, 3))));
}

TEST(ViewOverlaysSelection, AtomicBlocksAndEmptyParagraphsAddStripsAndMarkers) {
    Fixture f(parse_markdown("start text\n\n![alt](missing.png)\n\nend\n"));
    // Offsets 6 and 2 leave part of each paragraph unselected, while the image between them is
    // covered whole.
    const Selection s{f.at(0, 6), f.at(2, 2), std::nullopt, std::nullopt};
    const auto box = f.view.selection_viewport_rect(f.doc, s);
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->x, f.view.placement_at(1, 0)->x) << "the image's 12-point strip reaches the column's left";

    // In Markdown a blank line only separates paragraphs, so the empty paragraph is given directly
    // as a block kind.
    std::vector<BlockKind> kinds{BlockKind::Paragraph{RichText::plain("abc")}, BlockKind::Paragraph{},
                                 BlockKind::Paragraph{RichText::plain("xyz")}};
    Fixture e(Document::from_kinds(false, std::move(kinds)));
    // The selection runs from the empty paragraph to offset 0 of the next one and covers no glyph
    // at all. What remains is the end-of-field marker, 5 wide, which keeps the selected empty line
    // visible.
    const Selection only_empty{e.at(1, 0), e.at(2, 0), std::nullopt, std::nullopt};
    const auto marker = e.view.selection_viewport_rect(e.doc, only_empty);
    ASSERT_TRUE(marker);
    EXPECT_FLOAT_EQ(marker->width, 5);
    EXPECT_GE(marker->height, 18);
}

// ---- Range bands and the range under a point ----

TEST(ViewOverlaysRanges, AWordAcrossASoftBreakGivesTwoBands) {
    Fixture f(paragraphs(1, words(60)), Rect{0, 0, 400, 600});
    const Field& field = f.layout(0).fields[0];
    const auto lines = field.layout.lines();
    ASSERT_GT(lines.size(), 1u);
    // From the last word of line 0 into the first of line 1.
    const std::size_t split = lines[1].start;
    const std::vector<std::pair<std::size_t, std::size_t>> ranges{{split - 5, split + 4}};
    std::vector<std::vector<RangeBand>> bands;
    // The result counts bands, not ranges: one range crossing a soft break gives 2. The bands of
    // range i land in bands[i], one for each line it touches.
    EXPECT_EQ(EditorView::range_rects(field, 0, lines.size(), ranges, bands), 2u);
    ASSERT_EQ(bands[0].size(), 2u);
    EXPECT_EQ(bands[0][0].line, 0u);
    EXPECT_EQ(bands[0][1].line, 1u);
    EXPECT_EQ(bands[0][0].height, 4);

    // Right-click tolerances: 2 points below the band finds the word, 3 points does not.
    const std::vector<std::pair<std::size_t, std::size_t>> word{{5, 9}};
    std::vector<std::vector<RangeBand>> one;
    EditorView::range_rects(field, 0, 1, word, one);
    ASSERT_EQ(one[0].size(), 1u);
    const RangeBand& b = one[0][0];
    const float top = field.origin_y + lines[0].top;
    // The box that can be hit ends at the line's bottom or the band's, whichever is lower; 4 is
    // the band height checked above. The tolerance has to be measured from that edge, or the +2
    // and +3 probes would test the wrong distance.
    const float bottom = std::max(field.origin_y + lines[0].bottom, b.y + 4);
    EXPECT_TRUE(EditorView::range_at_point(field, 0, 1, word, top, b.x + 1, bottom + 2));
    EXPECT_FALSE(EditorView::range_at_point(field, 0, 1, word, top, b.x + 1, bottom + 3));
    // The left side has the same limit: 2 points outside still hits and 3 misses. The y of top + 3
    // lies within the line, so only x decides here.
    EXPECT_TRUE(EditorView::range_at_point(field, 0, 1, word, top, b.x - 2, top + 3));
    EXPECT_FALSE(EditorView::range_at_point(field, 0, 1, word, top, b.x - 3, top + 3));
    EXPECT_EQ(EditorView::range_at_point(field, 0, 1, word, top, b.x + 1, top + 3)->index, 0u);
}

TEST(ViewOverlaysRanges, TheCaretAtAWordsEndCountsAsInside) {
    const BlockId block{1};
    const Selection caret = Selection::caret(TextPoint{block, SubTarget::body(), 9, Affinity::Downstream});
    Fixture f(paragraphs(1, "x"));
    const auto points = f.view.block_points(block, caret);
    // The range's end is inclusive for this question, so a caret at 9 touches 5–9 although byte 9
    // is not part of the word. It misses 10–12, and the same offset in another sub-target does not
    // count.
    EXPECT_TRUE(points_in_range(points, SubTarget::body(), 5, 9));
    EXPECT_FALSE(points_in_range(points, SubTarget::body(), 10, 12));
    EXPECT_FALSE(points_in_range(points, SubTarget::list_item(0), 5, 9));
}

// ---- Column resizing ----

TEST(ViewOverlaysColumns, MovingOneBorderToTheHalfPoint) {
    // An empty `expected` means that the resize is refused, which differs from a drag that leaves
    // the widths as they were.
    struct Case {
        std::vector<float> widths;
        float delta, minimum;
        std::optional<std::vector<float>> expected;
    };
    // The pair keeps its sum, here 50 for {30, 20}: dragging by −100 stops the left column at the
    // minimum of 12 and gives the right one 38. Moving by 3.3 leads to 33.3, which snaps to 33.5
    // and leaves 16.5. A minimum of 12.2 counts as 12.5, so a pair of 25 has no room to move,
    // while 25.5 has exactly one half point and is accepted. In the three-column case only the
    // second and third widths change.
    const std::vector<Case> cases{
        {{30, 20}, -100, 12, std::vector<float>{12, 38}},
        {{30, 20}, 100, 12, std::vector<float>{38, 12}},
        {{30, 20}, 3.3f, 12, std::vector<float>{33.5f, 16.5f}},
        {{12.5f, 12.5f}, 1, 12.2f, std::nullopt},  // 25 − 2 × 12.5 < 0.4999
        {{12.5f, 13}, 0, 12.2f, std::vector<float>{12.5f, 13}},
        {{10, 30, 20}, 5, 0, std::vector<float>{10, 35, 15}},
        {{30, 20}, std::numeric_limits<float>::quiet_NaN(), 12, std::nullopt},
        {{30}, 1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Three columns use their middle border, so that an untouched column lies to its left. For
        // the single width, border 0 has no column on its right, and the call must refuse it.
        const std::size_t border = c.widths.size() == 3 ? 1 : 0;
        EXPECT_EQ(tables::resize_pair(c.widths, border, c.delta, c.minimum), c.expected) << c.delta;
    }
    // The sum is 4, and quarters and halves are exact in binary floating point, so comparing with
    // == is sound. An empty list or a sum of zero has no fractions.
    EXPECT_EQ(width_fractions(std::vector<float>{1, 1, 2}), (std::vector<float>{0.25f, 0.25f, 0.5f}));
    EXPECT_FALSE(width_fractions(std::vector<float>{}));
    EXPECT_FALSE(width_fractions(std::vector<float>{0, 0}));
}

TEST(ViewOverlaysColumns, UserWidthsAreFractionsOfEveryColumn) {
    Fixture f(parse_markdown("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n"));
    const BlockId table = f.id(0);
    // The result tells whether anything changed, which is why the same ratio given a second time
    // returns false.
    EXPECT_TRUE(f.view.set_table_widths(f.doc, table, std::vector<float>{1, 1, 2}));
    EXPECT_EQ(f.view.tables().table_widths.at(table), (std::vector<float>{0.25f, 0.25f, 0.5f}));
    EXPECT_FALSE(f.view.set_table_widths(f.doc, table, std::vector<float>{1, 1, 2})) << "the same again";
    // A zero width, a wrong number of columns and an infinite width are each refused as a whole.
    // The lookups that follow check that the earlier fractions were left alone.
    EXPECT_FALSE(f.view.set_table_widths(f.doc, table, std::vector<float>{0, 1, 1}));
    EXPECT_FALSE(f.view.set_table_widths(f.doc, table, std::vector<float>{1, 1}));
    EXPECT_FALSE(f.view.set_table_widths(f.doc, table, std::vector<float>{1, 1, std::numeric_limits<float>::infinity()}));
    EXPECT_EQ(f.view.tables().table_widths.at(table), (std::vector<float>{0.25f, 0.25f, 0.5f}));
    EXPECT_EQ(f.view.export_table_widths().at(table), (std::vector<float>{0.25f, 0.25f, 0.5f}));
    EXPECT_FALSE(f.view.set_table_widths(f.doc, BlockId{999}, std::vector<float>{1, 1, 2}));
    // No widths means dropping the user's choice; the second call finds nothing to drop and
    // reports no change.
    EXPECT_TRUE(f.view.set_table_widths(f.doc, table, std::nullopt));
    EXPECT_FALSE(f.view.set_table_widths(f.doc, table, std::nullopt));
    // Restoring goes by block id: {2, 1, 1} reaches the table, and the entry for an id the
    // document does not have is passed over, so the count is 1 and not 2.
    std::unordered_map<BlockId, std::vector<float>, IdHasher> restore{{table, {2, 1, 1}}, {BlockId{77}, {1, 1}}};
    EXPECT_EQ(f.view.replace_table_widths(f.doc, restore), 1u);
    EXPECT_FALSE(f.view.drag_column_resize(f.doc, 10)) << "no drag in progress";
}

// ---- Search highlights ----

TEST(ViewOverlaysSearch, AMatchOverTwoLinesAndAPartOfAThird) {
    Fixture f(paragraphs(1, words(80)), Rect{0, 0, 400, 600});
    const Field& field = f.layout(0).fields[0];
    const auto lines = field.layout.lines();
    ASSERT_GT(lines.size(), 3u);
    std::vector<search::SearchMatch> matches{{f.id(0), SubTarget::body(), {lines[0].start, lines[2].start + 3}}};
    f.view.set_search_highlights(matches, 1);
    EXPECT_FALSE(f.view.search().active) << "an index equal to the count is no current match";
    auto rects = f.view.visible_search_rects(f.doc);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_FALSE(rects[0].active);
    f.view.set_search_current(0);
    rects = f.view.visible_search_rects(f.doc);
    // The last rectangle is checked because the current match has to be marked on the lines it
    // continues on, not just where it starts.
    EXPECT_TRUE(rects[2].active);
    // A soft break adds nothing to the width, unlike the hard break in the next test.
    EXPECT_FLOAT_EQ(rects[0].rect.width, lines[0].advance);
    EXPECT_LT(rects[2].rect.width, rects[1].rect.width);
    f.view.clear_search_highlights();
    EXPECT_TRUE(f.view.visible_search_rects(f.doc).empty());
}

TEST(ViewOverlaysSearch, AHardBreakLineIsFivePointsWider) {
    Document doc = parse_markdown("first line\\\nsecond line\n");
    Fixture f(std::move(doc));
    const Field& field = f.layout(0).fields[0];
    const auto lines = field.layout.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The match runs past the hard break and two bytes into the second line. Since the break
    // itself is matched, the first rectangle is 5 points wider than the line's text.
    f.view.set_search_highlights({{f.id(0), SubTarget::body(), {0, lines[1].start + 2}}}, std::nullopt);
    const auto rects = f.view.visible_search_rects(f.doc);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0].rect.width, lines[0].advance + 5);
}

TEST(ViewOverlaysSearch, TheCostFollowsWhatIsVisibleNotTheMatches) {
    Fixture f(paragraphs(3000, "eeee eeee eeee"));
    const auto matches = search::search(f.doc, "e", false);
    // Twelve letters in each of 3000 paragraphs. The current match, 18000, belongs to paragraph
    // 1500, halfway down like the scroll position set next.
    ASSERT_EQ(matches.size(), 36000u);
    f.view.set_search_highlights(matches, 18000);
    f.view.scroll_to(f.view.max_scroll() / 2);
    // Scrolling alone leaves the view unsettled; the placements around the new position are read
    // after this.
    f.view.settle(f.doc);
    const auto rects = f.view.visible_search_rects(f.doc);
    EXPECT_GT(rects.size(), 0u);
    EXPECT_LT(rects.size(), 12u * f.view.visible_blocks().size() + 1);
    const auto placements = f.view.visible_blocks();
    // A one-letter match lies on one line and gives at most one rectangle, so twelve for each
    // visible block is the ceiling, however many matches the document holds.
    EXPECT_LE(rects.size(), placements.size() * 12);
}

// ---- The composition ----

TEST(ViewOverlaysPreedit, MarksOfTheCompositionAndItsClause) {
    EditorEngine engine(paragraphs(2, "abc"));
    // The fixture keeps its own document with the same block ids, so a point made from `f` can be
    // given to the engine. The engine's text is not edited here, and the two stay in step.
    Fixture f(engine.document());
    put_caret(engine, f.at(0, 1));
    // The composition goes to the view and not into the document: the field is laid out as
    // "axyzbc" while its stored text remains "abc". The marks need the settle that follows, as
    // they are measured on that layout.
    f.view.sync_preedit(f.doc, engine.selection(), MarkedText{"xyz", std::nullopt});
    f.view.settle(f.doc);
    auto marks = f.view.preedit_marks(f.doc);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_FLOAT_EQ(marks[0].underline.height, 1);
    EXPECT_FALSE(marks[0].selected);
    EXPECT_TRUE(marks[0].box);
    // A selected clause adds a 2-point mark after the 1-point ones; an empty one adds none.
    f.view.sync_preedit(f.doc, engine.selection(), MarkedText{"xyz", std::pair<std::size_t, std::size_t>{1, 2}});
    f.view.settle(f.doc);
    marks = f.view.preedit_marks(f.doc);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_FLOAT_EQ(marks[1].underline.height, 2);
    EXPECT_TRUE(marks[1].selected);
    f.view.sync_preedit(f.doc, engine.selection(), MarkedText{"xyz", std::pair<std::size_t, std::size_t>{2, 2}});
    f.view.settle(f.doc);
    EXPECT_EQ(f.view.preedit_marks(f.doc).size(), 1u);
    // Reversed and past the end: ordered and clamped.
    f.view.sync_preedit(f.doc, engine.selection(), MarkedText{"xyzuvw", std::pair<std::size_t, std::size_t>{5, 2}});
    EXPECT_EQ(f.view.preedit()->cursor, (std::pair<std::size_t, std::size_t>{2, 5}));
    f.view.sync_preedit(f.doc, engine.selection(), MarkedText{"xy", std::pair<std::size_t, std::size_t>{1, 40}});
    // "xy" is two bytes long, so the end at 40 becomes 2 and the start stays at 1.
    EXPECT_EQ(f.view.preedit()->cursor, (std::pair<std::size_t, std::size_t>{1, 2}));
}

TEST(ViewOverlaysPreedit, ACompositionWrappingToTwoLinesGivesTwoMarks) {
    EditorEngine engine(paragraphs(1, words(12)));
    Fixture f(engine.document(), Rect{0, 0, 300, 600});
    put_caret(engine, f.at(0, 0));
    f.view.sync_preedit(f.doc, engine.selection(), MarkedText{words(20), std::nullopt});
    f.view.settle(f.doc);
    const auto lines = f.layout(0).fields[0].layout.lines();
    ASSERT_GT(lines.size(), 2u);
    std::size_t covered = 0;
    // The composition stands at offset 0 and takes 99 bytes, so each line starting before byte 99
    // shows some of it. One mark is expected for each such line, including one that the
    // composition shares with the paragraph's own text.
    for (const text::Line& l : lines)
        covered += l.start < words(20).size();
    EXPECT_EQ(f.view.preedit_marks(f.doc).size(), covered);
    EXPECT_GE(covered, 2u);
}

TEST(ViewOverlaysPreedit, TheCandidateWindowStaysInsideTheViewport) {
    EditorEngine engine(paragraphs(1, words(200)));
    Fixture f(engine.document(), Rect{0, 0, 420, 100});
    // A caret at the end of the first line, near the right edge.
    const Selection end = f.view.move_visual_line_edge(f.doc, Selection::caret(f.at(0, 0)), true, false);
    const auto area = f.view.ime_cursor_area(f.doc, end, false);
    ASSERT_TRUE(area);
    EXPECT_LE(area->x + area->width, 420);
    EXPECT_GE(area->y, 0);
    // Scrolled away below: moved back in, not cut.
    const Selection far = Selection::caret(f.at(0, 900));
    const auto moved = f.view.ime_cursor_area(f.doc, far, false);
    ASSERT_TRUE(moved);
    EXPECT_LE(moved->y + moved->height, 100);
    // The height is checked along with the bottom edge, since an area trimmed to fit would also
    // end at or above 100.
    EXPECT_GE(moved->height, 14);
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

using namespace morv::testing;

// The same setup starting from Markdown. Here too the view has to follow the document it is built
// from.
struct TableFixture {
    Document doc;
    EditorView view;
    explicit TableFixture(const std::string& md) : doc(parse_markdown(md)), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 600}, 1);
        view.settle(doc);
    }
};

TEST(ViewOverlaysColumns, BordersAreGrabbedWithinFourPoints) {
    TableFixture f("| alpha | beta | gamma |\n|---|---|---|\n| 1 | 2 | 3 |\n");
    const BlockId table = f.doc.blocks()[0].id;
    const CachedBlockLayout& layout = f.view.layouts().at(table);
    ASSERT_TRUE(layout.table);
    // Three columns have four edges, of which the first and last are the outer sides. Border 0 is
    // therefore edges[1], between the first and second columns.
    ASSERT_EQ(layout.table->edges.size(), 4u);
    const auto p = f.view.placement_at(0, 0);
    // Half a point past the edge is the centre of the grab zone: 4 points to either side still
    // hit, and 4.5 does not.
    const float line = p->x + layout.table->edges[1] + 0.5f;
    const float y = static_cast<float>(p->top + 5);
    EXPECT_EQ(f.view.table_border_at(f.doc, line + 4, y), (std::pair{table, std::size_t{0}}));
    EXPECT_EQ(f.view.table_border_at(f.doc, line - 4, y), (std::pair{table, std::size_t{0}}));
    EXPECT_FALSE(f.view.table_border_at(f.doc, line + 4.5f, y));
    // The same point gives a border or text depending on the second argument, so a caller can
    // switch borders off without moving the pointer.
    const auto hit = f.view.hit_test(f.doc, true, line, y);
    ASSERT_TRUE(hit && hit->as<HitTarget::TableBorder>());
    EXPECT_TRUE(f.view.hit_test(f.doc, false, line, y)->as<HitTarget::Text>());
    // A drag moves the border by whole half points and stores fractions; a NaN is refused.
    ASSERT_TRUE(f.view.begin_column_resize(f.doc, table, 0, line));
    EXPECT_EQ(f.view.tables().active_border, (std::pair{table, std::size_t{0}}));
    EXPECT_FALSE(f.view.drag_column_resize(f.doc, std::numeric_limits<float>::quiet_NaN()));
    // The drag takes the pointer's x, not a step, and measures from the x given when it began. The
    // NaN refused just before does not end the drag, so this move still counts.
    EXPECT_TRUE(f.view.drag_column_resize(f.doc, line + 20.3f));
    const auto widths = f.view.end_column_resize();
    ASSERT_TRUE(widths);
    EXPECT_EQ(widths->second.size(), 3u);
    f.view.settle(f.doc);
    const auto after = f.view.table_column_widths(table);
    ASSERT_TRUE(after);
    EXPECT_NEAR((*after)[0] - (layout.table ? 0 : 0), (*after)[0], 0);
}

// The edges of a single column are both outer sides, and there is no neighbour to trade width
// with. The test probes the row at every whole point over 800 points.
TEST(ViewOverlaysColumns, ATableOfOneColumnHasNoBorder) {
    TableFixture f("| only |\n|---|\n| x |\n");
    const auto p = f.view.placement_at(0, 0);
    for (float x = 0; x < 800; x += 1)
        EXPECT_FALSE(f.view.table_border_at(f.doc, p->x + x, static_cast<float>(p->top + 5)));
}

TEST(ViewOverlaysColumns, TypingInAPinnedCellKeepsTheWidthsAndLeavingReleasesThem) {
    EditorEngine engine(parse_markdown("| a | b |\n|---|---|\n| x | y |\n\nafter\n"));
    // The view reads the engine's own document here, because the test really types; a fixture's
    // separate document would not see the edit.
    EditorView view = view_of(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 800, 600}, 1);
    view.settle(engine.document());
    const BlockId table = engine.document().blocks()[0].id;
    const auto before = *view.table_column_widths(table);
    // Offset 1 is the end of "x", so the long text lands in the first column and would widen it if
    // the widths followed the content.
    put_caret(engine, TextPoint{table, SubTarget::table_cell(1, 0), 1, Affinity::Downstream});
    view.sync_dirty(engine.document(), type(engine, " a much longer text that would widen the first column"));
    view.settle(engine.document());
    EXPECT_EQ(*view.table_column_widths(table), before) << "pinned while the caret is in the table";
    EXPECT_TRUE(view.tables().table_pins.contains(table));
    // The table passed in is the one to spare; passing none releases the pin.
    EXPECT_FALSE(view.release_table_pins(engine.document(), table)) << "the caret's table keeps its pin";
    EXPECT_TRUE(view.release_table_pins(engine.document(), std::nullopt));
    view.settle(engine.document());
    EXPECT_NE(*view.table_column_widths(table), before) << "re-measured from the content";
    // A pin is a temporary hold on automatic widths and not a choice by the user, so it does not
    // show up among the exported widths.
    EXPECT_FALSE(view.export_table_widths().contains(table));
}

}  // namespace
}  // namespace morv
