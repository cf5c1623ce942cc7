// Footnote editing: creating a footnote, and lines, ranges and blocks edited inside notes.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "core/model/label.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// Keeps the label as written next to its normalised form, as a call read from text has both.
RichText ref(std::string label) {
    return RichText::from_runs({InlineRun::of_atom(FootnoteRef{label, normalize_label(label)})});
}

// Lets an expected field mix text and calls: "a", ref("1") and "b" give a field with the call
// between the two letters.
RichText cat(std::vector<RichText> parts) {
    RichText out;
    for (RichText& p : parts)
        out.append(p);
    return out;
}

BlockKind note(std::string label, std::vector<BlockKind> children) {
    return K::FootnoteDefinition{FootnoteDef::make(std::move(label), std::move(children))};
}

// The reference points into the engine's document, so tests call this again after an edit and
// don't keep the result. EXPECT is used because the fatal ASSERT macros need a function that
// returns void.
const FootnoteDef& def_of(const EditorEngine& e, std::size_t position) {
    const auto* d = e.document().blocks().at(position).kind.as<K::FootnoteDefinition>();
    EXPECT_NE(d, nullptr);
    return d->def;
}

// Runs one note operation as a recorded command.
template <class Op>
DispatchOutcome edit_with(EditorEngine& engine, Op op) {
    // Reaches the edit state directly, so a note operation can be tested without a command that
    // leads to it. The operation fills an edit that is opened here, and COALESCE_NEVER keeps that
    // edit from merging with a neighbouring history entry.
    EditState state = EngineInternals::state(engine);
    return state.recorded(COALESCE_NEVER, [&](PendingEdit& edit) { op(state, edit); });
}

// The field index counts editable places, not children: in a note with a paragraph and a list of
// three items, the paragraph is 0 and the items are 1, 2 and 3.
TextPoint child(std::uint64_t block, std::size_t field, std::size_t offset) {
    return at(block, SubTarget::footnote_child(field), offset);
}

// ---- InsertFootnote ----

TEST(InsertFootnote, FirstFootnoteOfADocument) {
    // The call goes in at the caret, the definition is appended as the last block, and the caret
    // moves into it so that the note can be typed at once.
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}, K::Paragraph{rt("c")}});
    put_caret(e, at(1, 1));
    DispatchOutcome out = e.dispatch(EditCommand::InsertFootnote{});
    EXPECT_TRUE(out.document_changed);
    ASSERT_EQ(e.document().blocks().size(), 3u);
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::Paragraph{cat({rt("a"), ref("1"), rt("b")})}}));
    EXPECT_EQ(def_of(e, 2), FootnoteDef::make("1", {}));
    // A definition made from no children gets one empty paragraph, so there is a field for the
    // caret.
    EXPECT_EQ(def_of(e, 2).children, (std::vector<BlockKind>{K::Paragraph{}}));
    BlockId id = e.document().blocks()[2].id;
    EXPECT_EQ(e.selection(), Selection::caret(TextPoint{id, SubTarget::footnote_child(0), 0, Affinity::Downstream}));
    e.document().assert_invariants();
    // Read back: the call resolves to the new note.
    Document again = parse_markdown(serialize_markdown(e.document()));
    EXPECT_EQ(again.notes().number("1"), std::optional<std::size_t>(1));
    undo(e);
    EXPECT_EQ(e.document().blocks().size(), 2u);
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 1)));
}

// Labels 1 and 3 are taken. [^2] has no definition, so it is plain text here, but a new definition
// called 2 would turn it into a call once the document was saved and read back. The first usable
// number is therefore 4.
TEST(InsertFootnote, SkipsLabelsInUseAndLiteralReferences) {
    Document doc = parse_markdown("x[^1] y[^3] and a typed \\[^2] here[^2]\n\n[^1]: one\n\n[^3]: three\n");
    EditorEngine e(std::move(doc));
    e.dispatch(EditCommand::InsertFootnote{});
    EXPECT_EQ(def_of(e, e.document().blocks().size() - 1).label, "4");
}

// Offsets 4 to 7 cover "two". The call takes the place of the word, and the spaces on both sides
// stay.
TEST(InsertFootnote, ReplacesTheSelectedWord) {
    EditorEngine e = engine_of({K::Paragraph{rt("one two three")}});
    select(e, at(1, 4), at(1, 7));
    e.dispatch(EditCommand::InsertFootnote{});
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::Paragraph{cat({rt("one "), ref("1"), rt(" three")})}}));
}

