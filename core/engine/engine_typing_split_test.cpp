// Return and Shift+Return: splitting paragraphs, headings and items, ending lists from empty
// items, moving down tables, and hard line breaks.
#include <gtest/gtest.h>

#include "core/engine/testing/typing_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;

using Kinds = std::vector<BlockKind>;

// Return at a point of a fresh engine over the kinds.
EditorEngine return_at(Kinds kinds, TextPoint point) {
    // The kinds come in by value and are moved on, so a caller can pass the same variable again
    // and compare with it later. Each case that uses this helper also gets the invariants and the
    // collapsed caret checked before its own expectations.
    EditorEngine e = engine_of(std::move(kinds));
    put_caret(e, point);
    ret(e);
    e.document().assert_invariants();
    EXPECT_TRUE(e.selection().is_collapsed());
    return e;
}

TEST(ReturnSplits, Headings) {
    // A cut in the middle leaves two headings of the same level. At the end the new block is a
    // plain paragraph instead, and at the start an empty paragraph goes above the heading.
    EditorEngine mid = return_at({heading(2, "abcd")}, at(1, 2));
    EXPECT_EQ(kinds_of(mid), (Kinds{heading(2, "ab"), heading(2, "cd")}));
    EXPECT_EQ(mid.selection(), Selection::caret(at(2, 0)));

    EditorEngine end = return_at({heading(2, "abcd")}, at(1, 4));
    EXPECT_EQ(kinds_of(end), (Kinds{heading(2, "abcd"), para("")}));
    EXPECT_EQ(end.selection(), Selection::caret(at(2, 0)));

    EditorEngine start = return_at({heading(2, "abcd")}, at(1, 0));
    EXPECT_EQ(kinds_of(start), (Kinds{para(""), heading(2, "abcd")}));
    EXPECT_EQ(start.selection(), Selection::caret(at(1, 0)));

    // Offset 0 of an empty heading is both its start and its end. The rule for the end applies:
    // the heading stays first and the paragraph follows it.
    EditorEngine empty = return_at({heading(2, "")}, at(1, 0));
    EXPECT_EQ(kinds_of(empty), (Kinds{heading(2, ""), para("")}));
}

TEST(ReturnSplits, ParagraphsKeepTheStylesOfBothHalves) {
    EditorEngine e = engine_of({K::Paragraph{runs({run("ab", MarkSet::BOLD), run("cd", 0, "https://x")})}});
    // Offset 3 lies one character into the linked run, as "ab" covers 0 to 2. Both parts of "cd"
    // must keep the link, and the bold run stays whole.
    put_caret(e, at(1, 3));
    ret(e);
    EXPECT_EQ(kinds_of(e), (Kinds{K::Paragraph{runs({run("ab", MarkSet::BOLD), run("c", 0, "https://x")})},
                                  K::Paragraph{runs({run("d", 0, "https://x")})}}));
    EXPECT_EQ(undo_steps(e), 1u);
    undo(e);
    EXPECT_EQ(e.document().blocks().size(), 1u);
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 3)));
}

TEST(ReturnSplits, TheNewBlockTakesTheNextId) {
    EditorEngine e = engine_of({para("ab"), para("cd")});
    put_caret(e, at(1, 1));
    // Read before the Return, which uses this id up. The new block stands between blocks 1 and 2
    // but has a later id than either, so ids say nothing about the order of blocks.
    std::uint64_t next = e.document().next_id();
    DispatchOutcome out = ret(e);
    EXPECT_EQ(out.inserted, std::vector<BlockId>{BlockId{next}});
    EXPECT_EQ(out.touched, std::vector<BlockId>{BlockId{1}});
    EXPECT_TRUE(out.structure_changed);
    EXPECT_EQ(e.document().blocks()[1].id, BlockId{next});
    // A block made by editing has no source and a detached origin, unlike one that came from a
    // text.
    EXPECT_FALSE(e.document().blocks()[1].source.has_value());
    EXPECT_TRUE(e.document().blocks()[1].origin.is<SourceOrigin::Detached>());
}

