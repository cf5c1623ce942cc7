// Input-method composition beside the document, its commit as one edit, and Select All.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/testing/typing_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;

using Clause = std::optional<std::pair<std::size_t, std::size_t>>;

// Sends a clause through a new engine and returns what was stored. The empty outcome shows that
// composing reports no change to document or selection.
Clause stored_clause(std::string text, Clause selected) {
    EditorEngine e = engine_of({para("")});
    EXPECT_TRUE(e.dispatch(EditCommand::SetMarkedText{selected, std::move(text)}).empty());
    EXPECT_TRUE(e.marked().has_value());
    // EXPECT does not stop the function, so a missing composition has to be handled here instead
    // of being dereferenced.
    return e.marked() ? e.marked()->selected : Clause{};
}

TEST(MarkedText, SelectedClausesAreOrderedClampedAndFloored) {
    struct Case {
        std::string text;
        Clause given;
        Clause stored;
    };
    // Offsets count bytes, so the boundaries in this text are 0, 3 and 6. The clause 1 to 4 goes
    // down to 0 to 3, and 5 to 5 goes down to 3 to 3. SIZE_MAX to 0 is first put in order, then
    // cut to the length, giving 0 to 6.
    const std::string two_cjk = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters of 3 bytes
    const Case cases[] = {
        {"abcdef", std::pair{5u, 2u}, std::pair{2u, 5u}},
        {"abcdef", std::pair{3u, 40u}, std::pair{3u, 6u}},
        {two_cjk, std::pair{1u, 4u}, std::pair{0u, 3u}},
        {two_cjk, std::pair{5u, 5u}, std::pair{3u, 3u}},
        {two_cjk, std::pair{SIZE_MAX, 0u}, std::pair{0u, 6u}},
        {"abc", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored_clause(c.text, c.given), c.stored) << c.text;
}

TEST(MarkedText, ComposingTouchesNothingElse) {
    EditorEngine e = engine_of({para("ab")});
    // Types a letter first, so there is an open typing step that composing could close by mistake.
    type_keys(e, "x");
    Selection before = e.selection();
    std::uint64_t revision = e.document().revision();
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    // The second call replaces the first composition as a whole: "ka" is gone, and only the new
    // text with its clause is stored.
    e.dispatch(EditCommand::SetMarkedText{std::pair{0u, 3u}, "\xE3\x81\x8B"});
    ASSERT_TRUE(e.marked().has_value());
    EXPECT_EQ(*e.marked(), (MarkedText{"\xE3\x81\x8B", std::pair{0u, 3u}}));
    EXPECT_EQ(e.selection(), before);
    EXPECT_EQ(e.document().revision(), revision);
    EXPECT_EQ(kinds_of(e), std::vector<BlockKind>{para("xab")});
    EXPECT_EQ(undo_steps(e), 1u);
    EXPECT_EQ(e.history().undo_entries().back().coalesce, COALESCE_TYPING);  // still open
    // Empty marked text ends the composition, even when a clause comes with it.
    EXPECT_TRUE(e.dispatch(EditCommand::SetMarkedText{std::pair{0u, 1u}, ""}).empty());
    EXPECT_FALSE(e.marked().has_value());
}

TEST(MarkedText, UnmarkAndOtherCommandsDropIt) {
    EditorEngine e = engine_of({para("ab")});
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    EXPECT_TRUE(e.dispatch(EditCommand::UnmarkText{}).empty());
    EXPECT_FALSE(e.marked().has_value());

    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    // The command drops the composition and still does its own work: the caret moves from 0 to 1,
    // and the composed "ka" never reaches the text.
    DispatchOutcome moved = move(e, true, MoveUnit::Grapheme);
    EXPECT_FALSE(e.marked().has_value());
    EXPECT_TRUE(moved.selection_changed);
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 1)));
    EXPECT_EQ(body_text(e, 0), "ab");

    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    undo(e);  // with nothing to undo it still drops the composition
    EXPECT_FALSE(e.marked().has_value());
}