// A selection over two paragraphs, a code block and a plain-text document are all refused before
// anything is recorded, so the engine isn't even marked dirty.
TEST(InsertFootnote, RefusedAcrossFieldsInCodeAndInPlainText) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}, K::Paragraph{rt("cd")}, K::CodeBlock{"", "x"}});
    select(e, at(1, 1), at(2, 1));
    EXPECT_TRUE(e.dispatch(EditCommand::InsertFootnote{}).empty());
    put_caret(e, at(3, 0));
    EXPECT_TRUE(e.dispatch(EditCommand::InsertFootnote{}).empty());
    EXPECT_FALSE(e.is_dirty());
    EditorEngine p = engine_of({K::Paragraph{rt("ab")}}, true);
    EXPECT_TRUE(p.dispatch(EditCommand::InsertFootnote{}).empty());
}

// The call is placed inside note 1, but its definition becomes a top-level block after that note,
// not a child of it.
TEST(InsertFootnote, InsideANoteCallsTheNextLabel) {
    EditorEngine e = engine_of({K::Paragraph{cat({rt("a"), ref("1")})}, note("1", {K::Paragraph{rt("n")}})});
    put_caret(e, child(2, 0, 1));
    e.dispatch(EditCommand::InsertFootnote{});
    EXPECT_EQ(def_of(e, 1).children[0], (K{K::Paragraph{cat({rt("n"), ref("2")})}}));
    EXPECT_EQ(def_of(e, 2).label, "2");
    e.document().assert_invariants();
}

// ---- insert_lines_in_note ----

TEST(NoteLines, ReturnInAParagraphCutsIt) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("hello")}})});
    TextPoint caret;
    // Two empty lines stand for one line break, so this is what Return does: "hello" is cut at
    // offset 2 and the caret goes to the start of the second part.
    edit_with(e, [&](EditState& s, PendingEdit& edit) { caret = insert_lines_in_note(s, edit, child(2, 0, 2), {{}, {}}); });
    EXPECT_EQ(def_of(e, 1).children, (std::vector<BlockKind>{K::Paragraph{rt("he")}, K::Paragraph{rt("llo")}}));
    EXPECT_EQ(caret, child(2, 1, 0));
    EXPECT_EQ(e.history().undo_entries().back().ops.size(), 1u);  // one whole-kind replacement
}

// Field 2 is the item "bc", since the paragraph is field 0 and "a" is field 1. The new item copies
// depth 1 from the item that was cut, and the items around it keep their own depths.
TEST(NoteLines, ReturnInAListItemAddsAnItemOfItsDepth) {
    BlockKind list = K::BulletList{{ListItem{0, rt("a")}, ListItem{1, rt("bc")}, ListItem{0, rt("d")}}};
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("p")}, list})});
    TextPoint caret;
    edit_with(e, [&](EditState& s, PendingEdit& edit) { caret = insert_lines_in_note(s, edit, child(2, 2, 1), {{}, {}}); });
    EXPECT_EQ(def_of(e, 1).children[1],
              (K{K::BulletList{{ListItem{0, rt("a")}, ListItem{1, rt("b")}, ListItem{1, rt("c")}, ListItem{0, rt("d")}}}}));
    EXPECT_EQ(caret, child(2, 3, 0));
}

// The first line joins the text before the caret and the last one joins the text after it, giving
// "a1", "2" and "3b". Only the first part stays a heading. The caret ends after the inserted "3",
// before the old "b".
TEST(NoteLines, ThreeLinesIntoAHeading) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Heading{2, rt("ab")}, K::Paragraph{rt("z")}})});
    TextPoint caret;
    edit_with(e, [&](EditState& s, PendingEdit& edit) {
        caret = insert_lines_in_note(s, edit, child(2, 0, 1), {rt("1"), rt("2"), rt("3")});
    });
    EXPECT_EQ(def_of(e, 1).children,
              (std::vector<BlockKind>{K::Heading{2, rt("a1")}, K::Paragraph{rt("2")}, K::Paragraph{rt("3b")},
                                      K::Paragraph{rt("z")}}));
    EXPECT_EQ(caret, child(2, 2, 1));
}

// A single line has no break in it, so the paragraph is not cut and the caret moves past the
// inserted text.
TEST(NoteLines, OneLineStaysInTheField) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("ac")}})});
    TextPoint caret;
    edit_with(e, [&](EditState& s, PendingEdit& edit) { caret = insert_lines_in_note(s, edit, child(2, 0, 1), {rt("b")}); });
    EXPECT_EQ(def_of(e, 1).children[0], (K{K::Paragraph{rt("abc")}}));
    EXPECT_EQ(caret, child(2, 0, 2));
}

