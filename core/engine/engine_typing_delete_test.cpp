// Backspace and Delete at a caret and at the edges of fields, and deleting selected ranges
// within a field, across items, across blocks, over table cells and between notes.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/testing/typing_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;

using Kinds = std::vector<BlockKind>;

// Five Backspaces in a row make one undo step. The Delete and the Backspace that follow go in
// opposite directions, so each opens its own step, which gives three in all, and two undos lead
// back to the text before them.
TEST(DeleteUndo, ConsecutiveDeletionsOfOneDirectionMerge) {
    EditorEngine e = engine_of({para("abcdefgh")});
    put_caret(e, at(1, 8));
    for (int i = 0; i < 5; ++i)
        backspace(e);
    EXPECT_EQ(body_text(e, 0), "abc");
    EXPECT_EQ(undo_steps(e), 1u);
    // From offset 1 of "abc", Delete takes the "b" after the caret and Backspace then takes the
    // "a" before it, leaving "c".
    put_caret(e, at(1, 1));
    del(e);
    backspace(e);
    EXPECT_EQ(body_text(e, 0), "c");
    EXPECT_EQ(undo_steps(e), 3u);
    undo(e);
    undo(e);
    EXPECT_EQ(body_text(e, 0), "abc");
}

// Offsets count bytes: the letter with its combining mark fills 0 to 3, "x" is at 3, and the last
// character fills 4 to 8. Backspace must therefore remove four bytes and Delete three, since
// removing less would leave a stray mark or a broken sequence.
TEST(DeleteUndo, AGraphemeGoesWhole) {
    EditorEngine e = engine_of({para("e\xCC\x81x\xF0\x9F\x98\x80")});
    put_caret(e, at(1, 8));
    backspace(e);
    EXPECT_EQ(body_text(e, 0), "e\xCC\x81x");
    put_caret(e, at(1, 0));
    del(e);
    EXPECT_EQ(body_text(e, 0), "x");
}

// Backspace at offset 0 of the block at `position` (its first field).
EditorEngine backspace_at_start(Kinds kinds, std::size_t position) {
    EditorEngine e = engine_of(std::move(kinds));
    // `position` counts blocks from 0, while the points made by at() name a block by its id. The
    // engines built here number their blocks from 1, so position 1 is id 2.
    put_caret(e, TextPoint::block_start(e.document(), position));
    backspace(e);
    e.document().assert_invariants();
    return e;
}

// The block before survives with its id and kind, and takes in the text. The caret lands on the
// seam, at offset 2 after "ab".
TEST(BackspaceJoins, ParagraphIntoTheBlockBefore) {
    EditorEngine p = backspace_at_start({para("ab"), para("cd")}, 1);
    EXPECT_EQ(kinds_of(p), Kinds{para("abcd")});
    EXPECT_EQ(p.selection(), Selection::caret(at(1, 2)));
    undo(p);
    // A braced list with commas needs the outer parentheses, because the macro would otherwise
    // split it into several arguments. Lists of one element do without them.
    EXPECT_EQ(kinds_of(p), (Kinds{para("ab"), para("cd")}));

    // The heading keeps its level, and the line break inside the joined paragraph turns into a
    // space.
    EditorEngine h = backspace_at_start({heading(3, "ab"), K::Paragraph{runs({run("c\nd")})}}, 1);
    EXPECT_EQ(kinds_of(h), Kinds{heading(3, "abc d")});

    // Code does not take in a paragraph's text. Backspace only moves the caret to the end of the
    // code, and the paragraph goes only when it is empty.
    EditorEngine c = backspace_at_start({code("x"), para("cd")}, 1);
    EXPECT_EQ(kinds_of(c), (Kinds{code("x"), para("cd")}));
    EXPECT_EQ(c.selection(), Selection::caret(at(1, 1)));
    EditorEngine ce = backspace_at_start({code("x"), para("")}, 1);
    EXPECT_EQ(kinds_of(ce), Kinds{code("x")});
    EXPECT_EQ(ce.selection(), Selection::caret(at(1, 1)));
}