TEST(ReturnInLists, AnEmptyTopLevelItemSplitsTheList) {
    // The empty item leaves the list and becomes a paragraph between two lists. Its neighbours "a"
    // and "c" stay in lists of their own.
    EditorEngine e = return_at({bullets({"a", "", "c"})}, at(1, SubTarget::list_item(1), 0));
    EXPECT_EQ(kinds_of(e), (Kinds{bullets({"a"}), para(""), bullets({"c"})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(id_at(e, 1).value, 0)));
    // The paragraph gets its id before the rest of the list does, so the two new ids follow each
    // other in document order.
    EXPECT_EQ(id_at(e, 2).value, id_at(e, 1).value + 1);
}

TEST(ReturnInLists, TheOrderedRestCountsOn) {
    // Just the items of depth 0 before the cut count: "a" is 5 and "b" is 6, so "d" goes on with
    // 7. The nested "sub" and the removed empty item use up no number.
    EditorEngine e = return_at({K::OrderedList{5, list_items({{0, "a"}, {1, "sub"}, {0, "b"}, {0, ""}, {0, "d"}})}},
                               at(1, SubTarget::list_item(3), 0));
    EXPECT_EQ(kinds_of(e), (Kinds{K::OrderedList{5, list_items({{0, "a"}, {1, "sub"}, {0, "b"}})}, para(""),
                                  K::OrderedList{7, list_items({{0, "d"}})}}));
    // With the first item already at the maximum, counting on would give MAX_LIST_START + 1. The
    // start of the rest is held at the maximum instead.
    EditorEngine big = return_at({K::OrderedList{MAX_LIST_START, list_items({{0, "a"}, {0, ""}, {0, "c"}})}},
                                 at(1, SubTarget::list_item(1), 0));
    EXPECT_EQ(big.document().blocks()[2].kind.as<K::OrderedList>()->start, MAX_LIST_START);
}

TEST(ReturnInLists, ANestedEmptyItemMovesUp) {
    // At depth 1 the empty item does not leave the list yet: it goes up one level, to depth 0, and
    // the caret stays in the same field.
    EditorEngine e = return_at({K::BulletList{list_items({{0, "a"}, {1, ""}})}}, at(1, SubTarget::list_item(1), 0));
    EXPECT_EQ(kinds_of(e), Kinds{K::BulletList{list_items({{0, "a"}, {0, ""}})}});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(1), 0)));
}

TEST(ReturnInLists, TheOnlyEmptyTaskBecomesAParagraph) {
    // With no items before or after, no list remains on either side. The paragraph takes over
    // block 1, and the ticked state goes away with the item.
    EditorEngine e = return_at({K::TaskList{{TaskItem{0, true, {}}}}}, at(1, SubTarget::list_item(0), 0));
    EXPECT_EQ(kinds_of(e), Kinds{para("")});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 0)));
}

TEST(ReturnInLists, AtTheStartOfAnItemAnEmptyItemGoesAbove) {
    // The caret stays with its text, which is now item 1, rather than in the empty item added
    // above it.
    EditorEngine e = return_at({bullets({"ab"})}, at(1, SubTarget::list_item(0), 0));
    EXPECT_EQ(kinds_of(e), Kinds{bullets({"", "ab"})});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(1), 0)));
}

TEST(ReturnInLists, SplittingACheckedTaskLeavesTheSecondHalfUnchecked) {
    // The tick stays with "ab", while "cd" starts unticked because it is a new task. The first
    // task is given with depth 1 but is expected at depth 0, and its second half has the same
    // depth.
    EditorEngine e = return_at({K::TaskList{{TaskItem{1, true, rt("abcd")}, TaskItem{0, false, rt("x")}}}},
                               at(1, SubTarget::list_item(0), 2));
    Kinds want = {K::TaskList{{TaskItem{0, true, rt("ab")}, TaskItem{0, false, rt("cd")}, TaskItem{0, false, rt("x")}}}};
    EXPECT_EQ(kinds_of(e), want);
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(1), 0)));
}

TEST(ReturnInLists, QuotesAndCallouts) {
    // Nothing stands before the empty first paragraph, so no empty quote is left above the new
    // one. The caret is looked up by position, so the test does not depend on which block keeps id
    // 1.
    EditorEngine q = return_at({quote({"", "b", "c"})}, at(1, SubTarget::quote_paragraph(0), 0));
    EXPECT_EQ(kinds_of(q), (Kinds{para(""), quote({"b", "c"})}));
    EXPECT_EQ(q.selection(), Selection::caret(at(id_at(q, 0).value, 0)));

    Kinds callout = {K::Callout{CalloutKind::Warning, {rt("a"), rt(""), rt("c")}}};
    // A callout uses the same quote_paragraph address as a quote. When it is split, both parts
    // must carry the kind Warning.
    EditorEngine c = return_at(callout, at(1, SubTarget::quote_paragraph(1), 0));
    EXPECT_EQ(kinds_of(c), (Kinds{K::Callout{CalloutKind::Warning, {rt("a")}}, para(""),
                                  K::Callout{CalloutKind::Warning, {rt("c")}}}));
    // A quote paragraph with text is cut inside the quote; it takes an empty one to get out of it.
    EditorEngine split = return_at({quote({"abc"})}, at(1, SubTarget::quote_paragraph(0), 1));
    EXPECT_EQ(kinds_of(split), Kinds{quote({"a", "bc"})});
}

