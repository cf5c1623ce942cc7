// Typing and text replacement: undo coalescing, the style typed text takes, text over several
// lines into each kind of field, cleaning, wrapping a selection in a pair, and footnote calls
// that typing moves.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/testing/typing_testing.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

using namespace morv::testing;

TEST(TypingUndo, EachWordWithItsSpaceIsOneStep) {
    EditorEngine e = engine_of({para("")});
    // The space still belongs to the word before it, and the next letter opens a new step: "abc "
    // and then "d".
    type_keys(e, "abc d");
    EXPECT_EQ(body_text(e, 0), "abc d");
    ASSERT_EQ(undo_steps(e), 2u);
    undo(e);
    EXPECT_EQ(body_text(e, 0), "abc ");
    undo(e);
    EXPECT_EQ(body_text(e, 0), "");
    // Undoing each step brings the engine back to its starting state, which must count as
    // unchanged again.
    EXPECT_FALSE(e.is_dirty());
}

TEST(TypingUndo, ASecondSpaceIsAStepOfItsOwn) {
    EditorEngine e = engine_of({para("")});
    // The first space ends the word "ab " and the second one opens another step, so one undo takes
    // away just the last space.
    type_keys(e, "ab  ");
    ASSERT_EQ(undo_steps(e), 2u);
    undo(e);
    EXPECT_EQ(body_text(e, 0), "ab ");
}

TEST(TypingUndo, OverASelectionAndSeveralGraphemesNeverMerge) {
    EditorEngine e = engine_of({para("hello")});
    put_caret(e, at(1, 5));
    type_keys(e, "x");
    type(e, "yz");  // two graphemes
    type_keys(e, "w");
    select(e, at(1, 0), at(1, 2));
    type(e, "Q");  // replaces a selection
    type(e, "\n");
    // The five steps are "x", "yz", "w", "Q" over the selection, and the line feed. An insertion
    // of several graphemes is closed on both sides: "yz" does not join "x", and "w" does not join
    // "yz".
    EXPECT_EQ(undo_steps(e), 5u);
    // An accent after its letter is one grapheme only together with it: "e" + U+0301 is one key.
    EditorEngine f = engine_of({para("")});
    type(f, "e\xCC\x81");
    type(f, "e\xCC\x81");
    EXPECT_EQ(undo_steps(f), 1u);
}

TEST(TypingUndo, CommitAndPlainInsertionAreStepsOfTheirOwn) {
    EditorEngine e = engine_of({para("")});
    type_keys(e, "ab");
    e.dispatch(EditCommand::CommitText{"c"});
    type_keys(e, "d");
    insert_plain(e, "e");
    type_keys(e, "f");
    EXPECT_EQ(body_text(e, 0), "abcdef");
    // The steps are "ab", the committed "c", "d", the inserted "e" and "f". Typing does not go on
    // across a commit or a plain insertion, even though the caret just moves along the same text.
    EXPECT_EQ(undo_steps(e), 5u);
}

// The marks and link of one character typed at `offset` of a one-paragraph document.
InlineRun typed_run(std::vector<InlineRun> runs_before, std::size_t offset, bool plain = false) {
    // The engine lives only as long as this call, so the run found is returned as a copy.
    EditorEngine e = engine_of({K::Paragraph{runs(std::move(runs_before))}}, plain);
    put_caret(e, at(1, offset));
    type(e, "#");
    const RichText& text = e.document().blocks()[0].kind.as<K::Paragraph>()->text;
    std::size_t start = 0;
    for (const InlineRun& r : text.runs) {
        // The range is half-open, so an offset at a boundary belongs to the run that starts there.
        // With "ab" in bold, plain "cd" and offset 2, a bold "#" makes the first run "ab#", which
        // covers 0 to 3 and is found; a plain one would make "#cd", which starts at 2.
        if (offset >= start && offset < start + r.text.size())
            return r;
        start += r.text.size();
    }
    // This marks the test as failed but does not stop it, so an empty run is still returned for
    // the caller to compare.
    ADD_FAILURE() << "typed text not found";
    return {};
}

