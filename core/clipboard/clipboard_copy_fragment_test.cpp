// Selection fragments over the fixture document: which blocks a selection yields, cut where.
#include "core/clipboard/fragment.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/clipboard/testing/copy_fixture.hpp"
#include "core/clipboard/testing/describe_fragment.hpp"

namespace morv::clipboard {
namespace {

using namespace testing;

using S = SubTarget;

// One case of the tables below. The selection comes from a function because its points can only be
// made once the document exists; the fragment is the text describe_blocks must give, empty when
// nothing is copied. The name becomes part of the gtest name through the lambda that closes each
// suite, so it must be unique within its suite and hold only letters, digits and underscores.
struct Row {
    const char* name;
    std::function<Selection(const Document&)> select;
    const char* fragment;
};
// gtest finds this overload by argument-dependent lookup and prints the name when a case fails;
// without it the row would be shown as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

TextPoint at(const Document& d, std::size_t position, S sub, std::size_t offset) {
    return point_at(d, position, sub, offset);
}
// Short form for blocks with a single body field, and for rules, images and math, where the rows
// below pass offset 0.
TextPoint at(const Document& d, std::size_t position, std::size_t offset) {
    return point_at(d, position, S::body(), offset);
}
// Together with after() this finds offsets by searching the field, so the rows need no counted
// numbers. In the code block that starts "fn main() {}", before "main" is 3 and after "main" is 7.
std::size_t before(const Document& d, std::size_t position, S sub, std::string_view needle) {
    return offset_of(d, position, sub, needle);
}
std::size_t after(const Document& d, std::size_t position, S sub, std::string_view needle) {
    return offset_of(d, position, sub, needle, true);
}

class Fragment : public ::testing::TestWithParam<Row> {};

// The selection is built on the same document it is then cut from, because its points name blocks
// of that document.
TEST_P(Fragment, Gives) {
    const Document& d = copy_fixture();
    EXPECT_EQ(describe_blocks(selection_fragment(d, GetParam().select(d))), GetParam().fragment);
}

// Both ends lie in one field here. Such a cut gives a bare paragraph whatever block holds the
// field, with two exceptions: code that spans a line break stays code, and an image is copied
// whole. Equal ends give nothing.
INSTANTIATE_TEST_SUITE_P(OneField, Fragment, ::testing::Values(
    Row{"Collapsed", [](const Document& d) { return selection_of(at(d, 1, 3), at(d, 1, 3)); }, ""},
    Row{"WordInHeadingIsAParagraphWithItsMarks", [](const Document& d) {
            return selection_of(at(d, 0, before(d, 0, S::body(), "fixture")), at(d, 0, field_end(d, 0, S::body())));
        }, "P[{I:fixture}]"},
    Row{"TwoCodeLinesStayCode", [](const Document& d) {
            // Offsets 3 to 16 cross the line break at 12, so the block stays code and keeps its
            // full info string. The next row stops at 7, on the same line, and gets a paragraph.
            return selection_of(at(d, 8, before(d, 8, S::body(), "main")), at(d, 8, after(d, 8, S::body(), "let")));
        }, "Code(rust extra words)[main() {}\\nlet]"},
    Row{"PartOfOneCodeLineIsAParagraph", [](const Document& d) {
            return selection_of(at(d, 8, before(d, 8, S::body(), "main")), at(d, 8, after(d, 8, S::body(), "main")));
        }, "P[main]"},
    Row{"SameImageAtTwoOffsetsCopiesTheImage", [](const Document& d) {
            // An image has no text to cut, yet offsets 0 and 1 differ, so the selection is not
            // collapsed and takes the whole image.
            return selection_of(at(d, 10, 0), at(d, 10, 1));
        }, "Image(img/pic.png|Alt text|Title)"},
    Row{"WithinOneCellIsAParagraph", [](const Document& d) {
            // Row 0 is the header, so row 2 is the second body row. The text "b2 " takes three
            // bytes and offset 6 lies behind the footnote reference, which is therefore included.
            return selection_of(at(d, 11, S::table_cell(2, 1), 0), at(d, 11, S::table_cell(2, 1), 6));
        }, "P[b2 {^a}]"},
    Row{"WithinOneNoteField", [](const Document& d) {
            return selection_of(at(d, 15, S::footnote_child(1), 0), at(d, 15, S::footnote_child(1), 4));
        }, "P[Note]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ends in different fields of the body. Every block touched keeps its kind and is cut at the ends,
// and a last block, item or rule that the selection only reaches at offset 0 is left out.
INSTANTIATE_TEST_SUITE_P(Body, Fragment, ::testing::Values(
    Row{"ToTheStartOfTheNextParagraph", [](const Document& d) {
            return selection_of(at(d, 1, before(d, 1, S::body(), "paragraph")), at(d, 2, 0));
        }, "P[paragraph.]"},
    Row{"MiddleToMiddle", [](const Document& d) {
            return selection_of(at(d, 1, before(d, 1, S::body(), "paragraph")), at(d, 2, after(d, 2, S::body(), "Plain")));
        }, "P[paragraph.]\nP[Plain]"},
    Row{"FocusBeforeAnchor", [](const Document& d) {
            // The ends of the row above, swapped: the direction of the selection must not change
            // the fragment.
            return selection_of(at(d, 2, after(d, 2, S::body(), "Plain")), at(d, 1, before(d, 1, S::body(), "paragraph")));
        }, "P[paragraph.]\nP[Plain]"},
    Row{"HeadingKeepsItsLevel", [](const Document& d) {
            return selection_of(at(d, 0, after(d, 0, S::body(), "Copy")), at(d, 1, after(d, 1, S::body(), "First")));
        }, "H1[ {I:fixture}]\nP[First]"},
    Row{"ItemsOfOneList", [](const Document& d) {
            // Only the first and last items are cut, "one" from 1 and "two" up to 2; the item
            // between them is whole and keeps its depth of 1.
            return selection_of(at(d, 5, S::list_item(0), 1), at(d, 5, S::list_item(2), 2));
        }, "UL[0:ne; 1:nested {^b}; 0:tw]"},
    Row{"ItemEndedAtItsStartIsLeftOut", [](const Document& d) {
            return selection_of(at(d, 5, S::list_item(0), 0), at(d, 5, S::list_item(2), 0));
        }, "UL[0:one; 1:nested {^b}]"},
    Row{"ListEndedAtItsFirstItemsStartIsLeftOut", [](const Document& d) {
            return selection_of(at(d, 4, S::quote_paragraph(1), 3), at(d, 5, S::list_item(0), 0));
        }, "Q[two paragraphs]"},
    Row{"CalloutKeepsItsKind", [](const Document& d) {
            return selection_of(at(d, 3, S::quote_paragraph(0), 4), at(d, 4, S::quote_paragraph(1), 2));
        }, "Callout(warning)[ the step.]\nQ[A quote{^b} | in]"},
    Row{"TaskItemsKeepTheirBoxes", [](const Document& d) {
            // The code is cut to "fn", part of a single line, but stays code because the selection
            // began in another block. Compare PartOfOneCodeLineIsAParagraph.
            return selection_of(at(d, 7, S::list_item(0), 2), at(d, 8, 2));
        }, "TL[0 :en; 0x:done]\nCode(rust extra words)[fn]"},
    Row{"CodeEndedAtZeroIsLeftOut", [](const Document& d) {
            return selection_of(at(d, 7, S::list_item(1), 0), at(d, 8, 0));
        }, "TL[0x:done]"},
    Row{"OrderedListFromItsThirdTopLevelItem", [](const Document& d) {
            // The list starts at 5 and its items are five, inner, six, seven. Two top-level items
            // come before the cut, so the copied list starts at 5 + 2 = 7.
            return selection_of(at(d, 6, S::list_item(3), 0), at(d, 7, S::list_item(0), 4));
        }, "OL7[0:seven]\nTL[0 :open]"},
    Row{"NestedItemsDoNotCountTowardsTheStart", [](const Document& d) {
            // Only "five" counts before the cut, which gives 5 + 1 = 6, and "inner", now the first
            // item, moves from depth 1 to 0.
            return selection_of(at(d, 6, S::list_item(1), 0), at(d, 6, S::list_item(3), 5));
        }, "OL6[0:inner; 0:six; 0:seven]"},
    Row{"TableFromSecondCellOfSecondBodyRowOnwards", [](const Document& d) {
            // A selection that leaves the table drops the rows before the start and blanks the
            // cells ahead of it in its row, so the columns stay aligned with (LCR).
            return selection_of(at(d, 11, S::table_cell(2, 1), 0), at(d, 12, 0));
        }, "T(LCR)[ | b2 {^a} | c2 / a3 | b3 | c3]"},
    Row{"TableUpToACellEmptiesTheCellsAfterIt", [](const Document& d) {
            return selection_of(at(d, 10, 0), at(d, 11, S::table_cell(0, 0), 2));
        }, "Image(img/pic.png|Alt text|Title)\nT(LCR)[Le |  | ]"},
    Row{"TableFromItsLastCellThenEndingOnMath", [](const Document& d) {
            return selection_of(at(d, 11, S::table_cell(3, 2), 0), at(d, 12, 0));
        }, "T(LCR)[ |  | c3]"},
    Row{"EndingOnARuleLeavesItOut", [](const Document& d) {
            return selection_of(at(d, 8, before(d, 8, S::body(), "let")), at(d, 9, 0));
        }, "Code(rust extra words)[let x = 1;]"},
    Row{"StartingOnARuleTakesItEndingOnAnImageNot", [](const Document& d) {
            // A block without text has no inside, so which end touches it decides: the rule at the
            // start is taken, the image at the end is not.
            return selection_of(at(d, 9, 0), at(d, 10, 0));
        }, "HR"},
    Row{"StartingOnMathEndingOnAnEmbed", [](const Document& d) {
            return selection_of(at(d, 12, 0), at(d, 13, 0));
        }, "Math[e = mc^2]"},
    Row{"EndingOnAContainerLeavesItAndTheDefinitionsOut", [](const Document& d) {
            return selection_of(at(d, 13, 0), at(d, 16, 0));
        }, "Embed(chart bar)[a,1]"},
    Row{"AcrossDefinitionsAndAContainer", [](const Document& d) {
            // Blocks 14 and 15 are definitions and are skipped, while the container at 16 is
            // copied. The fragment keeps the script link as it is; refusing it is left to the HTML
            // writer.
            return selection_of(at(d, 13, 0), at(d, 17, after(d, 17, S::body(), "evil")));
        }, "Embed(chart bar)[a,1]\nContainer(c,d)\nP[{>javascript:alert(1):evil}]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Footnote text is a region of its own. A selection may run from note to note, but one with a
// single end in the body gives nothing, in either direction.
INSTANTIATE_TEST_SUITE_P(Notes, Fragment, ::testing::Values(
    Row{"BodyIntoANoteIsEmpty", [](const Document& d) {
            return selection_of(at(d, 2, 0), at(d, 14, S::footnote_child(0), 3));
        }, ""},
    Row{"NoteOutToTheBodyIsEmpty", [](const Document& d) {
            return selection_of(at(d, 14, S::footnote_child(0), 1), at(d, 17, 0));
        }, ""},
    Row{"OneNotesParagraphToAnothersHeading", [](const Document& d) {
            // The two definitions leave no wrapper behind: their children stand side by side as
            // top-level blocks, the first cut after "Note A" and the last after "Note".
            return selection_of(at(d, 14, S::footnote_child(0), after(d, 14, S::footnote_child(0), "Note A")),
                                at(d, 15, S::footnote_child(1), 4));
        }, "P[ refers to {^b}.]\nP[Note B with {I:italics}.]\nP[Note]"},
    Row{"IntoANotesCode", [](const Document& d) {
            return selection_of(at(d, 15, S::footnote_child(0), 0), at(d, 15, S::footnote_child(2), 3));
        }, "P[Note B with {I:italics}.]\nP[Note heading]\nCode(python)[def]"},
    Row{"NotesOfAContainer", [](const Document& d) {
            // The notes inside a container are addressed by note and then child. Their blocks come
            // out alone, without the container around them.
            return selection_of(at(d, 16, S::nested_footnote(0, 0), 0), at(d, 16, S::nested_footnote(1, 0), 4));
        }, "P[Inside a list item, see {^d}.]\nP[Also]"},
    Row{"EmptyRangesGiveNothing", [](const Document& d) {
            // The ends differ, so this is not a collapsed selection, but the piece on each side is
            // empty and no empty paragraph may appear.
            return selection_of(at(d, 14, S::footnote_child(0), field_end(d, 14, S::footnote_child(0))),
                                at(d, 15, S::footnote_child(0), 0));
        }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fragment, AnEndWhoseBlockIsGoneGivesNothing) {
    const Document& d = copy_fixture();
    // Built by hand because point_at works from a block's position, and this id must belong to no
    // block of the fixture. It is tried as focus and then as anchor.
    TextPoint gone{BlockId{9999}, S::body(), 0, Affinity::Downstream};
    EXPECT_TRUE(selection_fragment(d, selection_of(point_at(d, 1, S::body(), 0), gone)).empty());
    EXPECT_TRUE(selection_fragment(d, selection_of(gone, point_at(d, 1, S::body(), 0))).empty());
}

// Select All covers every block but the definitions, each copied whole and equal to its block.
TEST(Fragment, SelectAllTakesEveryBodyBlockWhole) {
    const Document& d = copy_fixture();
    std::vector<BlockKind> expected;
    // Only top-level definitions are filtered out; a footnote container is another kind and stays
    // in the expected list.
    for (const Block& block : d.blocks())
        if (!block.kind.is<BlockKind::FootnoteDefinition>())
            expected.push_back(block.kind);
    EXPECT_EQ(selection_fragment(d, select_all(d)), expected);
}

// Offsets inside a character are broken invariants: the engine never makes them.
TEST(FragmentDeathTest, OffsetInsideACharacterStops) {
    // In the paragraph the two-byte letter fills bytes 3 and 4, so offset 4 falls inside it. In
    // the code block such letters fill bytes 0-1 and 3-4, the line break is 5 and "x" is 6, so
    // offset 1 falls inside the first one.
    Document d = Document::from_kinds(false, {BlockKind::Paragraph{RichText::plain("caf\xC3\xA9 au lait")},
                                              BlockKind::CodeBlock{"", "\xC3\xA9t\xC3\xA9\nx"}});
    // The message is matched against standard error, where fatal() prints it before aborting. The
    // three cases cover one text field, two blocks, and code across a line break, since each gives
    // a fragment of a different shape.
    EXPECT_DEATH(selection_fragment(d, selection_of(point_at(d, 0, S::body(), 1), point_at(d, 0, S::body(), 4))),
                 "offset inside a character");
    EXPECT_DEATH(selection_fragment(d, selection_of(point_at(d, 0, S::body(), 4), point_at(d, 1, S::body(), 1))),
                 "offset inside a character");
    EXPECT_DEATH(selection_fragment(d, selection_of(point_at(d, 1, S::body(), 1), point_at(d, 1, S::body(), 6))),
                 "offset inside a character");
}

}  // namespace
}  // namespace morv::clipboard
