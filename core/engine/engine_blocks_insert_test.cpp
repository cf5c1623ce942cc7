// Block insertion: rules, tables, math blocks, images and paragraphs around blocks.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// Drops the ids, so tests compare content and order alone; where identity matters they check the
// ids separately.
std::vector<BlockKind> kinds_of(const EditorEngine& e) {
    std::vector<BlockKind> out;
    for (const Block& b : e.document().blocks())
        out.push_back(b.kind);
    return out;
}

// The engine numbers the given blocks from 1, so the text is block 1 and the new rule and
// paragraph are 2 and 3. With nothing after the rule, an empty paragraph is added and takes the
// caret. The text itself isn't cut, although the caret stands inside it.
TEST(InsertBlock, RuleAfterTheLastParagraphGetsAParagraphAfterIt) {
    EditorEngine e = engine_of({K::Paragraph{rt("text")}});
    put_caret(e, at(1, 2));
    DispatchOutcome out = e.dispatch(EditCommand::InsertBlock{K::ThematicBreak{}});
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{K::Paragraph{rt("text")}, K::ThematicBreak{}, K::Paragraph{}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(3, 0)));
    EXPECT_EQ(out.inserted, (std::vector<BlockId>{BlockId{2}, BlockId{3}}));
    EXPECT_TRUE(out.structure_changed);
    // One undo takes out both new blocks and puts the caret back where it was before the command.
    undo(e);
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{K::Paragraph{rt("text")}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
}

// The empty paragraph is turned into the rule in place and keeps id 2, so no block is added. A
// heading already follows, so no trailing paragraph is needed and the caret goes to the start of
// that heading, block 3.
TEST(InsertBlock, RuleInAnEmptyMiddleParagraphTakesItsPlace) {
    EditorEngine e = engine_of({K::Paragraph{rt("a")}, K::Paragraph{}, K::Heading{2, rt("b")}});
    put_caret(e, at(2, 0));
    e.dispatch(EditCommand::InsertBlock{K::ThematicBreak{}});
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{K::Paragraph{rt("a")}, K::ThematicBreak{}, K::Heading{2, rt("b")}}));
    EXPECT_EQ(e.document().blocks()[1].id, BlockId{2});
    EXPECT_EQ(e.selection(), Selection::caret(at(3, 0)));
}

// Content is normalised on the way in: a code block with the language "chart bar" is stored as a
// fenced embed, and a list without items gets one empty item. The caret goes into the new block
// itself, and since the second insertion starts from that caret, the list lands between the embed
// and "z".
TEST(InsertBlock, KindsAreSanitisedAndTheCaretGoesIn) {
    EditorEngine e = engine_of({K::Paragraph{rt("a")}, K::Paragraph{rt("z")}});
    put_caret(e, at(1, 1));
    e.dispatch(EditCommand::InsertBlock{K::CodeBlock{"chart bar", "x"}});
    EXPECT_EQ(e.document().blocks()[1].kind, (K{K::FencedEmbed{"chart bar", "x"}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(3, 0)));
    e.dispatch(EditCommand::InsertBlock{K::BulletList{}});
    EXPECT_EQ(e.document().blocks()[2].kind, (K{K::BulletList{{ListItem{}}}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(4, SubTarget::list_item(0), 0)));
}

// Counts are clamped, not refused: 0 by 0 becomes 1 by 1, and 20000 by 1000 becomes 10000 by 256.
// The caret is left at its initial place in the first paragraph, and the table still goes after
// that paragraph, not before it.
TEST(InsertTable, CountsAndLimits) {
    struct Case {
        std::size_t rows, cols, want_rows, want_cols;
    };
    for (Case c : {Case{3, 3, 3, 3}, Case{0, 0, 1, 1}, Case{20000, 1000, 10000, 256}}) {
        EditorEngine e = engine_of({K::Paragraph{rt("a")}});
        e.dispatch(EditCommand::InsertTable{c.rows, c.cols});
        ASSERT_EQ(e.document().blocks().size(), 3u);
        const auto* t = e.document().blocks()[1].kind.as<K::Table>();
        ASSERT_NE(t, nullptr);
        // data.rows leaves out the header row, while the requested count includes it, hence the +
        // 1. A table of one row therefore has an empty data.rows.
        EXPECT_EQ(t->data.rows.size() + 1, c.want_rows);
        EXPECT_EQ(t->data.columns(), c.want_cols);
        EXPECT_EQ(e.document().blocks()[2].kind, (K{K::Paragraph{}}));
        EXPECT_EQ(e.selection(), Selection::caret(at(2, SubTarget::table_cell(0, 0), 0)));
        e.document().assert_invariants();
    }
}

// The selection runs backwards, with its anchor in block 2 and its focus in block 1. The place is
// taken from the end that comes later in the document, so the block follows "cd" whichever way the
// user dragged. Nothing selected is deleted, and the CRLF in the source is stored as a plain line
// feed.
TEST(InsertMathBlock, RangeIsKeptAndTheBlockFollowsTheLaterEnd) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}, K::Paragraph{rt("cd")}, K::Paragraph{rt("ef")}});
    select(e, at(2, 1), at(1, 1));
    e.dispatch(EditCommand::InsertMathBlock{"x\r\ny"});
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{K::Paragraph{rt("ab")}, K::Paragraph{rt("cd")}, K::MathBlock{"x\ny"},
                                                   K::Paragraph{rt("ef")}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(4, 0)));
}

