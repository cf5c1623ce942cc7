// Hit testing, caret geometry and motion, and mouse selection.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/testing/suites.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Tests the way from a viewport point to a text position or object and back to a drawn caret, and
// the caret moves and mouse selections built on it. Fixture and Laid each keep a document beside a
// view that has been given its geometry and settled, since the tests read finished layouts. Tests
// take a field's block-local geometry, turn it into a viewport point through the block's
// placement, and pass that to hit_test or click_selection. Later tests run the round trip over
// real documents and compare double-click words with segments from ICU. The view keeps state
// between calls, such as the scroll position and the goal column, so the order of moves within a
// test matters.
TextPoint text_at(const std::optional<HitTarget>& hit) {
    EXPECT_TRUE(hit && hit->as<HitTarget::Text>());
    return hit && hit->as<HitTarget::Text>() ? hit->as<HitTarget::Text>()->point : TextPoint{};
}

// No space follows the last word: 80 words make 80 × 4 + 79 = 399 bytes.
std::string words(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i ? " word" : "word";
    return s;
}

// The document is declared before the view because the view is built from it, and members are
// initialised in the order of declaration.
struct Fixture {
    Document doc;
    EditorView view;

    explicit Fixture(Document d, Rect viewport = Rect{0, 0, 800, 600}) : doc(std::move(d)), view(view_of(doc)) {
        view.set_geometry(doc, viewport, 1);
        view.settle(doc);
    }
    const Block& block(std::size_t i) const { return doc.blocks()[i]; }
    // The viewport point of a block-local point of display block i.
    std::pair<float, float> at(std::size_t i, float x, float y) {
        // The local y goes into the lookup as well as into the sum. The result is dereferenced
        // directly, so block i must have a placement at that height.
        const auto p = view.placement_at(i, y);
        return {p->x + x, static_cast<float>(view.viewport().y + p->top + y)};
    }
};

TEST(ViewHit, TheViewportsRightAndBottomEdgesAreOutside) {
    // The viewport spans 10 to 310 across and 20 to 220 down. The left and top edges belong to it,
    // while x = 310 and y = 220 are already outside.
    Fixture f(paragraphs(3, "text"), Rect{10, 20, 300, 200});
    EXPECT_TRUE(f.view.hit_test(f.doc, true, 10, 20));
    EXPECT_FALSE(f.view.hit_test(f.doc, true, 310, 100));
    EXPECT_FALSE(f.view.hit_test(f.doc, true, 100, 220));
    EXPECT_FALSE(f.view.hit_test(f.doc, true, 9.99f, 100));
    // Comparisons with NaN are false, so a bounds check written as a rejection would let it
    // through; here it must miss like infinity does.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(f.view.hit_test(f.doc, true, nan, 100));
    EXPECT_FALSE(f.view.hit_test(f.doc, true, 100, inf));
    // With no height there is no point inside, not even the corner, and a drag has nothing to
    // clamp to.
    f.view.set_geometry(f.doc, Rect{0, 0, 300, 0}, 1);
    EXPECT_FALSE(f.view.hit_test(f.doc, true, 0, 0));
    EXPECT_FALSE(f.view.drag_selection(f.doc, Selection{}, 0, 0));
}

TEST(ViewHit, AboveTheFirstBlockAndBelowTheLast) {
    Fixture f(parse_markdown("first paragraph\n\nlast one\n"));
    // Above the first block the x of 200 plays no part: the answer is the start of its text.
    const TextPoint above = text_at(f.view.hit_test(f.doc, true, 200, 30));
    EXPECT_EQ(above, (TextPoint{f.block(0).id, SubTarget::body(), 0, Affinity::Downstream}));
    // "last one" has 8 bytes, so a point far below gives its end.
    const TextPoint below = text_at(f.view.hit_test(f.doc, true, 200, 590));
    EXPECT_EQ(below, (TextPoint{f.block(1).id, SubTarget::body(), 8, Affinity::Downstream}));
}

TEST(ViewHit, BelowATrailingClosedBlockIsItsGap) {
    struct Case {
        const char* markdown;
        bool gap;
    };
    // Code, tables, images, rules and display math at the end offer a gap below them. A list or a
    // quote does not, and there the hit is ordinary text.
    for (const Case& c : {Case{"text\n\n```\ncode\n```\n", true}, Case{"text\n\n| a |\n|---|\n| b |\n", true},
                          Case{"text\n\n![alt](x.png)\n", true}, Case{"text\n\n---\n", true},
                          Case{"text\n\n$$\nx^2\n$$\n", true}, Case{"text\n\n- item\n", false},
                          Case{"text\n\n> quote\n", false}}) {
        Fixture f(parse_markdown(c.markdown));
        const auto hit = f.view.hit_test(f.doc, true, 200, 590);
        ASSERT_TRUE(hit) << c.markdown;
        if (c.gap) {
            ASSERT_TRUE(hit->as<HitTarget::TrailingGap>()) << c.markdown;
            EXPECT_EQ(hit->as<HitTarget::TrailingGap>()->block, f.doc.blocks().back().id);
            EXPECT_EQ(f.view.trailing_escape_block(f.doc), f.doc.blocks().back().id);
            // Not interactive: the end of the last block.
            EXPECT_TRUE(f.view.hit_test(f.doc, false, 200, 590)->as<HitTarget::Text>());
        } else {
            EXPECT_TRUE(hit->as<HitTarget::Text>()) << c.markdown;
            EXPECT_FALSE(f.view.trailing_escape_block(f.doc));
        }
    }
    // A plain-text document never has one.
    Document plain = Document::from_kinds(true, {BlockKind::Paragraph{RichText::plain("x")}});
    // The plain-text flag alone decides here: the paragraph would not offer a gap in markdown
    // either, but the query must also hold for this kind of document.
    Fixture p(std::move(plain));
    EXPECT_FALSE(p.view.trailing_escape_block(p.doc));
}