TEST(TypingStyle, TheRunToTheLeftWins) {
    const std::uint8_t B = MarkSet::BOLD;
    EXPECT_EQ(typed_run({run("ab", B), run("cd")}, 0).marks, MarkSet(B));  // no left run: the right one
    EXPECT_EQ(typed_run({run("ab", B), run("cd")}, 2).marks, MarkSet(B));  // end of bold, plain follows
    EXPECT_EQ(typed_run({run("ab"), run("cd", B)}, 2).marks, MarkSet());
    EXPECT_EQ(typed_run({run("ab", B), run("cd")}, 4).marks, MarkSet());
}

TEST(TypingStyle, VerbatimOnlyStrictlyInsideAVerbatimRun) {
    const std::uint8_t V = MarkSet::CODE | MarkSet::VERBATIM;
    // "a" covers offsets 0 to 1, "bc" 1 to 3 and "d" 3 to 4, so the three checks type in the
    // middle, at the left edge and at the right edge of the verbatim run.
    std::vector<InlineRun> text = {run("a"), run("bc", V), run("d")};
    EXPECT_EQ(typed_run(text, 2).marks, MarkSet(V));
    EXPECT_EQ(typed_run(text, 1).marks, MarkSet());                // left edge: the plain run wins
    EXPECT_EQ(typed_run(text, 3).marks, MarkSet(MarkSet::CODE));  // right edge: code, not verbatim
}

TEST(TypingStyle, LinksGrowOnlyInside) {
    std::vector<InlineRun> text = {run("ab", 0, "https://x"), run("c")};
    EXPECT_EQ(typed_run(text, 1).link, std::optional<std::string>("https://x"));
    EXPECT_EQ(typed_run(text, 2).link, std::nullopt);
    // At offset 0 there is no run to the left and marks would come from the right one, but a link
    // is not taken over that way. Text at either edge of a link stays outside it.
    EXPECT_EQ(typed_run({run("ab", 0, "https://x")}, 0).link, std::nullopt);
    EXPECT_EQ(typed_run({run("ab", 0, "https://x")}, 2).link, std::nullopt);
}

TEST(TypingStyle, StoredMarksWinExceptInPlainDocuments) {
    EditorEngine e = engine_of({para("ab")});
    // The stored italic beats the plain run around the caret and is used up by the key, so the
    // check below finds none left.
    e.dispatch(EditCommand::SetSelection{Selection{at(1, 1), at(1, 1), MarkSet(MarkSet::ITALIC), std::nullopt}});
    type_keys(e, "x");
    EXPECT_EQ(e.document().blocks()[0].kind.as<K::Paragraph>()->text,
              runs({run("a"), run("x", MarkSet::ITALIC), run("b")}));
    EXPECT_EQ(e.selection().stored_marks, std::nullopt);  // taken by the insertion

    EditorEngine p = engine_of({para("ab")}, true);
    // The stored style is written straight into the state here, without a SetSelection command.
    // The caret is left where the fresh engine put it, so "x" lands at offset 0, and without bold
    // or link.
    EngineInternals::state(p).selection.stored_marks = MarkSet(MarkSet::BOLD);
    EngineInternals::state(p).selection.stored_link = "https://x";
    type_keys(p, "x");
    EXPECT_EQ(p.document().blocks()[0].kind.as<K::Paragraph>()->text, rt("xab"));
}

TEST(TypingStyle, TheStoredLinkOutlivesTheInsertion) {
    EditorEngine e = engine_of({para("ab")});
    e.dispatch(EditCommand::SetSelection{Selection{at(1, 2), at(1, 2), std::nullopt, std::string("https://y")}});
    // "c" and "d" are two separate insertions. The second gets the link because it is still stored
    // after the first; at the right edge of a link, text would otherwise stay outside.
    type_keys(e, "cd");
    EXPECT_EQ(e.document().blocks()[0].kind.as<K::Paragraph>()->text, runs({run("ab"), run("cd", 0, "https://y")}));
    EXPECT_EQ(e.selection().stored_link, std::optional<std::string>("https://y"));
}