// Code is not cut and takes no part in the joining: both lines become paragraphs of their own
// after it, even with the caret at the start of the code. The caret goes to the end of the last
// line, offset 2 in "qr".
TEST(NoteLines, LinesAfterACodeChildBecomeParagraphs) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::CodeBlock{"", "c"}, K::Paragraph{rt("z")}})});
    TextPoint caret;
    edit_with(e, [&](EditState& s, PendingEdit& edit) { caret = insert_lines_in_note(s, edit, child(2, 0, 0), {rt("p"), rt("qr")}); });
    EXPECT_EQ(def_of(e, 1).children, (std::vector<BlockKind>{K::CodeBlock{"", "c"}, K::Paragraph{rt("p")},
                                                             K::Paragraph{rt("qr")}, K::Paragraph{rt("z")}}));
    EXPECT_EQ(caret, child(2, 2, 2));
}

// An address inside a container names the note first and then the field in that note. The cut
// changes the field from 0 to 1 while the note index stays 1, and the other note is left as it
// was.
TEST(NoteLines, NestedNoteOfAContainer) {
    BlockKind container = K::FootnoteContainer{"[^a]: one\n\n[^b]: two\n",
                                               {FootnoteDef::make("a", {K::Paragraph{rt("one")}}),
                                                FootnoteDef::make("b", {K::Paragraph{rt("two")}})}};
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, container});
    TextPoint caret;
    edit_with(e, [&](EditState& s, PendingEdit& edit) {
        caret = insert_lines_in_note(s, edit, at(2, SubTarget::nested_footnote(1, 0), 1), {{}, {}});
    });
    const auto* c = e.document().blocks()[1].kind.as<K::FootnoteContainer>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->notes[1].children, (std::vector<BlockKind>{K::Paragraph{rt("t")}, K::Paragraph{rt("wo")}}));
    EXPECT_EQ(c->notes[0].children, (std::vector<BlockKind>{K::Paragraph{rt("one")}}));
    EXPECT_EQ(caret, at(2, SubTarget::nested_footnote(1, 1), 0));
    e.document().assert_invariants();
}

// ---- delete_range_in_note ----

TEST(NoteRanges, BackspaceAtASecondParagraphJoins) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("ab")}, K::Paragraph{rt("cd")}})});
    // The range runs from the end of "ab" to the start of "cd" and holds no text, so the boundary
    // between the paragraphs is all that goes.
    edit_with(e, [&](EditState& s, PendingEdit& edit) { delete_range_in_note(s, edit, child(2, 0, 2), child(2, 1, 0)); });
    EXPECT_EQ(def_of(e, 1).children, (std::vector<BlockKind>{K::Paragraph{rt("abcd")}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 0, 2)));
    undo(e);
    EXPECT_EQ(def_of(e, 1).children.size(), 2u);
}

// What is left of the two ends, "a" and "e", is joined in the first child, which stays a heading.
// The code child between them lies wholly inside the range and is dropped.
TEST(NoteRanges, JoinIntoAHeadingSkipsTheChildrenBetween) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")},
                                note("1", {K::Heading{1, rt("ab")}, K::CodeBlock{"", "c"}, K::Paragraph{rt("de")}})});
    edit_with(e, [&](EditState& s, PendingEdit& edit) { delete_range_in_note(s, edit, child(2, 0, 1), child(2, 2, 1)); });
    EXPECT_EQ(def_of(e, 1).children, (std::vector<BlockKind>{K::Heading{1, rt("ae")}}));
}

// A paragraph and a list item are not joined. Their selected parts are cleared, leaving "pa" and
// "em" in separate children, and the caret goes to the start of the range.
TEST(NoteRanges, ParagraphIntoAListItemClearsButKeepsBoth) {
    BlockKind list = K::BulletList{{ListItem{0, rt("item")}, ListItem{0, rt("more")}}};
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("para")}, list})});
    edit_with(e, [&](EditState& s, PendingEdit& edit) { delete_range_in_note(s, edit, child(2, 0, 2), child(2, 1, 2)); });
    EXPECT_EQ(def_of(e, 1).children,
              (std::vector<BlockKind>{K::Paragraph{rt("pa")},
                                      K::BulletList{{ListItem{0, rt("em")}, ListItem{0, rt("more")}}}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 0, 2)));
}

// Both ends have the same block id, because the two notes belong to one container, so comparing
// blocks is not enough: the note index has to match as well. The operation backs out and leaves
// even the selection alone.
TEST(NoteRanges, DifferentNotesChangeNothing) {
    BlockKind container = K::FootnoteContainer{"", {FootnoteDef::make("a", {K::Paragraph{rt("one")}}),
                                                    FootnoteDef::make("b", {K::Paragraph{rt("two")}})}};
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, container});
    Selection sel{at(2, SubTarget::nested_footnote(0, 0), 1), at(2, SubTarget::nested_footnote(1, 0), 1), {}, {}};
    e.dispatch(EditCommand::SetSelection{sel});
    DispatchOutcome out = edit_with(e, [&](EditState& s, PendingEdit& edit) {
        delete_range_in_note(s, edit, sel.anchor, sel.focus);
    });
    EXPECT_FALSE(out.document_changed);
    EXPECT_EQ(e.selection(), sel);
}