TEST(InsertBlock, InANoteTheBlockFollowsTheWholeDefinition) {
    // A definition made without children still has one empty paragraph, which is what
    // footnote_child(0) addresses below.
    BlockKind def = K::FootnoteDefinition{FootnoteDef::make("1", {})};
    EditorEngine e = engine_of({K::Paragraph{rt("a")}, def, K::Paragraph{rt("z")}});
    put_caret(e, at(2, SubTarget::footnote_child(0), 0));
    // Although the caret is in an empty paragraph, the table doesn't take its place: the table
    // becomes a top-level block after the definition. "z" follows it, so the count is 4 with no
    // extra paragraph.
    e.dispatch(EditCommand::InsertTable{2, 2});
    EXPECT_TRUE(e.document().blocks()[1].kind.is<K::FootnoteDefinition>());
    EXPECT_TRUE(e.document().blocks()[2].kind.is<K::Table>());
    EXPECT_EQ(e.document().blocks().size(), 4u);
}

TEST(InsertImage, Placement) {
    // Mid-text: pasted as a block between the two halves.
    EditorEngine mid = engine_of({K::Paragraph{rt("abcd")}});
    put_caret(mid, at(1, 2));
    mid.dispatch(EditCommand::InsertImage{"p.png", "", ""});
    EXPECT_EQ(kinds_of(mid),
              (std::vector<BlockKind>{K::Paragraph{rt("ab")}, K::Image{"p.png", "", ""}, K::Paragraph{rt("cd")}}));
    // An empty paragraph becomes the image.
    EditorEngine empty = engine_of({K::Paragraph{}, K::Paragraph{rt("z")}});
    // No caret was placed, so the command acts at the initial one, in the first block.
    empty.dispatch(EditCommand::InsertImage{"p.png", "a", "t"});
    EXPECT_EQ(kinds_of(empty), (std::vector<BlockKind>{K::Image{"p.png", "a", "t"}, K::Paragraph{rt("z")}}));
    // The paragraph is changed in place, so whatever refers to block 1 now finds the image.
    EXPECT_EQ(empty.document().blocks()[0].id, BlockId{1});
    // A table cell: the image follows the table.
    EditorEngine cell = engine_of({K::Table{TableData::empty(2, 2)}, K::Paragraph{rt("z")}});
    put_caret(cell, at(1, SubTarget::table_cell(1, 1), 0));
    cell.dispatch(EditCommand::InsertImage{"p.png", "", ""});
    EXPECT_TRUE(cell.document().blocks()[0].kind.is<K::Table>());
    EXPECT_EQ(cell.document().blocks()[1].kind, (K{K::Image{"p.png", "", ""}}));
    // The table is block 1 and "z" is block 2, so id 3 is the new image: the caret rests on it and
    // not in the paragraph below.
    EXPECT_EQ(cell.selection(), Selection::caret(at(3, 0)));
}

// Deleting "bc" leaves "ad" with the caret after "a", and the image then splits that text.
// Deletion, split and insertion share one history entry, so a single undo restores "abcd".
TEST(InsertImage, SelectionIsDeletedFirstAsOneEntry) {
    EditorEngine e = engine_of({K::Paragraph{rt("abcd")}});
    select(e, at(1, 1), at(1, 3));
    e.dispatch(EditCommand::InsertImage{"p.png", "", ""});
    EXPECT_EQ(kinds_of(e),
              (std::vector<BlockKind>{K::Paragraph{rt("a")}, K::Image{"p.png", "", ""}, K::Paragraph{rt("d")}}));
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    undo(e);
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{K::Paragraph{rt("abcd")}}));
}