// The selection covers "bc" during composition. An empty commit must not count as replacing it
// with nothing, so the text, the selection and the history stay as they were.
TEST(CommitText, AnEmptyCommitOnlyEndsTheComposition) {
    EditorEngine e = engine_of({para("abcd")});
    select(e, at(1, 1), at(1, 3));
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    Selection before = e.selection();
    EXPECT_TRUE(e.dispatch(EditCommand::CommitText{""}).empty());
    EXPECT_FALSE(e.marked().has_value());
    EXPECT_EQ(e.selection(), before);
    EXPECT_EQ(body_text(e, 0), "abcd");
    EXPECT_EQ(undo_steps(e), 0u);
}

// The commit replaces the selection in one step. The first paragraph keeps its id and is reported
// as touched, while the other two are reported as removed.
TEST(CommitText, OverParagraphsIsOneStepThatNeverMerges) {
    EditorEngine e = engine_of({para("abc"), para("def"), para("ghi")});
    select(e, at(1, 1), at(3, 2));
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    Selection composing = e.selection();
    DispatchOutcome out = e.dispatch(EditCommand::CommitText{"\xE3\x81\x8B\xE3\x81\xAA"});
    EXPECT_TRUE(out.document_changed);
    EXPECT_TRUE(out.selection_changed);
    EXPECT_EQ(out.touched, std::vector<BlockId>{BlockId{1}});
    EXPECT_EQ(out.removed, (std::vector<BlockId>{BlockId{2}, BlockId{3}}));
    EXPECT_EQ(kinds_of(e), std::vector<BlockKind>{para("a\xE3\x81\x8B\xE3\x81\xAAi")});
    // One byte of "a" and six committed bytes put the caret at 7, in front of the remaining "i".
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 7)));
    EXPECT_EQ(undo_steps(e), 1u);
    // A letter typed straight after the commit opens a second step, so it takes two undos to get
    // back to the three paragraphs. The selection from before the commit returns with them, but
    // the composition does not.
    type_keys(e, "x");
    EXPECT_EQ(undo_steps(e), 2u);
    undo(e);
    undo(e);
    EXPECT_EQ(e.document().blocks().size(), 3u);
    EXPECT_EQ(e.selection(), composing);
    EXPECT_FALSE(e.marked().has_value());
}

TEST(CommitText, TheCaretEndsOnAGraphemeBoundary) {
    // A letter committed in front of a lone combining mark joins it into one cluster; the caret
    // steps forward past the whole cluster.
    EditorEngine e = engine_of({para("\xCC\x81")});
    e.dispatch(EditCommand::CommitText{"a"});
    EXPECT_EQ(body_text(e, 0), "a\xCC\x81");
    // The letter takes one byte and the mark two, so the caret is at 3. Offset 1 would lie inside
    // the cluster.
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 3)));
}

// The caret is in the middle child, yet the range runs from the first child to the end of the
// last, offset 5 in "three", and leaves the body out.
TEST(SelectAll, InsideANoteSelectsThatNote) {
    EditorEngine e = engine_of({para("body"), definition("n", {para("one"), para("two"), para("three")})});
    put_caret(e, at(2, SubTarget::footnote_child(1), 1));
    e.dispatch(EditCommand::SelectAll{});
    EXPECT_EQ(e.selection().anchor, at(2, SubTarget::footnote_child(0), 0));
    EXPECT_EQ(e.selection().focus, at(2, SubTarget::footnote_child(2), 5));
}

// The fields of the inner note are counted in one row, with the list items following the
// paragraph: 0 is "ab", 1 is "x" and 2 is "yz". The outer note's own paragraph stays outside the
// range.
TEST(SelectAll, NestedNotesAreSelectedOnTheirOwn) {
    BlockKind inner = definition("in", {para("ab"), bullets({"x", "yz"})});
    EditorEngine e = engine_of({para("body"), definition("n", {para("outer"), inner})});
    put_caret(e, at(2, SubTarget::nested_footnote(0, 1), 0));
    e.dispatch(EditCommand::SelectAll{});
    EXPECT_EQ(e.selection().anchor, at(2, SubTarget::nested_footnote(0, 0), 0));
    EXPECT_EQ(e.selection().focus, at(2, SubTarget::nested_footnote(0, 2), 2));
}