TEST(ViewHit, FieldsAreFoundByRowThenByNearestField) {
    // Two rows of two cells: boxes 0–20 and 30–50 high, columns 0–100 and 110–200.
    std::vector<Field> fields(4);
    // Each row is x, y, width and height.
    const float boxes[4][4] = {{0, 0, 100, 20}, {110, 0, 90, 20}, {0, 30, 100, 20}, {110, 30, 90, 20}};
    for (int i = 0; i < 4; ++i)
        fields[i].box = FieldBox{boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]};
    struct Case {
        float x, y;
        int expected;
    };
    // The row is chosen first, by vertical distance: y = 24 is 4 from the upper row's bottom and 6
    // from the lower row's top, so the upper one wins. The column follows within that row, and
    // points far outside go to the nearest row and field.
    for (const Case& c : {Case{50, 10, 0}, Case{150, 10, 1}, Case{50, 24, 0}, Case{50, 25, 2} /* halfway: lower */,
                          Case{50, 26, 2}, Case{105, 40, 2} /* halfway between cells: left */, Case{106, 40, 3},
                          Case{-50, 500, 2}, Case{500, -50, 1}}) {
        EXPECT_EQ(field_at_point(fields, c.x, c.y), &fields[c.expected]) << c.x << "," << c.y;
    }
    EXPECT_EQ(field_at_point({}, 0, 0), nullptr);
    // Going down from field 1 with x = 0 gives field 2, not field 3 below it: the column comes
    // from the x passed in, not from the starting field.
    EXPECT_EQ(adjacent_field_row(fields, &fields[1], true, 0), &fields[2]);
    EXPECT_EQ(adjacent_field_row(fields, &fields[3], false, 190), &fields[1]);
    EXPECT_EQ(adjacent_field_row(fields, &fields[2], true, 0), nullptr);
    // Without a starting field, going up enters at the last row, where x = 150 falls into field 3.
    EXPECT_EQ(adjacent_field_row(fields, nullptr, false, 150), &fields[3]);
}

TEST(ViewHit, ChipsAreNarrowedExceptInlineMath) {
    // "see " takes bytes 0 to 4, so the footnote reference stands at offset 4.
    std::vector<InlineRun> runs{InlineRun{"see ", {}, {}, {}}, InlineRun::of_atom(FootnoteRef{"n", "n"}),
                                InlineRun{" and ", {}, {}, {}}, InlineRun::of_atom(InlineMath{"x^2", false}),
                                InlineRun{" end", {}, {}, {}}};
    Fixture f(Document::from_kinds(false, {BlockKind::Paragraph{RichText::from_runs(runs)},
                                           BlockKind::FootnoteDefinition{FootnoteDef::make("n", {BlockKind::Paragraph{RichText::plain("note")}})}}));
    const CachedBlockLayout& layout = f.view.layouts().at(f.block(0).id);
    const Field& field = layout.fields.at(0);
    const auto chips = chip_rects(field, 0, 0);
    ASSERT_EQ(chips.size(), 2u);
    const text::PlacedBox& note_box = field.layout.boxes()[0];
    // A footnote chip loses 0.6 points at each side of its placed box, 1.2 in all, and its width
    // never goes below zero.
    EXPECT_FLOAT_EQ(chips[0].rect.x, field.origin_x + note_box.x + 0.6f);
    EXPECT_FLOAT_EQ(chips[0].rect.width, std::max(note_box.width - 1.2f, 0.f));
    const text::PlacedBox& math_box = field.layout.boxes()[1];
    EXPECT_FLOAT_EQ(chips[1].rect.x, field.origin_x + math_box.x);
    EXPECT_FLOAT_EQ(chips[1].rect.width, math_box.width);

    // On the chip: the chip; within 0.6 of its left end: text.
    const float mid_y = chips[0].rect.y + chips[0].rect.height / 2;
    auto [x, y] = f.at(0, chips[0].rect.x + chips[0].rect.width / 2, mid_y);
    const auto hit = f.view.hit_test(f.doc, true, x, y);
    ASSERT_TRUE(hit && hit->as<HitTarget::FootnoteChip>());
    EXPECT_EQ(hit->as<HitTarget::FootnoteChip>()->key, "n");
    EXPECT_EQ(hit->as<HitTarget::FootnoteChip>()->offset, 4u);
    EXPECT_EQ(hit->as<HitTarget::FootnoteChip>()->number, 1u);
    // 0.3 left of the narrowed chip is still within the placed box but in the strip cut off, so it
    // counts as text.
    auto [ex, ey] = f.at(0, chips[0].rect.x - 0.3f, mid_y);
    EXPECT_TRUE(f.view.hit_test(f.doc, true, ex, ey)->as<HitTarget::Text>());
    // Looked through when not interactive.
    EXPECT_TRUE(f.view.hit_test(f.doc, false, x, y)->as<HitTarget::Text>());
    // 0.2 inside the left edge would fall in such a strip on a footnote chip; a formula keeps its
    // full box, so this point hits it.
    auto [mx, my] = f.at(0, chips[1].rect.x + 0.2f, chips[1].rect.y + chips[1].rect.height / 2);
    const auto math = f.view.hit_test(f.doc, true, mx, my);
    ASSERT_TRUE(math && math->as<HitTarget::InlineMath>());
    EXPECT_EQ(math->as<HitTarget::InlineMath>()->tex, "x^2");
    // The footnote preview anchors at the chip under the caret.
    const auto rect = f.view.footnote_ref_rect(f.doc, TextPoint{f.block(0).id, SubTarget::body(), 4, Affinity::Downstream});
    // The preview must use the same narrowed rectangle that the hit test reports.
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, hit->as<HitTarget::FootnoteChip>()->rect);
}