// The target is given by id, so the caret can stay in another block. Setting the values the image
// already has gives an empty outcome and no history entry, which keeps undo free of steps that do
// nothing.
TEST(SetImage, ChangesOnlyAnImageAndOnlyWhenDifferent) {
    EditorEngine e = engine_of({K::Image{"a.png", "alt", ""}, K::Paragraph{rt("z")}});
    put_caret(e, at(2, 1));
    EXPECT_TRUE(e.dispatch(EditCommand::SetImage{"a.png", "alt", "", BlockId{1}}).empty());
    EXPECT_FALSE(e.history().can_undo());
    DispatchOutcome out = e.dispatch(EditCommand::SetImage{"b.png", "new", "t", BlockId{1}});
    EXPECT_EQ(out.touched, (std::vector<BlockId>{BlockId{1}}));
    EXPECT_FALSE(out.selection_changed);
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::Image{"b.png", "new", "t"}}));
    // Gone or not an image: nothing.
    EXPECT_TRUE(e.dispatch(EditCommand::SetImage{"c.png", "", "", BlockId{2}}).empty());
    // Block 2 is a paragraph and 99 does not exist. Both give an empty outcome, so a caller
    // holding an outdated id needs no check of its own.
    EXPECT_TRUE(e.dispatch(EditCommand::SetImage{"c.png", "", "", BlockId{99}}).empty());
}

TEST(InsertParagraph, AboveBeforeAfter) {
    BlockKind def = K::FootnoteDefinition{FootnoteDef::make("1", {})};
    EditorEngine e = engine_of({K::Paragraph{rt("a")}, def});
    put_caret(e, at(1, 1));
    e.dispatch(EditCommand::InsertParagraphAbove{});
    EXPECT_EQ(e.document().blocks()[0].id, BlockId{3});
    EXPECT_EQ(e.selection(), Selection::caret(at(3, 0)));
    // Inside a note, or aimed at a definition: nothing.
    put_caret(e, at(2, SubTarget::footnote_child(0), 0));
    EXPECT_FALSE(e.dispatch(EditCommand::InsertParagraphAbove{}).document_changed);
    // A definition refuses a paragraph before it but accepts one after it, as the next steps show.
    // An unknown id such as 77 is ignored.
    EXPECT_TRUE(e.dispatch(EditCommand::InsertParagraphBefore{BlockId{2}}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::InsertParagraphAfter{BlockId{77}}).empty());
    // After a definition is allowed.
    e.dispatch(EditCommand::InsertParagraphAfter{BlockId{2}});
    ASSERT_EQ(e.document().blocks().size(), 4u);
    EXPECT_EQ(e.document().blocks()[3].kind, (K{K::Paragraph{}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(4, 0)));
    // The order is now 3, 1, 2, 4, so a paragraph before block 1 lands at position 1 and takes the
    // next id, 5.
    e.dispatch(EditCommand::InsertParagraphBefore{BlockId{1}});
    EXPECT_EQ(e.document().blocks()[1].id, BlockId{5});
}

// The second argument of engine_of makes the document plain text. The commands that name a target
// use block 1, which exists, so a missing block can't be the reason for an empty outcome. A new
// block command belongs in this list too.
TEST(BlockInsertion, PlainTextDocumentsRefuseEveryCommand) {
    EditorEngine e = engine_of({K::Paragraph{rt("a")}}, true);
    std::vector<EditCommand> commands = {
        EditCommand::InsertBlock{K::ThematicBreak{}},     EditCommand::InsertParagraphAbove{},
        EditCommand::InsertParagraphBefore{BlockId{1}},   EditCommand::InsertParagraphAfter{BlockId{1}},
        EditCommand::InsertImage{"p.png", "", ""},        EditCommand::SetImage{"p.png", "", "", BlockId{1}},
        EditCommand::InsertTable{3, 3},                   EditCommand::InsertMathBlock{"x"},
        EditCommand::InsertFootnote{},                    EditCommand::SetCodeLanguage{"c", BlockId{1}},
        EditCommand::SetContainerSource{"x", BlockId{1}}, EditCommand::InsertInlineMath{"x", false},
        EditCommand::SetInlineMath{SubTarget::body(), "x", BlockId{1}, 0},
        EditCommand::SetMathBlockTex{"x", BlockId{1}}};
    for (EditCommand& c : commands) {
        // Read before the command is moved from, so the failure message can tell which alternative
        // was accepted.
        std::size_t index = c.index();
        EXPECT_TRUE(e.dispatch(std::move(c)).empty()) << "command " << index;
    }
    EXPECT_EQ(e.document().blocks().size(), 1u);
}

}  // namespace
}  // namespace morv