// The text joins the last item, "b", and that brings the two lists next to each other, so they
// merge in the same edit. A single undo has to bring back all three blocks.
TEST(BackspaceJoins, IntoAListAndTheListsAroundBecomeOne) {
    EditorEngine e = backspace_at_start({bullets({"a", "b"}), para("cd"), bullets({"e"})}, 1);
    EXPECT_EQ(kinds_of(e), Kinds{bullets({"a", "bcd", "e"})});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(1), 1)));
    undo(e);
    EXPECT_EQ(kinds_of(e), (Kinds{bullets({"a", "b"}), para("cd"), bullets({"e"})}));
}

// A table takes in no text either: the document stays as it is and the caret goes behind "yz", the
// last cell. An empty paragraph is removed on the way.
TEST(BackspaceJoins, AfterATableTheCaretGoesToTheLastCell) {
    Kinds tab = {table({{"h", "i"}, {"x", "yz"}}), para("p")};
    EditorEngine e = backspace_at_start(tab, 1);
    EXPECT_EQ(kinds_of(e), tab);
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 1), 2)));
    EditorEngine empty = backspace_at_start({table({{"h", "i"}, {"x", "yz"}}), para("")}, 1);
    EXPECT_EQ(empty.document().blocks().size(), 1u);
    EXPECT_EQ(empty.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 1), 2)));
}

TEST(BackspaceJoins, ARuleBeforeGoesAndTheCaretStays) {
    EditorEngine e = backspace_at_start({para("x"), K::ThematicBreak{}, para("cd")}, 2);
    EXPECT_EQ(kinds_of(e), (Kinds{para("x"), para("cd")}));
    // The caret keeps naming id 3, although that paragraph is now the second block. Ids do not
    // shift when a block before them goes.
    EXPECT_EQ(e.selection(), Selection::caret(at(3, 0)));
}

// With only a definition before it the paragraph has nothing to join, so no undo step is recorded.
// With "ab" in front of the definition the text crosses over it, and the definition ends up behind
// the joined paragraph.
TEST(BackspaceJoins, FootnoteDefinitionsAreSkipped) {
    EditorEngine only = backspace_at_start({definition("a", {para("note")}), para("cd")}, 1);
    EXPECT_EQ(only.document().blocks().size(), 2u);
    EXPECT_EQ(undo_steps(only), 0u);
    EditorEngine over = backspace_at_start({para("ab"), definition("a", {para("note")}), para("cd")}, 2);
    EXPECT_EQ(kinds_of(over), (Kinds{para("abcd"), definition("a", {para("note")})}));
}

// These blocks turn into a paragraph in place. The heading keeps its text, while the image and the
// formula leave an empty paragraph. Code turns only when it is empty, and a table does not change,
// even with a paragraph before it.
TEST(BackspaceTurns, HeadingsAndAtomsIntoParagraphs) {
    EXPECT_EQ(kinds_of(backspace_at_start({heading(1, "title")}, 0)), Kinds{para("title")});
    EXPECT_EQ(kinds_of(backspace_at_start({image(), para("x")}, 0)), (Kinds{para(""), para("x")}));
    EXPECT_EQ(kinds_of(backspace_at_start({K::MathBlock{"x"}}, 0)), Kinds{para("")});
    EXPECT_EQ(kinds_of(backspace_at_start({code("")}, 0)), Kinds{para("")});
    EXPECT_EQ(kinds_of(backspace_at_start({code("x")}, 0)), Kinds{code("x")});
    EXPECT_EQ(kinds_of(backspace_at_start({para("a"), table({{"h"}})}, 1)), (Kinds{para("a"), table({{"h"}})}));
}

