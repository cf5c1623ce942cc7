/*
 * Checks where a motion lands and what a selection command accepts. The motion tests put single
 * points through a pure function on the document; the others dispatch commands, so that range
 * collapse, the borders of notes and the closing of undo entries come into play too. Offsets count
 * UTF-8 bytes, and a point names a block, a field in it and an offset. Footnote definitions run
 * through the cases as places a caret can move within but does not enter or leave by small steps.
 */
#include <gtest/gtest.h>

#include "core/engine/nav.hpp"
#include "core/engine/testing/engine_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// Each string becomes one paragraph child, so paragraph i is reached as footnote_child(i).
FootnoteDef note(std::string label, std::vector<std::string> paragraphs) {
    std::vector<BlockKind> children;
    for (std::string& p : paragraphs)
        children.push_back(K::Paragraph{rt(std::move(p))});
    return FootnoteDef::make(std::move(label), std::move(children));
}

// Works on the document alone: the engine's selection and history stay as they were, so one engine
// can serve a whole table of cases.
TextPoint step(const EditorEngine& e, TextPoint from, bool forward, MoveUnit unit) {
    return move_selection(e.document(), from, forward, unit);
}

TEST(EngineMotion, CrossesBlocksSkippingDefinitions) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}, K::FootnoteDefinition{note("n", {"x"})},
                                K::Heading{1, rt("head")}, K::FootnoteContainer{"[^c]: y\n", {note("c", {"y"})}},
                                K::Paragraph{rt("tail")}});
    // The ids are 1 "ab", 2 a definition, 3 "head", 4 the container and 5 "tail". A step from the
    // end of 1 therefore lands in 3. FieldEdge first goes to the edge of its own field, and only
    // from that edge on to the next: from offset 0 in 3 to offset 4, then to block 4.
    struct Case {
        TextPoint from;
        bool forward;
        MoveUnit unit;
        TextPoint expected;
    } cases[] = {
        {at(1, 2), true, MoveUnit::Grapheme, at(3, 0)},
        {at(3, 0), false, MoveUnit::Grapheme, at(1, 2)},
        {at(5, 0), false, MoveUnit::Grapheme, at(4, 0)},   // onto the container's Body
        {at(4, 0), false, MoveUnit::Grapheme, at(3, 4)},   // and on to the block before it
        {at(4, 0), true, MoveUnit::Grapheme, at(5, 0)},    // its notes are not entered
        {at(3, 0), true, MoveUnit::FieldEdge, at(3, 4)},
        {at(3, 4), true, MoveUnit::FieldEdge, at(4, 0)},
        {at(3, 2), false, MoveUnit::FieldEdge, at(3, 0)},
        {at(3, 2), true, MoveUnit::DocumentEdge, at(5, 4)},
        {at(3, 2), false, MoveUnit::DocumentEdge, at(1, 0)},
        {at(1, 0), false, MoveUnit::Word, at(1, 0)},        // first stop
    };
    for (const Case& c : cases)
        EXPECT_EQ(step(e, c.from, c.forward, c.unit), c.expected) << debug_string(c.from);
    TextPoint last{BlockId{5}, SubTarget::body(), 4, Affinity::Upstream};
    EXPECT_EQ(step(e, last, true, MoveUnit::Grapheme), last);  // affinity kept at the end
}

TEST(EngineMotion, TablesAndListsStepFieldByField) {
    EditorEngine e = engine_of({K::Table{TableData::empty(2, 2)}, K::BulletList{{ListItem{0, rt("one two")},
                                                                                ListItem{0, rt("three")}}}});
    // Cells are walked row by row: after the last cell of row 0 comes the first of row 1, and
    // after the last cell of the table the next block.
    EXPECT_EQ(step(e, at(1, SubTarget::table_cell(0, 1), 0), true, MoveUnit::Grapheme),
              at(1, SubTarget::table_cell(1, 0), 0));
    EXPECT_EQ(step(e, at(1, SubTarget::table_cell(1, 1), 0), true, MoveUnit::Grapheme),
              at(2, SubTarget::list_item(0), 0));
    // Crossing into another field uses up the whole step. The caret stops at the end of "one two",
    // offset 7, and does not go on to the start of "two".
    EXPECT_EQ(step(e, at(2, SubTarget::list_item(1), 0), false, MoveUnit::Word), at(2, SubTarget::list_item(0), 7));
    // Forward by word stops at a word's end, here 3 after "one"; backward stops at its start, here
    // 4 before "two".
    EXPECT_EQ(step(e, at(2, SubTarget::list_item(0), 0), true, MoveUnit::Word), at(2, SubTarget::list_item(0), 3));
    EXPECT_EQ(step(e, at(2, SubTarget::list_item(0), 5), false, MoveUnit::Word), at(2, SubTarget::list_item(0), 4));
    EXPECT_EQ(step(e, at(2, SubTarget::list_item(0), 2), false, MoveUnit::Grapheme),
              at(2, SubTarget::list_item(0), 1));
}