TEST(ViewHit, TaskBoxesAreObjectsOnlyWhenInteractive) {
    Fixture f(parse_markdown("- [ ] first task\n- [x] second task\n"));
    const CachedBlockLayout& layout = f.view.layouts().at(f.block(0).id);
    // Items count from 0, so item 1 is the second task.
    const auto box = std::find_if(layout.decorations.begin(), layout.decorations.end(),
                                  [](const Decoration& d) { return d.target.tag == DecorationTarget::TASK_BOX && d.target.item == 1; });
    ASSERT_NE(box, layout.decorations.end());
    auto [x, y] = f.at(0, box->x + box->w / 2, box->y + box->h / 2);
    const auto hit = f.view.hit_test(f.doc, true, x, y);
    ASSERT_TRUE(hit && hit->as<HitTarget::TaskBox>());
    EXPECT_EQ(hit->as<HitTarget::TaskBox>()->item, 1u);
    // The same point without interaction passes through the box to the text.
    EXPECT_TRUE(f.view.hit_test(f.doc, false, x, y)->as<HitTarget::Text>());
}

TEST(ViewHit, ThePreeditIsTakenOutOfHitPositions) {
    EditorEngine engine(paragraphs(1, "abc"));
    EditorView view = view_of(engine.document());
    const BlockId id = engine.document().blocks()[0].id;
    // The caret is placed first because the composition goes in at the selection handed to
    // sync_preedit.
    put_caret(engine, TextPoint{id, SubTarget::body(), 1, Affinity::Downstream});
    view.sync_preedit(engine.document(), engine.selection(), MarkedText{"xy", std::nullopt});
    view.settle(engine.document());
    const Field& field = view.layouts().at(id).fields[0];
    // The layout holds the composition although the document still reads "abc", so offsets in the
    // layout and in the document differ after byte 1.
    ASSERT_EQ(field.layout.text(), "axybc");
    // Takes an offset in the laid-out text, composition included, not one in the document.
    auto x_of = [&](std::size_t offset) { return field.origin_x + field.layout.caret(text::Cursor{offset, {}}).x; };
    const auto p = view.placement_at(0, 0);
    const float y = static_cast<float>(p->top + field.origin_y + 5);
    // Between "x" and "y": the composition's start; after "b" (laid out at 4): 2.
    EXPECT_EQ(text_at(view.hit_test(engine.document(), false, p->x + x_of(2), y)).offset, 1u);
    // Laid-out offset 4 lies after the two composed bytes, so the document offset is 4 − 2 = 2.
    EXPECT_EQ(text_at(view.hit_test(engine.document(), false, p->x + x_of(4) + 0.5f, y)).offset, 2u);
    // And the caret stands after the composition.
    const auto caret = view.caret_rect(engine.document(), TextPoint{id, SubTarget::body(), 1, Affinity::Downstream});
    // Document offset 1 is drawn at laid-out offset 3, which is 1 plus the two composed bytes.
    EXPECT_FLOAT_EQ(caret->x, x_of(3));
}

TEST(ViewCaret, RectanglesOfEmptyTallAndAtomicLines) {
    Fixture f(parse_markdown("\n\n# A heading\n\n---\n\ntext\n"));
    const auto heading = f.view.caret_rect(f.doc, TextPoint{f.block(0).id, SubTarget::body(), 0, Affinity::Downstream});
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->width, 1.5f);
    // The height is bounded at both ends, so neither a large font nor an empty line gives an
    // extreme caret.
    EXPECT_LE(heading->height, 40);
    EXPECT_GE(heading->height, 14);
    const auto rule = f.view.caret_rect(f.doc, TextPoint{f.block(1).id, SubTarget::body(), 0, Affinity::Downstream});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->height, 20);
    // A rule has no text line to take a height from. The caret is 20 high and starts at half of
    // what the block's height leaves over 34, never above the block: a height of 54 would give (54
    // − 34) / 2 = 10.
    EXPECT_FLOAT_EQ(rule->y, std::max(f.view.layouts().at(f.block(1).id).height - 34, 0.f) / 2);
    // A block the document does not have gives no rectangle rather than a default one.
    EXPECT_FALSE(f.view.caret_rect(f.doc, TextPoint{BlockId{999}, SubTarget::body(), 0, Affinity::Downstream}));
}