// An item at the outermost level leaves the list as a paragraph, and the items around it stay in
// lists on either side. The first item leaves one list behind it, a middle item leaves two.
TEST(BackspaceLifts, ItemsOutOfTheirList) {
    EditorEngine e = backspace_at_start({bullets({"a", "b", "c"})}, 0);
    EXPECT_EQ(kinds_of(e), (Kinds{para("a"), bullets({"b", "c"})}));
    // The id of the new paragraph is read from the document, so the test does not depend on which
    // of the two blocks kept the old one.
    EXPECT_EQ(e.selection(), Selection::caret(at(id_at(e, 0).value, 0)));

    EditorEngine mid = engine_of({bullets({"a", "b", "c"})});
    put_caret(mid, at(1, SubTarget::list_item(1), 0));
    backspace(mid);
    EXPECT_EQ(kinds_of(mid), (Kinds{bullets({"a"}), para("b"), bullets({"c"})}));

    // A nested item moves out by one level and stays in the list. Its child moves with it, from
    // level 2 to 1, so no level is skipped.
    EditorEngine nested = engine_of({K::BulletList{list_items({{0, "a"}, {1, "b"}, {2, "c"}})}});
    put_caret(nested, at(1, SubTarget::list_item(1), 0));
    backspace(nested);
    EXPECT_EQ(kinds_of(nested), Kinds{K::BulletList{list_items({{0, "a"}, {0, "b"}, {1, "c"}})}});
    EXPECT_EQ(nested.selection(), Selection::caret(at(1, SubTarget::list_item(1), 0)));
}

// The caret moves to the start of the block after the image, or to the block before it when none
// follows. An image that is the whole document leaves an empty paragraph, so there is still a
// block to hold the caret.
TEST(DeleteForward, ImagesGoWhileBackspaceTurnsThem) {
    EditorEngine e = engine_of({para("a"), image(), para("b")});
    put_caret(e, at(2, 0));
    del(e);
    EXPECT_EQ(kinds_of(e), (Kinds{para("a"), para("b")}));
    EXPECT_EQ(e.selection(), Selection::caret(at(3, 0)));
    EditorEngine last = engine_of({para("a"), image()});
    put_caret(last, at(2, 0));
    del(last);
    EXPECT_EQ(last.selection(), Selection::caret(at(1, 0)));
    EditorEngine alone = engine_of({image()});
    // No caret is set here, because a new engine already has it at the start of the first block.
    del(alone);
    EXPECT_EQ(kinds_of(alone), Kinds{para("")});
}

TEST(DeleteForward, TheNextItemOrBlockJoinsTheField) {
    EditorEngine items = engine_of({bullets({"a", "b"})});
    put_caret(items, at(1, SubTarget::list_item(0), 1));
    del(items);
    EXPECT_EQ(kinds_of(items), Kinds{bullets({"ab"})});

    // Only the first item of the next list crosses over, giving "ax". The rest stays an ordered
    // list of its own instead of merging with the bullets.
    EditorEngine lists = engine_of({bullets({"a"}), K::OrderedList{1, list_items({{0, "x"}, {0, "y"}})}});
    put_caret(lists, at(1, SubTarget::list_item(0), 1));
    del(lists);
    EXPECT_EQ(kinds_of(lists), (Kinds{bullets({"ax"}), K::OrderedList{1, list_items({{0, "y"}})}}));

    // The definition in between is passed over and kept. The heading's text joins the paragraph,
    // and the list behind it does not join in the same keystroke.
    EditorEngine paras = engine_of({para("ab"), definition("n", {}), heading(2, "cd"), bullets({"e"})});
    put_caret(paras, at(1, 2));
    del(paras);
    EXPECT_EQ(kinds_of(paras), (Kinds{para("abcd"), definition("n", {}), bullets({"e"})}));
    EXPECT_EQ(paras.selection(), Selection::caret(at(1, 2)));
}

// With the empty paragraph gone the two lists touch and merge into the first one, id 1. The caret
// moves to the start of "b", which is item 1 there: the place the next text had before.
TEST(DeleteForward, AnEmptyParagraphBetweenListsGoesAndTheyMerge) {
    EditorEngine e = engine_of({bullets({"a"}), para(""), bullets({"b", "c"})});
    put_caret(e, at(2, 0));
    del(e);
    EXPECT_EQ(kinds_of(e), Kinds{bullets({"a", "b", "c"})});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(1), 0)));
    EditorEngine plain = engine_of({para(""), para("b")}, true);
    del(plain);
    EXPECT_EQ(kinds_of(plain), Kinds{para("b")});  // joined, not removed
}

