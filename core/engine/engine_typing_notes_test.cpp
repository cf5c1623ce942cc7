// Typing, Return, Backspace, Delete and range deletion with the caret inside a footnote: the
// note changes inside its block, which is replaced whole in one undo step.
#include <gtest/gtest.h>

#include "core/engine/testing/typing_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;

using Kinds = std::vector<BlockKind>;

// A body paragraph, then the definition of note "n" with the given children.
EditorEngine note_engine(Kinds children) { return engine_of({para("body"), definition("n", std::move(children))}); }

// The definition has to stay the second block of the document, which note_engine sees to by
// putting the body paragraph first. The tests call this anew after each edit, because an edit
// replaces the whole block.
const FootnoteDef& note_of(const EditorEngine& e) {
    return e.document().blocks().at(1).kind.as<K::FootnoteDefinition>()->def;
}

// Blocks are numbered from 1 in a fresh engine, so the definition has id 2. The field number
// counts text fields across the children, not the children themselves: the second item of a note's
// single list is field 1.
TextPoint in_note(std::size_t field, std::size_t offset) { return at(2, SubTarget::footnote_child(field), offset); }

TEST(NoteTyping, ReturnCutsAParagraph) {
    EditorEngine e = note_engine({para("abcd")});
    put_caret(e, in_note(0, 2));
    DispatchOutcome out = ret(e);
    EXPECT_EQ(note_of(e).children, (Kinds{para("ab"), para("cd")}));
    EXPECT_EQ(e.selection(), Selection::caret(in_note(1, 0)));
    // The edit is reported through the id of the definition, since the paragraph it added is a
    // child of that block and not a block of the document.
    EXPECT_EQ(out.touched, std::vector<BlockId>{BlockId{2}});
    EXPECT_FALSE(out.structure_changed);  // no document block came or went
    undo(e);
    EXPECT_EQ(note_of(e).children, Kinds{para("abcd")});
}

TEST(NoteTyping, ReturnInAnItemAddsAnItemOfItsDepth) {
    EditorEngine e = note_engine({K::BulletList{list_items({{0, "a"}, {1, "bcd"}})}});
    // Item "bcd" is cut at offset 1 into "b" and "cd"; the new item becomes field 2 and takes
    // depth 1 from the item it came from.
    put_caret(e, in_note(1, 1));
    ret(e);
    EXPECT_EQ(note_of(e).children, Kinds{K::BulletList{list_items({{0, "a"}, {1, "b"}, {1, "cd"}})}});
    EXPECT_EQ(e.selection(), Selection::caret(in_note(2, 0)));
}

TEST(NoteTyping, LinesIntoAHeading) {
    EditorEngine e = note_engine({heading(3, "AB")});
    put_caret(e, in_note(0, 1));
    // The heading keeps the first line. The text after the caret, "B", moves behind the last line,
    // so the caret ends at offset 5, after "three" and before "B".
    insert_plain(e, "one\ntwo\nthree");
    EXPECT_EQ(note_of(e).children, (Kinds{heading(3, "Aone"), para("two"), para("threeB")}));
    EXPECT_EQ(e.selection(), Selection::caret(in_note(2, 5)));
    EXPECT_EQ(undo_steps(e), 1u);
}

TEST(NoteTyping, OneLineStaysInItsField) {
    EditorEngine e = note_engine({para("ab")});
    put_caret(e, in_note(0, 1));
    type_keys(e, "xy");
    EXPECT_EQ(note_of(e).children, Kinds{para("axyb")});
    EXPECT_EQ(undo_steps(e), 1u);
}

TEST(NoteTyping, TextOnAnImageChildGoesIntoAParagraphAfterIt) {
    EditorEngine e = note_engine({image()});
    // An image child counts as a field too, with offset 0 as its caret position. It holds no text,
    // so the letter makes field 1.
    put_caret(e, in_note(0, 0));
    type(e, "h");
    EXPECT_EQ(note_of(e).children, (Kinds{image(), para("h")}));
    EXPECT_EQ(e.selection(), Selection::caret(in_note(1, 1)));
}