TEST(EngineMotion, WordEndSnapsPastACombiningMarkInTheNextRun) {
    std::vector<InlineRun> runs = {InlineRun{"cafe", MarkSet(MarkSet::BOLD), {}, {}},
                                   InlineRun{"\xCC\x81 ok", {}, {}, {}}};
    EditorEngine e = engine_of({K::Paragraph{RichText::from_runs(runs)}});
    TextPoint p = step(e, at(1, 0), true, MoveUnit::Word);
    // "cafe" ends at byte 4 and the mark takes two more. The run border does not end the
    // character, so the word's end moves to 6.
    EXPECT_EQ(p.offset, 6u);  // after the mark, not between letter and mark
}

TEST(EngineMotion, FootnotesKeepTheCaretInside) {
    EditorEngine e = engine_of({K::Paragraph{rt("p")}, K::FootnoteDefinition{note("n", {"one", "two"})},
                                K::Paragraph{rt("q")}});
    TextPoint end = at(2, SubTarget::footnote_child(1), 3);
    // Three of the units stop dead at the end of the note; DocumentEdge is the one forward move
    // here that leaves it.
    for (MoveUnit unit : {MoveUnit::Grapheme, MoveUnit::Word, MoveUnit::FieldEdge})
        EXPECT_EQ(step(e, end, true, unit), end);
    EXPECT_EQ(step(e, end, true, MoveUnit::DocumentEdge), at(3, 1));
    EXPECT_EQ(step(e, at(2, SubTarget::footnote_child(1), 0), false, MoveUnit::Grapheme),
              at(2, SubTarget::footnote_child(0), 3));
    EXPECT_EQ(step(e, at(2, SubTarget::footnote_child(0), 3), true, MoveUnit::Grapheme),
              at(2, SubTarget::footnote_child(1), 0));
    EXPECT_EQ(step(e, at(2, SubTarget::footnote_child(0), 0), false, MoveUnit::Grapheme),
              at(2, SubTarget::footnote_child(0), 0));

    // Shift+Right at the note's last stop: no change, and typing before it stays mergeable
    put_caret(e, at(2, SubTarget::footnote_child(1), 0));
    type(e, "x");
    // The text is now "xtwo" with the caret at 1, so this move goes to 4 and closes the entry of
    // "x". "y" then makes the second entry.
    move(e, true, MoveUnit::FieldEdge);
    ASSERT_EQ(e.selection().focus, at(2, SubTarget::footnote_child(1), 4));
    EXPECT_FALSE(move(e, true, MoveUnit::Grapheme, true).selection_changed);
    type(e, "y");
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
    // extending out of the note is refused; moving out of it is not
    EXPECT_FALSE(move(e, true, MoveUnit::DocumentEdge, true).selection_changed);
    // A plain move takes both ends along, so no range is left across the border of the note.
    EXPECT_TRUE(move(e, true, MoveUnit::DocumentEdge).selection_changed);
    EXPECT_EQ(e.selection().focus, at(3, 1));
    // definitions are skipped, so a step back from the paragraph after the note lands before it
    move(e, false, MoveUnit::FieldEdge);
    // The range runs from block 3 back to block 1 with the whole note between them. This is
    // allowed because neither end lies inside the note.
    EXPECT_TRUE(move(e, false, MoveUnit::Grapheme, true).selection_changed);
    EXPECT_EQ(e.selection().focus, at(1, 1));
}

TEST(EngineSelection, ArrowsCollapseARange) {
    EditorEngine e = engine_of({K::Paragraph{rt("hello world")}});
    // Anchor 7 and focus 2 make a backward range. Left goes to the lower end and Right to the
    // higher one, whichever of them is the focus.
    select(e, at(1, 7), at(1, 2));
    move(e, false, MoveUnit::Grapheme);
    EXPECT_EQ(e.selection().anchor, at(1, 2));
    EXPECT_EQ(e.selection().focus, at(1, 2));
    select(e, at(1, 7), at(1, 2));
    move(e, true, MoveUnit::Grapheme);
    EXPECT_EQ(e.selection().focus, at(1, 7));
    // by word the step starts at the focus
    select(e, at(1, 2), at(1, 9));
    move(e, false, MoveUnit::Word);
    // The step starts at focus 9, inside "world", and goes back to its start at 6. Starting from
    // the lower end, 2, would have given 0.
    EXPECT_EQ(e.selection().focus, at(1, 6));
    EXPECT_TRUE(e.selection().is_collapsed());
    move(e, true, MoveUnit::Word, true);
    EXPECT_EQ(e.selection().anchor, at(1, 6));
    EXPECT_EQ(e.selection().focus, at(1, 11));
}