TEST(TypingStyle, TextOverARangeTakesTheStyleOfItsStart) {
    EditorEngine e = engine_of({K::Paragraph{runs({run("ab", MarkSet::BOLD), run("cd")})}});
    // The selection runs backwards, from 3 to 1. The style comes from its start in the text, not
    // from its anchor: at offset 1 the run to the left is the bold "a", so "X" is bold too.
    select(e, at(1, 3), at(1, 1));
    type(e, "X");
    EXPECT_EQ(e.document().blocks()[0].kind.as<K::Paragraph>()->text, runs({run("aX", MarkSet::BOLD), run("d")}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
}

// A text of four lines: "one", an empty line, a line of two spaces, "two".
const std::string FOUR_LINES = "one\n\n  \ntwo";

TEST(TypingLines, IntoAParagraphDropsBlankMiddleLines) {
    EditorEngine e = engine_of({para("AB")});
    put_caret(e, at(1, 1));
    insert_plain(e, FOUR_LINES);
    // The first line joins the text before the caret and the last line the text after it. Of the
    // lines between, the empty one and the one of two spaces are dropped.
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{para("Aone"), para("twoB")}));
    // The caret stands after the inserted text and before the "B" that was carried along: offset 3
    // of the new block, which has id 2.
    EXPECT_EQ(e.selection(), Selection::caret(at(2, 3)));
    undo(e);
    EXPECT_EQ(kinds_of(e), std::vector<BlockKind>{para("AB")});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 1)));
}

TEST(TypingLines, APlainDocumentKeepsEveryLine) {
    EditorEngine e = engine_of({para("AB")}, true);
    put_caret(e, at(1, 1));
    insert_plain(e, FOUR_LINES);
    // Blank lines make paragraphs of their own here, and the two spaces are kept as they are.
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{para("Aone"), para(""), para("  "), para("twoB")}));
    EXPECT_EQ(e.selection(), Selection::caret(at(id_at(e, 3).value, 3)));
}

TEST(TypingLines, IntoAListItemAddsItemsOfItsDepth) {
    EditorEngine e = engine_of({K::BulletList{list_items({{0, "x"}, {1, "y"}, {2, "AB"}, {1, "z"}})}});
    put_caret(e, at(1, SubTarget::list_item(2), 1));
    // The blank lines are dropped here as well, so just one item is added. It takes depth 2 from
    // "AB", and "z" moves from item 3 to item 4 with its depth unchanged.
    insert_plain(e, FOUR_LINES);
    EXPECT_EQ(kinds_of(e),
              std::vector<BlockKind>{K::BulletList{list_items({{0, "x"}, {1, "y"}, {2, "Aone"}, {2, "twoB"}, {1, "z"}})}});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(3), 3)));
}

TEST(TypingLines, IntoAQuoteAddsParagraphs) {
    EditorEngine e = engine_of({quote({"AB"})});
    put_caret(e, at(1, SubTarget::quote_paragraph(0), 1));
    insert_plain(e, "one\ntwo\nthree");
    // The lines stay inside the quote, each as a paragraph of it, and "B" follows the last line.
    // The caret stands before it, at offset 5.
    EXPECT_EQ(kinds_of(e), std::vector<BlockKind>{quote({"Aone", "two", "threeB"})});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::quote_paragraph(2), 5)));
}

TEST(TypingLines, IntoAHeadingTheRestBecomesParagraphs) {
    EditorEngine e = engine_of({heading(2, "AB"), para("after")});
    put_caret(e, at(1, 1));
    // A heading takes one line. The rest goes into ordinary paragraphs placed before the next
    // block, with the blank lines left out.
    insert_plain(e, FOUR_LINES);
    EXPECT_EQ(kinds_of(e), (std::vector<BlockKind>{heading(2, "Aone"), para("twoB"), para("after")}));
}

TEST(TypingLines, IntoACellTheLinesJoinWithSpaces) {
    EditorEngine e = engine_of({table({{"h1", "h2"}, {"", "b"}})});
    put_caret(e, at(1, SubTarget::table_cell(1, 0), 0));
    insert_plain(e, "first\nsecond");
    EXPECT_EQ(field_text(e, 0, SubTarget::table_cell(1, 0)), "first second");
    // A cell cannot hold several lines, so the line feed becomes one space: 5 for "first", 1 for
    // the space and 6 for "second" put the caret at 12.
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::table_cell(1, 0), 12)));
}