// At the end of the last cell, of code or of the document, Delete must not pull in the paragraph
// behind, and it must leave no undo step that would undo nothing.
TEST(DeleteForward, NothingAtTheEndOfCellsCodeOrTheDocument) {
    for (Kinds kinds : {Kinds{table({{"a", "b"}}), para("x")}, Kinds{code("ab"), para("x")}, Kinds{para("ab")}}) {
        EditorEngine e = engine_of(kinds);
        put_caret(e, TextPoint::block_end(e.document(), 0));
        DispatchOutcome out = del(e);
        EXPECT_FALSE(out.document_changed) << debug_string(kinds[0]);
        EXPECT_EQ(undo_steps(e), 0u);
    }
    // A rule ahead is removed on its own. The list behind it becomes the neighbour but is not
    // joined until another Delete.
    EditorEngine rule = engine_of({para("a"), K::ThematicBreak{}, bullets({"x"})});
    put_caret(rule, at(1, 1));
    del(rule);
    EXPECT_EQ(kinds_of(rule), (Kinds{para("a"), bullets({"x"})}));
}

// Deletes the range between two points with the DeleteSelection command.
EditorEngine delete_range(Kinds kinds, TextPoint anchor, TextPoint focus) {
    // The anchor may lie behind the focus. Whatever the range covers, the result must pass the
    // document's invariants and leave a plain caret, so each test checks only its own blocks and
    // position.
    EditorEngine e = engine_of(std::move(kinds));
    select(e, anchor, focus);
    e.dispatch(EditCommand::DeleteSelection{});
    e.document().assert_invariants();
    EXPECT_TRUE(e.selection().is_collapsed());
    return e;
}

TEST(DeleteRange, BetweenTwoParagraphs) {
    // The range is given backwards, with the anchor in the second paragraph. The result is the
    // same as forwards: "ab" and "gh" join, and the caret sits at the earlier end.
    EditorEngine e = delete_range({para("abcd"), para("efgh")}, at(2, 2), at(1, 2));
    EXPECT_EQ(kinds_of(e), Kinds{para("abgh")});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
    undo(e);
    EXPECT_EQ(kinds_of(e), (Kinds{para("abcd"), para("efgh")}));
}

// Items 0 and 1 are covered whole and go. What is left of "i3" joins the paragraph as "3", and the
// untouched items remain a list.
TEST(DeleteRange, FromAParagraphIntoAList) {
    EditorEngine e = delete_range({para("abcd"), bullets({"i1", "i2", "i3", "i4", "i5"})}, at(1, 2),
                                  at(2, SubTarget::list_item(2), 1));
    EXPECT_EQ(kinds_of(e), (Kinds{para("ab3"), bullets({"i4", "i5"})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
}

// The cut items join as "c" and "f", the paragraph between them goes, and the remaining item "gh"
// moves into the first list.
TEST(DeleteRange, FromOneListOverAParagraphIntoAnother) {
    EditorEngine e = delete_range({bullets({"ab", "cd"}), para("mid"), bullets({"ef", "gh"})},
                                  at(1, SubTarget::list_item(1), 1), at(3, SubTarget::list_item(0), 1));
    EXPECT_EQ(kinds_of(e), Kinds{bullets({"ab", "cf", "gh"})});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(1), 1)));
}

// An image has no text to join, so what survives depends on the other end. Code covered to its end
// goes with the image, and an empty paragraph stays under id 1. A paragraph at the far end stays
// under its own id 2 with its uncovered text, and the image goes.
TEST(DeleteRange, FromAnImage) {
    EditorEngine to_code = delete_range({image(), code("xy")}, at(1, 0), at(2, 2));
    EXPECT_EQ(kinds_of(to_code), Kinds{para("")});
    EXPECT_EQ(to_code.selection(), Selection::caret(at(1, 0)));
    EditorEngine to_end = delete_range({image(), para("xy")}, at(1, 0), at(2, 2));
    EXPECT_EQ(kinds_of(to_end), Kinds{para("")});
    EXPECT_EQ(to_end.selection(), Selection::caret(at(2, 0)));
    EditorEngine to_mid = delete_range({image(), para("xyz")}, at(1, 0), at(2, 1));
    EXPECT_EQ(kinds_of(to_mid), Kinds{para("yz")});
    EXPECT_EQ(to_mid.selection(), Selection::caret(at(2, 0)));
}