TEST(EngineSelection, SetSelectionFiltersWhatItTakes) {
    EditorEngine e = engine_of({K::Paragraph{rt("hello")}});
    Selection given{at(1, 1), at(1, 3), MarkSet(MarkSet::BOLD | MarkSet::VERBATIM | 0x40), std::string(" \t ")};
    e.dispatch(EditCommand::SetSelection{given});
    // Of the given bits only BOLD is stored, and a link of nothing but white space counts as no
    // link.
    EXPECT_EQ(e.selection().stored_marks, MarkSet(MarkSet::BOLD));
    EXPECT_FALSE(e.selection().stored_link);
    e.dispatch(EditCommand::SetSelection{Selection{at(1, 0), at(1, 99), {}, std::string(" \x01https://x\x7F ")}});
    // Control characters and outer spaces are stripped from the link, and the offset 99 is pulled
    // back to the text's length of 5.
    EXPECT_EQ(e.selection().stored_link, "https://x");
    EXPECT_EQ(e.selection().focus, at(1, 5));

    EditorEngine plain = engine_of({K::Paragraph{rt("a")}}, true);
    plain.dispatch(EditCommand::SetSelection{Selection{at(1, 0), at(1, 1), MarkSet(MarkSet::BOLD), "x"}});
    EXPECT_EQ(plain.selection().focus, at(1, 1));
    // A plain document takes the range but neither marks nor link.
    EXPECT_FALSE(plain.selection().stored_marks);
    EXPECT_FALSE(plain.selection().stored_link);
}

TEST(EngineSelection, SelectAllNarrowsToANote) {
    EditorEngine e = engine_of({K::Paragraph{rt("p")}, K::FootnoteDefinition{note("n", {"one", "two", "three"})},
                                K::Paragraph{rt("q")}, K::FootnoteDefinition{note("m", {"z"})}});
    put_caret(e, at(2, SubTarget::footnote_child(1), 1));
    e.dispatch(EditCommand::SelectAll{});
    // With the caret in a note, all means that note: from the start of its first child to the end
    // of its last, where "three" has 5 bytes.
    EXPECT_EQ(e.selection().anchor, at(2, SubTarget::footnote_child(0), 0));
    EXPECT_EQ(e.selection().focus, at(2, SubTarget::footnote_child(2), 5));
    put_caret(e, at(3, 0));
    e.dispatch(EditCommand::SelectAll{});
    EXPECT_EQ(e.selection().anchor, at(1, 0));
    // From outside, the range ends in block 3, because the definition after it is no stop for the
    // caret.
    EXPECT_EQ(e.selection().focus, at(3, 1));
    EXPECT_FALSE(e.dispatch(EditCommand::SelectAll{}).selection_changed);
}

TEST(EngineSelection, CaretIsAtFollowsTheRevision) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    put_caret(e, at(1, 2));
    RecordedCaret caret{e.selection().focus, e.document().revision()};
    EXPECT_TRUE(caret_is_at(e.document(), e.selection(), caret));
    type(e, "c");
    e.dispatch(EditCommand::DeleteBackward{});
    EXPECT_EQ(e.selection().focus, caret.point);
    // Typing "c" and deleting it restores both text and caret, but the revision has risen, so the
    // recorded caret no longer counts as current.
    EXPECT_FALSE(caret_is_at(e.document(), e.selection(), caret));
}

TEST(EngineMarkedText, ClausesSnapToCharacters) {
    EditorEngine e = engine_of({K::Paragraph{}});
    // A reversed pair is put in order, an end past the text is cut to its length, and offsets
    // inside a character fall back to its start: with two three-byte characters, 1 becomes 0 and 4
    // becomes 3.
    struct Case {
        std::string text;
        std::pair<std::size_t, std::size_t> given, stored;
    } cases[] = {
        {"abcdef", {5, 2}, {2, 5}},
        {"abcdef", {3, 40}, {3, 6}},
        {"\xE6\x97\xA5\xE6\x9C\xAC", {1, 4}, {0, 3}},
    };
    for (const Case& c : cases) {
        e.dispatch(EditCommand::SetMarkedText{c.given, c.text});
        ASSERT_TRUE(e.marked());
        EXPECT_EQ(e.marked()->selected, c.stored);
    }
    // Empty marked text ends the composition instead of storing an empty one.
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, ""});
    EXPECT_FALSE(e.marked());
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    move(e, true, MoveUnit::Grapheme);
    EXPECT_FALSE(e.marked());
    // Composing and dropping text leaves no trace in the history.
    EXPECT_FALSE(e.history().can_undo());
}

}  // namespace
}  // namespace morv