TEST(ViewCaret, CaretWidthsInDevicePixels) {
    // The drawn caret is a whole number of device pixels wide: 2 pixels are 2 points at scale 1,
    // and 3 pixels are 1.5 points at scale 2.
    for (auto [scale, pixels] : {std::pair{1.f, 2.f}, std::pair{2.f, 3.f}}) {
        Document doc = paragraphs(2, "text");
        EditorView view = view_of(doc);
        view.set_geometry(doc, Rect{0, 0, 800, 600}, scale);
        view.settle(doc);
        const auto r = view.position_viewport_rect(doc, Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 2, Affinity::Downstream}));
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->width * scale, pixels);
        // The left edge must lie on a device pixel too, or the caret would be blurred over two
        // columns.
        EXPECT_FLOAT_EQ(r->x * scale, std::round(r->x * scale));
    }
}

TEST(ViewCaret, TheGoalColumnSurvivesAShortLineAndHomeForgetsIt) {
    Fixture f(parse_markdown("A long first line with many words in it\n\nshort\n\nAnother long line with many words\n"));
    const Selection start = Selection::caret(TextPoint{f.block(0).id, SubTarget::body(), 30, Affinity::Downstream});
    // The column in points before any move; the later moves are judged against it.
    const float x0 = f.view.caret_rect(f.doc, start.focus)->x;
    const Selection down1 = f.view.move_vertical(f.doc, start, true, false);
    EXPECT_EQ(down1.focus.block, f.block(1).id);
    // "short" has 5 bytes and ends left of the goal, so the caret stops at its end while the view
    // keeps the goal.
    EXPECT_EQ(down1.focus.offset, 5u) << "the end of the short line";
    const Selection down2 = f.view.move_vertical(f.doc, down1, true, false);
    EXPECT_EQ(down2.focus.block, f.block(2).id);
    // The caret can only stand between characters, so it returns near the column rather than
    // exactly on it; 6 points allow for that.
    EXPECT_NEAR(f.view.caret_rect(f.doc, down2.focus)->x, x0, 6) << "back at the first column";
    // Home starts from the short line, whose goal is still far to the right, so a goal left in
    // place would show in the next move.
    const Selection home = f.view.move_visual_line_edge(f.doc, down1, false, false);
    EXPECT_EQ(home.focus.offset, 0u);
    EXPECT_FALSE(f.view.goal_x());
    const Selection after = f.view.move_vertical(f.doc, home, true, false);
    // With the goal cleared, the move down measures from the caret at the left edge and lands at
    // offset 0. The old goal would have put it near offset 30.
    EXPECT_EQ(after.focus.offset, 0u) << "a new goal from the caret";
}

TEST(ViewCaret, IntoBreaksAndImagesAndOverTheEdges) {
    Fixture f(parse_markdown("first\n\n---\n\n![alt](missing.png)\n\nlast\n"));
    const Selection top = Selection::caret(TextPoint{f.block(0).id, SubTarget::body(), 2, Affinity::Downstream});
    const Selection into_break = f.view.move_vertical(f.doc, top, true, false);
    // block_boundary with false is the start of a block, with true its end; entering from above
    // lands on the start.
    EXPECT_EQ(into_break.focus, f.view.block_boundary(f.doc, 1, false));
    EXPECT_TRUE(f.view.focus_is_atomic(f.doc, into_break));
    const Selection into_image = f.view.move_vertical(f.doc, into_break, true, false);
    EXPECT_EQ(into_image.focus.block, f.block(2).id);
    const Selection last = Selection::caret(TextPoint{f.block(3).id, SubTarget::body(), 1, Affinity::Downstream});
    const Selection up_into_image = f.view.move_vertical(f.doc, last, false, false);
    // Coming from below lands on the far side, the end of the image block.
    EXPECT_EQ(up_into_image.focus, f.view.block_boundary(f.doc, 2, true));
    // Past the edges: the start of the first, the end of the last block.
    EXPECT_EQ(f.view.move_vertical(f.doc, top, false, false).focus, f.view.block_boundary(f.doc, 0, false));
    EXPECT_EQ(f.view.move_vertical(f.doc, last, true, false).focus, f.view.block_boundary(f.doc, 3, true));
}

TEST(ViewCaret, EndOnASoftWrappedLineStaysOnIt) {
    // The viewport is narrow enough for the 80 words to wrap; the assertion below keeps the test
    // from running on a line that never did.
    Fixture f(paragraphs(1, words(80)), Rect{0, 0, 400, 600});
    const Field& field = f.view.layouts().at(f.block(0).id).fields[0];
    ASSERT_GT(field.layout.lines().size(), 2u);
    const Selection start = Selection::caret(TextPoint{f.block(0).id, SubTarget::body(), 0, Affinity::Downstream});
    const Selection end = f.view.move_visual_line_edge(f.doc, start, true, false);
    // At a soft wrap one offset is both the end of a line and the start of the next. Upstream ties
    // the caret to the upper line; with Downstream it would be drawn at the start of the second.
    EXPECT_EQ(end.focus.affinity, Affinity::Upstream);
    EXPECT_EQ(caret_line_index(field, end.focus), 0u);
    // A double click there selects the word that ends the line.
    const auto r = f.view.position_viewport_rect(f.doc, end);
    // One point left of the caret, which is still on the first line.
    const auto word = f.view.click_selection(f.doc, end, 2, false, r->x - 1, r->y + r->height / 2);
    ASSERT_TRUE(word);
    // The line's end includes the space it wraps at, and the word stops before it: with ten words
    // on the line the end would be 50 and the word's end 49.
    EXPECT_EQ(word->focus.offset, field.layout.lines()[0].end - 1);
}