// The definition at the front is left out as well, so the range starts at block 2 and ends behind
// "last" in block 3.
TEST(SelectAll, TheDocumentEndsBeforeTrailingDefinitions) {
    EditorEngine e = engine_of({definition("a", {}), para("first"), bullets({"x", "last"}), definition("b", {}),
                                definition("c", {})});
    put_caret(e, at(3, SubTarget::list_item(0), 0));
    e.dispatch(EditCommand::SelectAll{});
    EXPECT_EQ(e.selection().anchor, at(2, 0));
    EXPECT_EQ(e.selection().focus, at(3, SubTarget::list_item(1), 4));
}

// A cell does not limit the range the way a note does: it starts in the paragraph before the table
// and ends behind the last cell's four letters.
TEST(SelectAll, FromACellTheWholeDocument) {
    EditorEngine e = engine_of({para("a"), table({{"h"}, {"cell"}})});
    put_caret(e, at(2, SubTarget::table_cell(1, 0), 2));
    e.dispatch(EditCommand::SelectAll{});
    EXPECT_EQ(e.selection().anchor, at(1, 0));
    EXPECT_EQ(e.selection().focus, at(2, SubTarget::table_cell(1, 0), 4));
}

TEST(SelectAll, AnUnchangedSelectionLeavesTypingOpen) {
    EditorEngine e = engine_of({para("ab")});
    put_caret(e, at(1, 2));
    type_keys(e, "c");
    // Set through the internals so that no command comes between the typing and Select All. The
    // step being still open afterwards then says something about Select All alone.
    EngineInternals::state(e).selection.anchor = at(1, 0);  // everything selected already
    DispatchOutcome out = e.dispatch(EditCommand::SelectAll{});
    EXPECT_FALSE(out.selection_changed);
    EXPECT_EQ(e.history().undo_entries().back().coalesce, COALESCE_TYPING);
    // The ends still match the whole document, but dropping the stored marks counts as a change of
    // selection, and that closes the typing step.
    EngineInternals::state(e).selection.stored_marks = MarkSet(MarkSet::BOLD);
    out = e.dispatch(EditCommand::SelectAll{});
    EXPECT_TRUE(out.selection_changed);  // the stored marks went
    EXPECT_EQ(e.selection().stored_marks, std::nullopt);
    EXPECT_EQ(e.history().undo_entries().back().coalesce, COALESCE_NEVER);
}

TEST(Selections, OnVanishedBlocksAreClampedOrIgnored) {
    EditorEngine e = engine_of({para("abc"), para("def")});
    put_caret(e, at(1, 1));
    Selection kept = e.selection();
    // No block has id 99, so there is nothing to clamp to and the old selection is kept.
    DispatchOutcome gone = e.dispatch(EditCommand::SetSelection{Selection::caret(at(99, 0))});
    EXPECT_FALSE(gone.selection_changed);
    EXPECT_EQ(e.selection(), kept);
    // Block 2 exists but is a paragraph without list items, so the target falls back to its body,
    // and the offsets 40 and 77 are both cut to its length, 3.
    e.dispatch(EditCommand::SetSelection{Selection{at(2, SubTarget::list_item(4), 40), at(2, 77), {}, {}}});
    EXPECT_EQ(e.selection(), (Selection{at(2, 3), at(2, 3), {}, {}}));
    // An offset inside a character is floored onto its start.
    EditorEngine u = engine_of({para("\xC3\xA9\xC3\xA9")});
    // The second character fills bytes 2 and 3, so offset 3 goes back to 2. The "x" typed next
    // lands between the two characters and splits neither.
    u.dispatch(EditCommand::SetSelection{Selection::caret(at(1, 3))});
    EXPECT_EQ(u.selection(), Selection::caret(at(1, 2)));
    type(u, "x");
    EXPECT_EQ(body_text(u, 0), "\xC3\xA9x\xC3\xA9");
}

}  // namespace
}  // namespace morv