TEST(ReturnElsewhere, CodeImagesAndTables) {
    // Code is not split into two blocks. The line feed goes into its text at offset 1, which puts
    // the caret at 2.
    EditorEngine c = return_at({code("ab")}, at(1, 1));
    EXPECT_EQ(kinds_of(c), Kinds{code("a\nb")});
    EXPECT_EQ(c.selection(), Selection::caret(at(1, 2)));

    EditorEngine img = return_at({image(), para("x")}, at(1, 0));
    EXPECT_EQ(kinds_of(img), (Kinds{image(), para(""), para("x")}));
    // The paragraph "x" already has id 2, so the one placed between it and the image gets 3.
    EXPECT_EQ(img.selection(), Selection::caret(at(3, 0)));

    Kinds tab = {table({{"h0", "h1"}, {"a", "bcd"}})};
    // The caret goes from column 1 of the header to the same column one row down. It lands at the
    // end of "bcd", offset 3, and does not keep its old offset 1.
    EditorEngine down = return_at(tab, at(1, SubTarget::table_cell(0, 1), 1));
    EXPECT_EQ(kinds_of(down), tab);
    EXPECT_EQ(down.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 1), 3)));
    // Below the last row there is no cell to go to. The caret stays, no row is added and no undo
    // step is recorded.
    EditorEngine last = return_at(tab, at(1, SubTarget::table_cell(1, 0), 1));
    EXPECT_EQ(last.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 0), 1)));
    EXPECT_EQ(undo_steps(last), 0u);

    // A selection inside a table is not deleted; the caret moves down from its focus.
    EditorEngine sel = engine_of(tab);
    // Anchor and focus are in different columns on purpose: ending up in column 0, at the end of
    // "a", shows that the focus decides, as the anchor would lead to column 1.
    select(sel, at(1, SubTarget::table_cell(0, 1), 0), at(1, SubTarget::table_cell(0, 0), 1));
    ret(sel);
    EXPECT_EQ(kinds_of(sel), tab);
    EXPECT_EQ(sel.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 0), 1)));
}

TEST(ReturnElsewhere, ASelectionIsDeletedThenSplit) {
    EditorEngine e = engine_of({para("abcd"), para("efgh")});
    select(e, at(1, 2), at(2, 2));
    // Deleting the range first joins the blocks to "abgh", and the split then cuts at offset 2.
    // Both parts belong to one undo step, so a single undo restores the two old paragraphs.
    ret(e);
    EXPECT_EQ(kinds_of(e), (Kinds{para("ab"), para("gh")}));
    EXPECT_EQ(e.selection(), Selection::caret(at(id_at(e, 1).value, 0)));
    EXPECT_EQ(undo_steps(e), 1u);
    undo(e);
    EXPECT_EQ(kinds_of(e), (Kinds{para("abcd"), para("efgh")}));
}

TEST(ReturnElsewhere, AReturnAfterTypingIsAStepOfItsOwn) {
    EditorEngine e = engine_of({para("")});
    type_keys(e, "ab");
    ret(e);
    type_keys(e, "c");
    // The steps are "ab", the Return and "c". The "c" must not merge with the typing from before
    // the Return.
    EXPECT_EQ(undo_steps(e), 3u);
}

TEST(LineBreak, CarriesTheMarksButNotCode) {
    const std::uint8_t BC = MarkSet::BOLD | MarkSet::CODE;
    EditorEngine e = engine_of({K::Paragraph{runs({run("abcd", BC | MarkSet::VERBATIM)})}});
    put_caret(e, at(1, 2));
    // The line feed becomes a run of its own that keeps bold but drops both the code and the
    // verbatim mark, so the code run is cut into three. The caret stands after the feed, at offset
    // 3.
    shift_ret(e);
    EXPECT_EQ(e.document().blocks()[0].kind,
              (K::Paragraph{runs({run("ab", BC | MarkSet::VERBATIM), run("\n", MarkSet::BOLD), run("cd", BC | MarkSet::VERBATIM)})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 3)));
}

