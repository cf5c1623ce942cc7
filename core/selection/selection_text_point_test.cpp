/*
 * Checks how text points are ordered, clamped and placed at the edges of a document, and how
 * selections are clamped and turned into cell ranges. Apart from the cell range test, which needs
 * no document, the tests build a small one from block kinds and compare the answers with points
 * written by hand. They rely on blocks getting ids 1, 2, 3 in the order given, so larger ids such
 * as 42 or 77 stand for blocks that are gone. Offsets count bytes within one field.
 */
#include <gtest/gtest.h>

#include "core/model/document.hpp"
#include "core/model/testing/print.hpp"
#include "core/selection/selection.hpp"

namespace morv {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextPoint; that lookup would not see it inside the unnamed namespace below.
inline void PrintTo(const TextPoint& p, std::ostream* os) { *os << debug_string(p); }

namespace {

using K = BlockKind;

RichText text(std::string s) { return RichText::plain(std::move(s)); }

Document doc_of(std::vector<BlockKind> kinds) { return Document::from_kinds(false, std::move(kinds)); }

// Affinity counts in ==, so an expected point written without one also asserts Downstream.
TextPoint pt(std::uint64_t block, SubTarget sub, std::size_t offset, Affinity a = Affinity::Downstream) {
    return TextPoint{BlockId{block}, sub, offset, a};
}

// `rows` includes the header: table(2, 2) has one header row and one body row, and its last cell
// is (1, 1).
K::Table table(std::size_t rows, std::size_t cols) { return K::Table{TableData::empty(rows, cols)}; }

FootnoteDef note(std::string label, std::string body) {
    return FootnoteDef::make(std::move(label), {K::Paragraph{text(std::move(body))}});
}

TEST(TextPointOrder, BlockPositionThenSubTargetThenOffset) {
    // The ids here are 1 to 3, so 98 and 99 tie as missing blocks and the comparison moves on:
    // equal offsets give 0, offsets 4 and 5 give -1. Sub-targets are ranked whether or not the
    // block has them, as with list_item(9) on a paragraph.
    Document doc = doc_of({K::Paragraph{text("ab")}, table(3, 4), K::Paragraph{text("cd")}});
    struct Case {
        TextPoint a, b;
        int expected;  // sign of cmp_in(a, b)
    } cases[] = {
        {pt(1, SubTarget::body(), 2), pt(3, SubTarget::body(), 0), -1},
        {pt(3, SubTarget::body(), 0), pt(1, SubTarget::body(), 2), 1},
        // header row before the first body row
        {pt(2, SubTarget::table_cell(0, 3), 0), pt(2, SubTarget::table_cell(1, 0), 0), -1},
        {pt(2, SubTarget::table_cell(1, 0), 0), pt(2, SubTarget::table_cell(0, 3), 0), 1},
        {pt(1, SubTarget::body(), 1), pt(1, SubTarget::body(), 2), -1},
        // a vanished block ranks last; two vanished blocks tie on position
        {pt(99, SubTarget::body(), 0), pt(3, SubTarget::body(), 2), 1},
        {pt(98, SubTarget::body(), 5), pt(99, SubTarget::body(), 5), 0},
        {pt(98, SubTarget::body(), 4), pt(99, SubTarget::body(), 5), -1},
        // variant order before numbers
        {pt(1, SubTarget::list_item(9), 0), pt(1, SubTarget::quote_paragraph(0), 0), -1},
        {pt(1, SubTarget::nested_footnote(0, 0), 0), pt(1, SubTarget::footnote_child(7), 0), 1},
    };
    for (const Case& c : cases) {
        auto ord = TextPoint::cmp_in(c.a, c.b, doc);
        // cmp_in gives an ordering, not a number; comparing it with 0 turns it into the -1, 0 or 1
        // that the cases hold.
        int sign = ord < 0 ? -1 : ord > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.expected) << debug_string(c.a) << " vs " << debug_string(c.b);
    }
}

TEST(TextPointOrder, AffinityTakesNoPartButPlainEqualityDoes) {
    Document doc = doc_of({K::Paragraph{text("ab")}});
    TextPoint up = pt(1, SubTarget::body(), 1, Affinity::Upstream);
    TextPoint down = pt(1, SubTarget::body(), 1, Affinity::Downstream);
    EXPECT_EQ(TextPoint::cmp_in(up, down, doc), std::weak_ordering::equivalent);
    EXPECT_TRUE(TextPoint::same_place(up, down));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_TRUE((Selection{up, down, {}, {}}.is_collapsed()));
    EXPECT_NE(up, down);
}

TEST(TextPointClamp, OffsetsSnapBackToGraphemeStarts) {
    // e + U+0301, then a family emoji (man ZWJ woman ZWJ girl), then "x"
    std::string s = "e\xCC\x81\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x";
    // The letter is byte 0, the accent 1 to 2, the emoji sequence 3 to 20 (three emoji of four
    // bytes, two joiners of three), "x" is 21 and the end 22. An offset inside a cluster falls
    // back to where the cluster starts, so 18 becomes 3.
    Document doc = doc_of({K::Paragraph{text(s)}});
    struct Case {
        std::size_t offset, expected;
    } cases[] = {
        {1, 0},        // between letter and combining accent
        {2, 0},        // inside the accent's UTF-8 sequence
        {3, 3},        // on a boundary
        {5, 3},        // inside the first emoji's bytes
        {10, 3},       // after the joiner, inside the sequence
        {18, 3},       // inside the last emoji of the sequence
        {21, 21},      // the end of the sequence, before "x"
        {22, 22},      // end of the field
        {500, 22},     // past the end
    };
    for (const Case& c : cases) {
        // Upstream is not the default of pt, so a clamp that rebuilt the point and lost its
        // affinity would fail the last check.
        std::optional<TextPoint> p = pt(1, SubTarget::body(), c.offset, Affinity::Upstream).clamped(doc);
        ASSERT_TRUE(p) << c.offset;
        EXPECT_EQ(p->offset, c.expected) << c.offset;
        EXPECT_EQ(p->affinity, Affinity::Upstream);
    }
}

// A missing field is replaced by one the block does have, but a missing block leaves nothing to
// point into, and the result is empty, as for block 42 at the end.
TEST(TextPointClamp, MissingFieldsAndBlocks) {
    Document doc = doc_of({K::BulletList{{ListItem{0, text("one")}, ListItem{0, text("second")}}},
                           K::Image{"a.png", "", ""}, table(2, 2)});
    // a deleted list item goes to the last item, its offset limited to that item
    std::optional<TextPoint> p = pt(1, SubTarget::list_item(5), 40).clamped(doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sub, SubTarget::list_item(1));
    EXPECT_EQ(p->offset, 6u);
    // a sub-target that the kind does not have becomes its first field
    p = pt(2, SubTarget::list_item(0), 3).clamped(doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sub, SubTarget::body());
    EXPECT_EQ(p->offset, 0u);
    p = pt(3, SubTarget::table_cell(9, 9), 0).clamped(doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sub, SubTarget::table_cell(1, 1));
    EXPECT_FALSE(pt(42, SubTarget::body(), 0).clamped(doc));
}

TEST(SelectionClamp, CollapsesOntoTheSurvivingEnd) {
    Document doc = doc_of({K::Paragraph{text("hello")}, K::Paragraph{text("world")}});
    // Offset 9 lies past the five bytes of "world", so the surviving end has to be clamped too,
    // and the lost end joins it at 5.
    TextPoint live = pt(2, SubTarget::body(), 9);
    TextPoint gone = pt(77, SubTarget::body(), 1);
    Selection s{gone, live, MarkSet(MarkSet::BOLD), std::string("x")};
    Selection c = s.clamped(doc);
    EXPECT_EQ(c.anchor, pt(2, SubTarget::body(), 5));
    EXPECT_EQ(c.focus, c.anchor);
    EXPECT_EQ(c.stored_marks, MarkSet(MarkSet::BOLD));
    EXPECT_EQ(c.stored_link, "x");
    c = Selection{live, gone, {}, {}}.clamped(doc);
    EXPECT_EQ(c.anchor, pt(2, SubTarget::body(), 5));
    EXPECT_EQ(c.focus, c.anchor);
    c = Selection{gone, gone, {}, {}}.clamped(doc);
    EXPECT_EQ(c.anchor, TextPoint::doc_start(doc));
    EXPECT_EQ(c.focus, TextPoint::doc_start(doc));
}

TEST(DocumentEdges, SkipFootnoteDefinitions) {
    // block_start and block_end take a zero-based index, not an id: index 3 is block 4. They go
    // into a definition when asked for one, while doc_start and doc_end pass over those at either
    // edge.
    Document doc = doc_of({K::FootnoteDefinition{note("a", "x")}, K::Paragraph{text("abc")},
                           K::Heading{2, text("tail")}, K::FootnoteDefinition{note("b", "yy")}});
    EXPECT_EQ(TextPoint::doc_start(doc), pt(2, SubTarget::body(), 0));
    EXPECT_EQ(TextPoint::doc_end(doc), pt(3, SubTarget::body(), 4));
    EXPECT_EQ(TextPoint::block_start(doc, 0), pt(1, SubTarget::footnote_child(0), 0));
    EXPECT_EQ(TextPoint::block_end(doc, 3), pt(4, SubTarget::footnote_child(0), 2));
}

TEST(DocumentEdges, OnlyDefinitionsAndContainers) {
    // With nothing but definitions to choose from, the edges fall back to the first and the last
    // of them; 3 is the length of "yyy".
    Document only = doc_of({K::FootnoteDefinition{note("a", "x")}, K::FootnoteDefinition{note("b", "yyy")}});
    EXPECT_EQ(TextPoint::doc_start(only), pt(1, SubTarget::footnote_child(0), 0));
    EXPECT_EQ(TextPoint::doc_end(only), pt(2, SubTarget::footnote_child(0), 3));
    // A container is not passed over as a definition is: the document ends in it, at offset 0 in
    // spite of its source text.
    Document boxed = doc_of({K::Paragraph{text("p")},
                             K::FootnoteContainer{"[^a]: x\n", {note("a", "x")}}});
    EXPECT_EQ(TextPoint::doc_end(boxed), pt(2, SubTarget::body(), 0));
    Document tab = doc_of({table(2, 3), K::Paragraph{}});
    EXPECT_EQ(TextPoint::doc_start(tab), pt(1, SubTarget::table_cell(0, 0), 0));
}

TEST(TableCellRange, DifferentCellsOfOneTableOnly) {
    // The first point lies below and to the right of the second, yet the range runs from low to
    // high: rows 1 to 2, columns 1 to 3.
    TextPoint a = pt(4, SubTarget::table_cell(2, 3), 1);
    TextPoint b = pt(4, SubTarget::table_cell(1, 1), 0);
    std::optional<TableCellRange> r = Selection{a, b, {}, {}}.table_cell_range();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (TableCellRange{BlockId{4}, 1, 2, 1, 3}));
    EXPECT_FALSE((Selection{a, pt(4, SubTarget::table_cell(2, 3), 0), {}, {}}.table_cell_range()));
    EXPECT_FALSE((Selection{a, pt(5, SubTarget::body(), 0), {}, {}}.table_cell_range()));
    EXPECT_FALSE((Selection{a, pt(5, SubTarget::table_cell(1, 1), 0), {}, {}}.table_cell_range()));
}

}  // namespace
}  // namespace morv