TEST(TypingLines, IntoCodeLineFeedsStayAndEndingsAreCleaned) {
    EditorEngine e = engine_of({code("")});
    // The pair of CR and LF becomes one line feed, not two, and so does a lone CR. The feed at the
    // end stays, since code keeps its text line by line.
    insert_plain(e, "a\r\nb\rc\n");
    EXPECT_EQ(field_text(e, 0, SubTarget::body()), "a\nb\nc\n");
    // The byte-order mark, the bell, the vertical tab and the form feed are dropped from the
    // middle of the text, leaving "xyz" after what is already there.
    insert_plain(e, "x\xEF\xBB\xBFy\x07z\x0B\x0C");
    EXPECT_EQ(field_text(e, 0, SubTarget::body()), "a\nb\nc\nxyz");
}

TEST(TypingLines, OnAnImageTheTextGoesIntoANewParagraph) {
    EditorEngine e = engine_of({image()});
    // Bold is stored while the caret is on the image, to show that the style does not pass on to
    // the paragraph made for the text.
    e.dispatch(EditCommand::SetSelection{Selection{at(1, 0), at(1, 0), MarkSet(MarkSet::BOLD), std::nullopt}});
    type(e, "h");
    ASSERT_EQ(e.document().blocks().size(), 2u);
    EXPECT_EQ(e.document().blocks()[1].kind, para("h"));  // without the stored bold
    EXPECT_EQ(e.selection(), Selection::caret(at(2, 1)));
}

TEST(TypingClean, ControlsAndBrokenBytesNeverReachTheDocument) {
    EditorEngine e = engine_of({para("")});
    // A text that cleans to nothing at a collapsed caret is no edit at all: no change is reported
    // and no undo step recorded.
    DispatchOutcome out = type(e, "\x01");
    EXPECT_FALSE(out.document_changed);
    EXPECT_EQ(undo_steps(e), 0u);
    type(e, "\xEF\xBB\xBF");  // a lone byte-order mark cleans to nothing
    EXPECT_EQ(undo_steps(e), 0u);
    // Broken UTF-8 is repaired rather than dropped, so the byte after the "a" leaves a trace in
    // the text, while control characters vanish.
    type(e, "a\xFF");
    e.dispatch(EditCommand::CommitText{"\xE3\x81"});  // a cut sequence
    // U+007F and U+0085 are dropped and the CR becomes a line break. The last line is empty but
    // still makes a block, because blank lines are dropped just between the first and the last.
    insert_plain(e, "b\x7F\xC2\x85\r");
    EXPECT_EQ(body_text(e, 0), "a" + utf8::repair("\xFF") + utf8::repair("\xE3\x81") + "b");
    ASSERT_EQ(e.document().blocks().size(), 2u);  // the lone CR became a line break
    e.document().assert_invariants();
}

TEST(TypingPair, WrapsASelectedWord) {
    EditorEngine e = engine_of({para("a word b")});
    EXPECT_FALSE(e.dispatch(EditCommand::InsertPair{'(', ')'}).document_changed);  // collapsed: nothing
    EXPECT_EQ(undo_steps(e), 0u);
    // The word covers offsets 2 to 6 and is selected backwards, yet the opening sign still goes in
    // front. The caret ends behind the closing one: 2 + 1 + 4 + 1 = 8.
    select(e, at(1, 6), at(1, 2));
    e.dispatch(EditCommand::InsertPair{'(', ')'});
    EXPECT_EQ(body_text(e, 0), "a (word) b");
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 8)));
    undo(e);
    EXPECT_EQ(body_text(e, 0), "a word b");
}

TEST(TypingPair, RefusesControlsAndSpansOverFields) {
    EditorEngine e = engine_of({para("ab"), para("cd")});
    select(e, at(1, 0), at(1, 2));
    // One unsuitable sign is enough to refuse the pair: first the opening one is a control
    // character, then the closing one is the byte-order mark. Nothing is inserted in part.
    EXPECT_FALSE(e.dispatch(EditCommand::InsertPair{'\x07', ')'}).document_changed);
    EXPECT_FALSE(e.dispatch(EditCommand::InsertPair{'(', 0xFEFF}).document_changed);
    // This range starts in one paragraph and ends in the next. Both signs have to go into the same
    // field, so the command does nothing.
    select(e, at(1, 1), at(2, 1));
    EXPECT_FALSE(e.dispatch(EditCommand::InsertPair{'(', ')'}).document_changed);
}