TEST(NoteDeleting, BackspaceJoinsTwoParagraphs) {
    EditorEngine e = note_engine({para("ab"), para("cd"), para("ef")});
    put_caret(e, in_note(1, 0));
    backspace(e);
    EXPECT_EQ(note_of(e).children, (Kinds{para("abcd"), para("ef")}));
    // The caret lands at the old end of "ab", offset 2. The join also renumbers the fields: "ef"
    // moves from field 2 to field 1, which Delete then pulls in from the end of "abcd".
    EXPECT_EQ(e.selection(), Selection::caret(in_note(0, 2)));
    put_caret(e, in_note(0, 4));
    del(e);
    EXPECT_EQ(note_of(e).children, Kinds{para("abcdef")});
    EXPECT_EQ(e.selection(), Selection::caret(in_note(0, 4)));
    EXPECT_EQ(undo_steps(e), 2u);
}

TEST(NoteDeleting, AtTheEdgesOfTheNoteNothingHappens) {
    EditorEngine e = note_engine({para("ab")});
    put_caret(e, in_note(0, 0));
    // The body paragraph in front of the note is out of reach: a join stays within the definition.
    EXPECT_FALSE(backspace(e).document_changed);
    put_caret(e, in_note(0, 2));
    EXPECT_FALSE(del(e).document_changed);
    EXPECT_EQ(e.selection(), Selection::caret(in_note(0, 2)));
}

TEST(NoteDeleting, FieldsThatCannotJoinMoveTheCaret) {
    EditorEngine e = note_engine({para("ab"), bullets({"cd"})});
    put_caret(e, in_note(1, 0));
    // A paragraph and a list item are not merged. Backspace steps to the end of the field before,
    // offset 2 of "ab", and Delete steps back to the start of the item, both without changing the
    // document.
    DispatchOutcome out = backspace(e);
    EXPECT_FALSE(out.document_changed);
    EXPECT_EQ(e.selection(), Selection::caret(in_note(0, 2)));
    del(e);
    EXPECT_EQ(e.selection(), Selection::caret(in_note(1, 0)));
    EXPECT_EQ(note_of(e).children, (Kinds{para("ab"), bullets({"cd"})}));
}

TEST(NoteDeleting, ARangeIntoAListOfTheSameNoteIsCleared) {
    EditorEngine e = note_engine({para("abc"), bullets({"def", "ghi"})});
    // The fields are "abc", "def" and "ghi". The range takes "bc", the whole of "def" and the "g",
    // but both items survive, the first one empty, because the paragraph cannot join with the
    // list.
    select(e, in_note(0, 1), in_note(2, 1));
    e.dispatch(EditCommand::DeleteSelection{});
    EXPECT_EQ(note_of(e).children, (Kinds{para("a"), bullets({"", "hi"})}));
    EXPECT_EQ(e.selection(), Selection::caret(in_note(0, 1)));
}

TEST(NoteDeleting, TypingOverARangeOfParagraphs) {
    EditorEngine e = note_engine({para("abc"), para("def")});
    // Unlike a range that ends in a list, one between two paragraphs joins them: "a" and "f"
    // remain and "X" goes between.
    select(e, in_note(0, 1), in_note(1, 2));
    type(e, "X");
    EXPECT_EQ(note_of(e).children, Kinds{para("aXf")});
    EXPECT_EQ(e.selection(), Selection::caret(in_note(0, 2)));
}

TEST(NoteDeleting, NestedNotesJoinInsideTheirNote) {
    BlockKind inner = definition("in", {para("ab"), para("cd")});
    EditorEngine e = engine_of({para("body"), definition("n", {para("outer"), inner})});
    // The first number picks the nested note and the second a field inside it. The address still
    // starts from block 2, since the nested note is part of that block.
    put_caret(e, at(2, SubTarget::nested_footnote(0, 1), 0));
    backspace(e);
    const FootnoteDef* nested = e.document().blocks()[1].kind.note(0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->children, Kinds{para("abcd")});
    EXPECT_EQ(e.selection(), Selection::caret(at(2, SubTarget::nested_footnote(0, 0), 2)));
}

}  // namespace
}  // namespace morv