// ---- insert_blocks_in_note ----

TEST(NoteBlocks, ImageInTheMiddleOfAParagraph) {
    // Inside a note the image becomes a child between the two halves and takes a field index
    // itself, so "cd" is field 2. The caret ends after "cd", not at its start.
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("abcd")}})});
    put_caret(e, child(2, 0, 2));
    e.dispatch(EditCommand::InsertImage{"p.png", "alt", ""});
    EXPECT_EQ(def_of(e, 1).children, (std::vector<BlockKind>{K::Paragraph{rt("ab")}, K::Image{"p.png", "alt", ""},
                                                             K::Paragraph{rt("cd")}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 2, 2)));
}

// There is no second half here, so an empty paragraph is added after the image to hold the caret.
TEST(NoteBlocks, ImageAtTheEndOfAParagraph) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("ab")}})});
    put_caret(e, child(2, 0, 2));
    e.dispatch(EditCommand::InsertImage{"p.png", "", ""});
    EXPECT_EQ(def_of(e, 1).children,
              (std::vector<BlockKind>{K::Paragraph{rt("ab")}, K::Image{"p.png", "", ""}, K::Paragraph{}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 2, 0)));
}

// The first pasted paragraph joins the text before the caret and the last joins the text after it:
// "a" + "b" and "c" + "d", with the rule left between them. The caret stands after the pasted "c",
// at offset 1.
TEST(NoteBlocks, ParagraphsJoinBothHalves) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("ad")}})});
    TextPoint p = child(2, 0, 1);
    put_caret(e, p);
    edit_with(e, [&](EditState& s, PendingEdit& edit) {
        insert_blocks_in_note(s, edit, p, parse_block_kinds("b\n\n---\n\nc", {}));
    });
    EXPECT_EQ(def_of(e, 1).children,
              (std::vector<BlockKind>{K::Paragraph{rt("ab")}, K::ThematicBreak{}, K::Paragraph{rt("cd")}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 2, 1)));
}

// An image has no text to split, so the blocks go in whole after it and "z" stays separate. The
// caret goes to the end of the last inserted block, the quote, which is field 2 after the image
// and the heading.
TEST(NoteBlocks, AfterAnImageChildNothingIsCut) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Image{"a.png", "", ""}, K::Paragraph{rt("z")}})});
    TextPoint p = child(2, 0, 0);
    edit_with(e, [&](EditState& s, PendingEdit& edit) { insert_blocks_in_note(s, edit, p, parse_block_kinds("# H\n\n> q", {})); });
    EXPECT_EQ(def_of(e, 1).children,
              (std::vector<BlockKind>{K::Image{"a.png", "", ""}, K::Heading{1, rt("H")}, K::BlockQuote{{rt("q")}},
                                      K::Paragraph{rt("z")}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 2, 1)));
}

// Without any other kind of block the paragraphs act as lines of text, and the result is what
// insert_lines_in_note would give for "b" and "c".
TEST(NoteBlocks, AllParagraphsGoThroughLines) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, note("1", {K::Paragraph{rt("ad")}})});
    TextPoint p = child(2, 0, 1);
    edit_with(e, [&](EditState& s, PendingEdit& edit) { insert_blocks_in_note(s, edit, p, parse_block_kinds("b\n\nc", {})); });
    EXPECT_EQ(def_of(e, 1).children, (std::vector<BlockKind>{K::Paragraph{rt("ab")}, K::Paragraph{rt("cd")}}));
    EXPECT_EQ(e.selection(), Selection::caret(child(2, 1, 1)));
}

// The flag picks the kind of address: false means the definition block itself and true means a
// note held in it, chosen by the index. A container is not a definition, so it has nested notes
// alone. A wrong index or another kind of block gives null.
TEST(NoteAt, Addresses) {
    BlockKind def = note("1", {K::Paragraph{rt("a")}, note("2", {K::Paragraph{rt("b")}})});
    ASSERT_NE(note_at(def, false, 0), nullptr);
    EXPECT_EQ(note_at(def, false, 0)->label, "1");
    ASSERT_NE(note_at(def, true, 0), nullptr);
    EXPECT_EQ(note_at(def, true, 0)->label, "2");
    EXPECT_EQ(note_at(def, true, 1), nullptr);
    EXPECT_EQ(note_at(K::Paragraph{}, false, 0), nullptr);
    BlockKind container = K::FootnoteContainer{"", {FootnoteDef::make("a", {})}};
    EXPECT_EQ(note_at(container, false, 0), nullptr);
    EXPECT_EQ(note_at(container, true, 0)->label, "a");
}

}  // namespace
}  // namespace morv