// The two ends are opposite corners, (2, 1) and (1, 2), so rows 1 to 2 and columns 1 to 2 are
// cleared. Offsets inside the corner cells do not matter. The caret goes to the top left cell (1,
// 1), which neither end named.
TEST(DeleteRange, ARectangleOfCells) {
    Kinds kinds = {table({{"h0", "h1", "h2"}, {"a0", "a1", "a2"}, {"b0", "b1", "b2"}, {"c0", "c1", "c2"}})};
    EditorEngine e = delete_range(kinds, at(1, SubTarget::table_cell(2, 1), 1), at(1, SubTarget::table_cell(1, 2), 0));
    EXPECT_EQ(kinds_of(e),
              Kinds{table({{"h0", "h1", "h2"}, {"a0", "", ""}, {"b0", "", ""}, {"c0", "c1", "c2"}})});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 1), 0)));
}

// A table keeps its shape: cells before the end point are emptied, "xy" loses its first letter,
// and the rest stays in the cell instead of joining the paragraph.
TEST(DeleteRange, FromAParagraphIntoACell) {
    EditorEngine e = delete_range({para("abcd"), table({{"h0", "h1"}, {"xy", "z"}})}, at(1, 2),
                                  at(2, SubTarget::table_cell(1, 0), 1));
    EXPECT_EQ(kinds_of(e), (Kinds{para("ab"), table({{"", ""}, {"y", "z"}})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
}

// The paragraphs on both sides join as if the definition were not there, and it then follows the
// joined text with its content intact.
TEST(DeleteRange, FootnoteDefinitionsInTheRangeStay) {
    EditorEngine e = delete_range({para("abc"), definition("n", {para("note")}), para("def")}, at(1, 1), at(3, 2));
    EXPECT_EQ(kinds_of(e), (Kinds{para("af"), definition("n", {para("note")})}));
}

TEST(DeleteRange, CodeIntoCode) {
    EditorEngine e = delete_range({code("abc"), code("def")}, at(1, 1), at(2, 2));
    EXPECT_EQ(kinds_of(e), Kinds{code("af")});
}

// The first and last paragraphs of the quote join as "a" and "f", and the covered one between them
// disappears.
TEST(DeleteRange, AcrossItemsOfOneQuote) {
    EditorEngine e = delete_range({quote({"ab", "cd", "ef"})}, at(1, SubTarget::quote_paragraph(0), 1),
                                  at(1, SubTarget::quote_paragraph(2), 1));
    EXPECT_EQ(kinds_of(e), Kinds{quote({"af"})});
}

// Nothing is joined across two notes. The covered child "def" stays as an empty paragraph, "ghi"
// keeps only its "i", and the body paragraph "mid" between the notes is left alone.
TEST(DeleteRange, AcrossDifferentNotesTheCoveredTextIsCleared) {
    EditorEngine e = delete_range({definition("a", {para("abc"), para("def")}), para("mid"),
                                   definition("b", {para("ghi")})},
                                  at(1, SubTarget::footnote_child(0), 1), at(3, SubTarget::footnote_child(0), 2));
    EXPECT_EQ(kinds_of(e), (Kinds{definition("a", {para("a"), para("")}), para("mid"), definition("b", {para("i")})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::footnote_child(0), 1)));
}

TEST(DeleteRange, MixedNoteAndBodyEndsChangeNothing) {
    EditorEngine e = engine_of({para("ab"), definition("a", {para("cd")})});
    // Set by hand: commands never make such a selection.
    EngineInternals::state(e).selection = Selection{at(1, 1), at(2, SubTarget::footnote_child(0), 1), std::nullopt, std::nullopt};
    // One end is in the body and the other in a note, so the command has to refuse the range
    // instead of joining body text with a note.
    DispatchOutcome out = e.dispatch(EditCommand::DeleteSelection{});
    EXPECT_FALSE(out.document_changed);
}

}  // namespace
}  // namespace morv