TEST(ViewCaret, PageDownAtTheBottomGoesToTheEnd) {
    Fixture f(paragraphs(200, "line"));
    Selection s = Selection::caret(TextPoint{f.block(0).id, SubTarget::body(), 0, Affinity::Downstream});
    // The move returns a selection and also scrolls the view. The loop below starts again from the
    // first block's caret, but in a view that is already one page down.
    const Selection once = f.view.move_page(f.doc, s, true, false);
    EXPECT_GT(f.view.scroll(), 0);
    EXPECT_NE(once.focus.block, s.focus.block);
    // A hundred pages are more than 200 short paragraphs need, so the last moves happen at the
    // bottom, where the caret must still go on to the end of the text.
    for (int i = 0; i < 100; ++i)
        s = f.view.move_page(f.doc, s, true, false);
    EXPECT_EQ(s.focus, f.view.block_boundary(f.doc, 199, true));
    EXPECT_EQ(f.view.scroll(), f.view.max_scroll());
}

TEST(ViewCaret, EnsureCaretVisibleKeepsItsMargins) {
    for (float height : {60.f, 200.f}) {
        Document doc = paragraphs(100, "line");
        EditorView view = view_of(doc);
        view.set_geometry(doc, Rect{0, 0, 800, height}, 1);
        // Block 50 lies below the first screen at both heights, so the view has to scroll down to
        // it.
        const Selection s = Selection::caret(TextPoint{doc.blocks()[50].id, SubTarget::body(), 0, Affinity::Downstream});
        view.ensure_caret_visible(doc, s);
        const auto r = view.caret_rect(doc, s.focus);
        // A caret of h points keeps min((viewport − h) / 2, 40) to the edge: 40 in 200 points.
        const double margin = height == 200 ? 40.0 : (height - r->height) / 2;
        ASSERT_LE(margin, 40);
        // The first block starts 72 points below the top of the scrolled content, and the height
        // index counts from there.
        const double top = 72 + view.height_index().top_at(50) + r->y;
        // Scrolling down brings the caret just inside the lower margin: in 200 points its bottom
        // ends 160 below the viewport's top.
        EXPECT_NEAR(top + r->height - view.scroll(), height - margin, 1e-3) << height;
    }
}

TEST(ViewSelection, DoubleAndTripleClicks) {
    Fixture f(parse_markdown("hello brave world\n\n- one item\n- two\n"));
    const BlockId para = f.block(0).id;
    const Field& field = f.view.layouts().at(para).fields[0];
    auto point_at = [&](std::size_t offset) {
        const float x = field.origin_x + field.layout.caret(text::Cursor{offset, {}}).x;
        return f.at(0, x + 1, field.origin_y + 5);  // just after the offset: on the character after it
    };
    struct Case {
        unsigned clicks;
        std::size_t offset;
        std::size_t start, end;
    };
    // In this text "hello" is bytes 0 to 5, the space 5 to 6, "brave" 6 to 11 and "world" 12 to
    // 17. A double click takes the unit that holds the clicked character, even a lone space, and a
    // triple click the whole field.
    for (const Case& c : {Case{2, 7, 6, 11}, Case{2, 0, 0, 5}, Case{2, 5, 5, 6} /* the space */, Case{3, 7, 0, 17}}) {
        auto [x, y] = point_at(c.offset);
        const auto s = f.view.click_selection(f.doc, Selection{}, c.clicks, false, x, y);
        ASSERT_TRUE(s);
        // The start leans downstream and the end upstream, so that at a soft wrap both ends stay
        // on the lines that hold the selected text.
        EXPECT_EQ(s->anchor, (TextPoint{para, SubTarget::body(), c.start, Affinity::Downstream})) << c.offset;
        EXPECT_EQ(s->focus, (TextPoint{para, SubTarget::body(), c.end, Affinity::Upstream})) << c.offset;
    }
    // At the very end of the paragraph: the last word.
    const auto end = f.view.click_selection(f.doc, Selection{}, 2, false, f.at(0, 700, field.origin_y + 5).first,
                                            f.at(0, 700, field.origin_y + 5).second);
    // The click lies right of the text, where no character follows, so the word before the end is
    // taken; it starts at 12.
    EXPECT_EQ(end->anchor.offset, 12u);
    // A fourth click (the count cycles to 1) collapses.
    auto [x, y] = point_at(7);
    const auto one = f.view.click_selection(f.doc, Selection{}, 1, false, x, y);
    EXPECT_TRUE(one->is_collapsed());
    // Shift with a double click after the anchor takes the word's end, before it its start.
    const Selection anchored = Selection::caret(TextPoint{para, SubTarget::body(), 3, Affinity::Downstream});
    // The anchor at 3 stays and the focus takes the far end of "brave", so the whole word is
    // covered.
    EXPECT_EQ(f.view.click_selection(f.doc, anchored, 2, true, x, y)->focus.offset, 11u);
    const Selection late = Selection::caret(TextPoint{para, SubTarget::body(), 16, Affinity::Downstream});
    // From an anchor at 16 the far side of the word is its start, 6.
    EXPECT_EQ(f.view.click_selection(f.doc, late, 2, true, x, y)->focus.offset, 6u);
    // A triple click in a list item takes only that item.
    const Field& item = f.view.layouts().at(f.block(1).id).fields.at(1);
    auto [ix, iy] = f.at(1, item.origin_x + 3, item.origin_y + 5);
    const auto whole = f.view.click_selection(f.doc, Selection{}, 3, false, ix, iy);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->anchor.sub, (SubTarget{SubTarget::ListItem{1}}));
    // "two" ends at byte 3; a larger offset or another item would mean that the click took more
    // than the item.
    EXPECT_EQ(whole->focus.offset, 3u);
}