TEST(LineBreak, ListItemsAndQuotesTakeABreak) {
    EditorEngine e = engine_of({bullets({"ab"})});
    put_caret(e, at(1, SubTarget::list_item(0), 1));
    shift_ret(e);
    // The item is not split as it would be by Return: the feed stays in its text.
    EXPECT_EQ(kinds_of(e), Kinds{bullets({"a\nb"})});
}

TEST(LineBreak, NothingInHeadingsAndCells) {
    // Each engine gets a copy of the kinds, so that the original is still there to compare with at
    // the end.
    for (Kinds kinds : {Kinds{heading(1, "ab")}, Kinds{table({{"ab"}})}}) {
        EditorEngine e = engine_of(kinds);
        put_caret(e, TextPoint::block_end(e.document(), 0));
        EXPECT_FALSE(shift_ret(e).document_changed);
        EXPECT_EQ(kinds_of(e), kinds);
    }
}

TEST(LineBreak, CodeAtomsAndPlainDocuments) {
    EditorEngine c = engine_of({code("ab")});
    put_caret(c, at(1, 2));
    shift_ret(c);
    EXPECT_EQ(kinds_of(c), Kinds{code("ab\n")});

    EditorEngine rule = engine_of({K::ThematicBreak{}});
    // No caret is put here first, so the key acts where the fresh engine starts, on the rule. A
    // rule holds no text, and so a paragraph is added after it.
    shift_ret(rule);
    EXPECT_EQ(kinds_of(rule), (Kinds{K::ThematicBreak{}, para("")}));
    EXPECT_EQ(rule.selection(), Selection::caret(at(2, 0)));

    // A plain document takes no break inside a paragraph, so Shift+Return splits it just as Return
    // does.
    EditorEngine plain = engine_of({para("abcd")}, true);
    put_caret(plain, at(1, 2));
    shift_ret(plain);
    EXPECT_EQ(kinds_of(plain), (Kinds{para("ab"), para("cd")}));
}

TEST(LineBreak, ReplacesASelection) {
    EditorEngine e = engine_of({para("abcd")});
    // "bc" is removed first, then the feed goes in at offset 1, giving "a", feed, "d" with the
    // caret at 2.
    select(e, at(1, 1), at(1, 3));
    shift_ret(e);
    EXPECT_EQ(body_text(e, 0), "a\nd");
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
}

TEST(ReturnInNotes, ACellOfANoteTableMovesDown) {
    Kinds kinds = {para("x"), definition("n", {para("p"), table({{"h0", "h1"}, {"a", "bc"}})})};
    EditorEngine e = engine_of(kinds);
    // Note fields: 0 the paragraph, 1 and 2 the header, 3 and 4 the body row.
    put_caret(e, at(2, SubTarget::footnote_child(2), 0));
    ret(e);
    EXPECT_EQ(kinds_of(e), kinds);
    // From "h1", field 2, one row down is two fields further on in a table of two columns: field
    // 4. The caret goes to the end of "bc", and the second Return leaves it there because this is
    // the last row.
    EXPECT_EQ(e.selection(), Selection::caret(at(2, SubTarget::footnote_child(4), 2)));
    ret(e);
    EXPECT_EQ(e.selection(), Selection::caret(at(2, SubTarget::footnote_child(4), 2)));
}

TEST(ReturnInNotes, CodeInANoteTakesALineFeed) {
    EditorEngine e = engine_of({para("x"), definition("n", {code("ab")})});
    put_caret(e, at(2, SubTarget::footnote_child(0), 1));
    ret(e);
    // The feed goes into the code child itself. The note keeps one child, and the caret moves on
    // by one byte to offset 2.
    EXPECT_EQ(kinds_of(e), (Kinds{para("x"), definition("n", {code("a\nb")})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(2, SubTarget::footnote_child(0), 2)));
}

TEST(ReturnInNotes, ALineBreakInANoteParagraph) {
    EditorEngine e = engine_of({para("x"), definition("n", {para("ab")})});
    put_caret(e, at(2, SubTarget::footnote_child(0), 1));
    shift_ret(e);
    // The break stays within the one paragraph as a feed in an unstyled run, where Return would
    // have made a second child.
    EXPECT_EQ(kinds_of(e), (Kinds{para("x"), definition("n", {K::Paragraph{rt("a\nb")}})}));
    EXPECT_EQ(e.selection(), Selection::caret(at(2, SubTarget::footnote_child(0), 2)));
}

}  // namespace
}  // namespace morv