TEST(TypingPair, CodeTakesThePairUnstyled) {
    EditorEngine e = engine_of({code("x = f")});
    select(e, at(1, 4), at(1, 5));
    e.dispatch(EditCommand::InsertPair{'[', ']'});
    EXPECT_EQ(field_text(e, 0, SubTarget::body()), "x = [f]");
}

TEST(TypingPlain, AnEmptyInsertionDeletesTheSelection) {
    EditorEngine e = engine_of({para("abcd")});
    select(e, at(1, 1), at(1, 3));
    // An empty text still replaces the selection, so "bc" goes away and the caret stays at the
    // start of the range.
    insert_plain(e, "");
    EXPECT_EQ(body_text(e, 0), "ad");
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 1)));
}

TEST(TypingPlain, ReplaceAndRecordWithNothingToDoOnlyClosesOnAMove) {
    EditorEngine e = engine_of({para("ab")});
    type_keys(e, "x");
    // The text cleans to nothing and the caret is collapsed, so there is nothing to replace. The
    // last step must keep its typing mark, or the next key could no longer join the "x".
    DispatchOutcome out = EngineInternals::state(e).replace_and_record("\x02");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(e.history().undo_entries().back().coalesce, COALESCE_TYPING);
}

TEST(TypingFootnotes, TypingBeforeACallKeepsItsNumberAndId) {
    EditorEngine e = engine_of({K::Paragraph{runs({run("ab"), note_ref("n"), run(" cd"), note_ref("m")})},
                                definition("m", {para("em")}), definition("n", {para("en")})});
    // The call is an element of the text at offset 2, after "ab". Typing three letters at offset 1
    // moves it to offset 5.
    TextPoint call = at(1, 2);
    std::optional<std::uint64_t> id = e.document().notes().call_id(call);
    ASSERT_TRUE(id.has_value());
    // Numbers follow the order of the calls in the text: "n" is 1 and "m" is 2, although the
    // definition of "m" comes first.
    ASSERT_EQ(e.document().notes().number("n"), 1u);
    std::uint64_t next = e.document().notes().next_call_id();
    put_caret(e, at(1, 1));
    type_keys(e, "xyz");
    // The id must move along with the call, so that it is found at the new point and the id leads
    // back to it. A call removed and added again would have used up a new id, which the check of
    // next_call_id rules out.
    EXPECT_EQ(e.document().notes().call_id(at(1, 5)), id);
    EXPECT_EQ(e.document().notes().call_point(*id), std::optional<TextPoint>(at(1, 5)));
    EXPECT_EQ(e.document().notes().number("n"), 1u);
    EXPECT_EQ(e.document().notes().number("m"), 2u);
    EXPECT_EQ(e.document().notes().next_call_id(), next);  // no call was recorded afresh
    undo(e);
    EXPECT_EQ(e.document().notes().call_id(call), id);
}

TEST(TypingFootnotes, BackspaceOverACallIsAStepOfItsOwn) {
    EditorEngine e = engine_of({K::Paragraph{runs({run("ab"), note_ref("n"), run("cd")})}, definition("n", {})});
    // In the text a call takes the three bytes of U+FFFC, so offset 5 is right behind it: 2 for
    // "ab" plus 3.
    put_caret(e, at(1, 5));
    type_keys(e, "x");
    backspace(e);  // the x, merging with nothing typed
    backspace(e);  // the call
    backspace(e);
    backspace(e);
    EXPECT_EQ(body_text(e, 0), "cd");
    ASSERT_EQ(undo_steps(e), 4u);  // x; its deletion; the call; b and a
    // This takes back the joint deletion of "b" and "a". The call is still missing then, from the
    // text as well as from the note index, until the second undo restores it in both.
    undo(e);
    EXPECT_EQ(body_text(e, 0), "abcd");
    EXPECT_TRUE(e.document().notes().calls("n").empty());
    undo(e);
    // The literal is written in two parts because "c" and "d" are hex digits and would otherwise
    // be read as part of the escape before them.
    EXPECT_EQ(body_text(e, 0), "ab\xEF\xBF\xBC" "cd");
    EXPECT_EQ(e.document().notes().calls("n").size(), 1u);
}

}  // namespace
}  // namespace morv