TEST(ViewSelection, DragsClampToTheViewportAndStopAtTheNotes) {
    Fixture f(parse_markdown("Text with a call[^n] here.\n\nMore text.\n\n[^n]: The note.\n"), Rect{0, 0, 800, 600});
    const BlockId first = f.block(0).id;
    const Selection anchored = Selection::caret(TextPoint{first, SubTarget::body(), 5, Affinity::Downstream});
    // A point above the viewport is clamped into it instead of missing, unlike in hit_test, so a
    // drag that leaves the window keeps selecting.
    const auto up = f.view.drag_selection(f.doc, anchored, 300, -500);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->anchor, anchored.anchor);
    EXPECT_EQ(up->focus.block, first);
    // Into the projected note at the end: stopped at the end of the last document block.
    const std::size_t note = f.view.height_index().len() - 1;
    const auto p = f.view.placement_at(note, 0);
    const auto into = f.view.drag_selection(f.doc, anchored, 300, static_cast<float>(p->top + 20));
    ASSERT_TRUE(into);
    // The selection cannot run into the projected note; it ends where the document's text does.
    EXPECT_EQ(into->focus, f.view.block_boundary(f.doc, note - 1, true));
}

// ---- Round trip over real files: caret → viewport rectangle → hit test gives the caret back ----

TEST(ViewHitProperty, CaretsHitBackToThemselves) {
    std::size_t checked = 0;
    for (const SuiteInput& input : debian_documents()) {
        // A wide and a narrow column, so that the same texts are checked with different line
        // breaks.
        for (float width : {740.f, 320.f}) {
            Document doc = parse_markdown(input.text);
            EditorView view = view_of(doc);
            view.set_geometry(doc, Rect{0, 0, width + 48, 4000}, 2);
            view.settle(doc);
            for (const Placement& placement : view.visible_blocks()) {
                const CachedBlockLayout& layout = *view.layout_of(view.display_id_at(placement.index));
                const BlockId block = view.source_block_at(placement.index);
                for (const Field& field : layout.fields) {
                    const auto ref = doc.field(block, field.sub);
                    // A laid-out field may have no counterpart in the document or no lines;
                    // neither has a caret to check.
                    if (!ref || field.layout.lines().empty())
                        continue;
                    // Steps by grapheme, since a caret stands only between them. When no next one
                    // exists, the value length + 1 ends the loop, so the position at the very end
                    // is still checked, also in an empty field.
                    for (std::size_t o = 0; o <= ref->length(); o = ref->next_grapheme(o).value_or(ref->length() + 1)) {
                        for (Affinity a : {Affinity::Downstream, Affinity::Upstream}) {
                            const TextPoint point{block, field.sub, o, a};
                            const auto rect = view.position_viewport_rect(doc, Selection::caret(point));
                            // Code does not wrap: a caret past the viewport's right edge is not on screen.
                            if (!rect || rect->y < 0 || rect->y + rect->height > 4000 || rect->x + 0.25f >= width + 48)
                                continue;
                            // Clicks a quarter point right of the caret's left edge, so that a
                            // neighbouring character does not win by rounding, and at half height
                            // to stay on its line.
                            const auto hit = view.hit_test(doc, false, rect->x + 0.25f, rect->y + rect->height / 2);
                            ASSERT_TRUE(hit && hit->as<HitTarget::Text>())
                                << input.name << " " << doc.block(block)->kind.name() << " " << debug_string(field.sub) << " offset " << o
                                << " rect " << rect->x << "," << rect->y << " " << rect->width << "x" << rect->height << " hit " << (hit ? int(hit->value.index()) : -1);
                            const TextPoint back = hit->as<HitTarget::Text>()->point;
                            // Upstream only differs from Downstream at a soft wrap.
                            const auto line_back = caret_line_index(field, back);
                            ASSERT_EQ(back.offset, o) << input.name << " width " << width << " offset " << o;
                            // Affinities may differ where they mean the same place, so the lines
                            // they resolve to are compared, not the affinities themselves.
                            ASSERT_EQ(line_back, caret_line_index(field, point)) << input.name << " offset " << o;
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // Guards against a run in which the checks above skipped nearly everything.
    EXPECT_GT(checked, 10000u);
}

// ---- Outside check: double-click words are ICU's word segments (Swedish rules) ----

std::vector<std::vector<std::array<std::size_t, 3>>> icu_segments(const std::vector<std::string>& lines) {
    // Runs the segmentation in a Python script through two temporary files. The result has one
    // entry per output line, in input order, holding triples of start, end and a flag that is
    // nonzero for words.
    const std::string in = ::testing::TempDir() + "view_hit_words.txt";
    const std::string out = ::testing::TempDir() + "view_hit_words.out";
    {
        // Binary mode keeps the bytes as they are, so the offsets that come back refer to the same
        // text.
        std::ofstream f(in, std::ios::binary);
        // Newlines separate the texts, so a text must not hold one itself; the caller leaves such
        // paragraphs out.
        for (std::size_t i = 0; i < lines.size(); ++i)
            f << (i ? "\n" : "") << lines[i];
    }
    const std::string script = std::string(MORV_TESTDATA) + "/../view/editor/testing/icu_words.py";
    const std::string command = "/usr/bin/python3 '" + script + "' < '" + in + "' > '" + out + "'";
    // A failed run is recorded here but does not stop the function, and the caller's check on the
    // number of entries then ends the test.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::vector<std::array<std::size_t, 3>>> result;
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        std::istringstream numbers(line);
        // An empty line still adds an entry, which keeps entry t in step with text t.
        auto& segments = result.emplace_back();
        for (std::size_t a, b, w; numbers >> a >> b >> w;)
            segments.push_back({a, b, w});
    }
    return result;
}

TEST(ViewHitOutside, DoubleClickWordsAreIcuWordSegments) {
    std::vector<std::string> texts;
    for (const SuiteInput& input : debian_documents()) {
        const Document doc = parse_markdown(input.text);
        for (const Block& block : doc.blocks()) {
            const auto* p = block.kind.as<BlockKind::Paragraph>();
            // Up to 250 paragraphs are taken, which bounds the number of views built below.
            if (!p || p->text.empty() || texts.size() >= 250)
                continue;
            // Atoms are left out because they are not plain text that the script could segment,
            // and newlines because they would split one text into two entries.
            const bool simple = std::all_of(p->text.runs.begin(), p->text.runs.end(), [](const InlineRun& r) {
                return !r.atom && r.text.find('\n') == std::string::npos;
            });
            if (simple && p->text.size() < 300)
                texts.push_back(p->text.text());
        }
    }
    ASSERT_GT(texts.size(), 100u);
    const auto segments = icu_segments(texts);
    ASSERT_GE(segments.size(), texts.size());
    std::size_t checked = 0;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        // The texts are under 300 bytes and the viewport is 2000 high, so no part of a paragraph
        // needs scrolling to.
        Fixture f(paragraphs(1, texts[t]), Rect{0, 0, 800, 2000});
        const BlockId id = f.block(0).id;
        const auto field = f.doc.field(id, SubTarget::body());
        for (const auto& [start, end, word] : segments[t]) {
            // Click on the first character of the segment, Downstream: the word that holds it.
            const auto r = f.view.position_viewport_rect(f.doc, Selection::caret(TextPoint{id, SubTarget::body(), start, Affinity::Downstream}));
            ASSERT_TRUE(r);
            // Slightly right of the caret, so that the click falls on the segment's first
            // character and not on the one before it.
            const auto s = f.view.click_selection(f.doc, Selection{}, 2, false, r->x + 0.3f, r->y + r->height / 2);
            ASSERT_TRUE(s);
            // This holds when the selection ends at or before the segment's start, so the click
            // resolved to the text before it. The first segment has nothing before it and is not
            // excused.
            if (s->anchor.offset != start && start != 0 && s->focus.offset <= start)
                continue;  // the click fell to the caret before a wrap; the other side is checked
            // A segment that is not a word is not taken whole: the double click selects one
            // grapheme from its start. For two punctuation marks in one segment that would be the
            // first mark.
            const std::size_t expected_end = word ? end : field->next_grapheme(start).value_or(start);
            EXPECT_EQ(s->anchor.offset, start) << texts[t] << " at " << start;
            EXPECT_EQ(s->focus.offset, expected_end) << texts[t] << " at " << start;
            ++checked;
        }
    }
    EXPECT_GT(checked, 5000u);
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

using namespace morv::testing;

// Like Fixture, but built from markdown and with a helper for points in any field, which the table
// tests need.
struct Laid {
    Document doc;
    EditorView view;
    explicit Laid(const std::string& md) : doc(parse_markdown(md)), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 600}, 1);
        view.settle(doc);
    }
    // The block index counts the document's blocks, and the offset is a byte position within the
    // given field.
    TextPoint at(std::size_t block, SubTarget sub, std::size_t offset) const {
        return TextPoint{doc.blocks()[block].id, sub, offset, Affinity::Downstream};
    }
};

TEST(ViewCaretTables, DownThroughRowsAndOutOfTheTable) {
    Laid f("| left column | right |\n|---|---|\n| a | b |\n| c | d |\n\nafter\n");
    // Down from the header's right cell goes to the cell below it, not to the next cell.
    Selection s = Selection::caret(f.at(0, SubTarget::table_cell(0, 1), 2));
    s = f.view.move_vertical(f.doc, s, true, false);
    EXPECT_EQ(s.focus.sub, SubTarget::table_cell(1, 1));
    s = f.view.move_vertical(f.doc, s, true, false);
    EXPECT_EQ(s.focus.sub, SubTarget::table_cell(2, 1));
    s = f.view.move_vertical(f.doc, s, true, false);
    // No row is left below, so the move goes on to the next block.
    EXPECT_EQ(s.focus.block, f.doc.blocks()[1].id) << "out of the last row";
    // Up on the first row leaves the table upward: the start of the document here.
    Selection top = Selection::caret(f.at(0, SubTarget::table_cell(0, 0), 0));
    EXPECT_EQ(f.view.move_vertical(f.doc, top, false, false).focus, f.view.block_boundary(f.doc, 0, false));
}

TEST(ViewCaretTables, EscapesAfterATrailingCodeBlockOrTable) {
    Laid code("text\n\n```\nline one\nline two\n```\n");
    const std::size_t last = code.doc.blocks().size() - 1;
    // The end of the code in bytes, which is the last position a caret can take in the block.
    const std::size_t length = code.doc.blocks()[last].kind.as<BlockKind::CodeBlock>()->code.size();
    const Selection end = Selection::caret(code.at(last, SubTarget::body(), length));
    // With true the caret must be at the very end of the block; with false it is enough to be on
    // its last line.
    EXPECT_EQ(code.view.escape_below_last(code.doc, end, true), code.doc.blocks()[last].id);
    EXPECT_EQ(code.view.escape_below_last(code.doc, end, false), code.doc.blocks()[last].id) << "on the last line";
    const Selection first_line = Selection::caret(code.at(last, SubTarget::body(), 2));
    // Offset 2 is in "line one", which has another line below it, so neither form escapes.
    EXPECT_FALSE(code.view.escape_below_last(code.doc, first_line, true));
    EXPECT_FALSE(code.view.escape_below_last(code.doc, first_line, false));

    Laid table("text\n\n| a | b |\n|---|---|\n| c | d |\n");
    const std::size_t t = table.doc.blocks().size() - 1;
    // For a table the last row takes the place of the last line: the cell in row 1 qualifies
    // though it is not the last cell, and the header does not.
    EXPECT_TRUE(table.view.escape_below_last(table.doc, Selection::caret(table.at(t, SubTarget::table_cell(1, 0), 0)), false));
    EXPECT_FALSE(table.view.escape_below_last(table.doc, Selection::caret(table.at(t, SubTarget::table_cell(0, 0), 0)), false));
    // The strict form needs the last cell and its end, here offset 1 after "d".
    EXPECT_TRUE(table.view.escape_below_last(table.doc, Selection::caret(table.at(t, SubTarget::table_cell(1, 1), 1)), true));

    Laid leading("```\ncode\n```\n\ntext\n");
    // Above the first block the rule is mirrored: the strict form needs offset 0, while offset 2
    // passes only the looser one because it is still on the first line.
    EXPECT_TRUE(leading.view.escape_above_first(leading.doc, Selection::caret(leading.at(0, SubTarget::body(), 0)), true));
    EXPECT_TRUE(leading.view.escape_above_first(leading.doc, Selection::caret(leading.at(0, SubTarget::body(), 2)), false));
    EXPECT_FALSE(leading.view.escape_above_first(leading.doc, Selection::caret(leading.at(0, SubTarget::body(), 2)), true));
    Laid rule("---\n\ntext\n");
    // A rule has no lines of text, and its single position counts as the first.
    EXPECT_TRUE(rule.view.escape_above_first(rule.doc, Selection::caret(rule.at(0, SubTarget::body(), 0)), false));
}

TEST(ViewSelectionTables, TripleClicksInACellAndInCode) {
    Laid f("| first cell | second |\n|---|---|\n| x | y |\n\n```\nint a;\nint b;\n```\n");
    const CachedBlockLayout& table = f.view.layouts().at(f.doc.blocks()[0].id);
    // Fields run cell by cell along the header, so index 1 is its second cell.
    const Field& cell = table.fields.at(1);
    // The placement is asked for at the height of the cell, so that it covers the part of the
    // block being clicked.
    const auto p = f.view.placement_at(0, cell.box.y);
    const auto s = f.view.click_selection(f.doc, Selection{}, 3, false, p->x + cell.origin_x + 2,
                                          static_cast<float>(p->top + cell.origin_y + 4));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->anchor.sub, SubTarget::table_cell(0, 1));
    EXPECT_EQ(s->anchor.offset, 0u);
    // "second" has 6 bytes, so the selection ends with the cell and does not take the row.
    EXPECT_EQ(s->focus.offset, 6u);

    const CachedBlockLayout& code = f.view.layouts().at(f.doc.blocks()[1].id);
    const Field& body = code.fields.at(0);
    const auto q = f.view.placement_at(1, body.box.y);
    const auto c = f.view.click_selection(f.doc, Selection{}, 3, false, q->x + body.origin_x + 2,
                                          static_cast<float>(q->top + body.origin_y + 4));
    ASSERT_TRUE(c);
    // Both lines are selected although the click was on the first, because a code block is a
    // single field.
    EXPECT_EQ(c->focus.offset, f.doc.blocks()[1].kind.as<BlockKind::CodeBlock>()->code.size()) << "the whole code";
}

}  // namespace
}  // namespace morv
