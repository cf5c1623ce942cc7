/*
 * Drives an editor engine through typing, deletion, caret moves, saves, undo and redo, and checks
 * how the parts agree. A revision rises with each recorded edit, undo and redo, while a version
 * names a state that undo and redo can come back to; the engine is dirty when its version is not
 * the saved one. The tests fix which edits share an undo entry, since that decides which states
 * undo can reach, and what a dispatch reports as changed. Block ids count from 1 in these
 * documents, but body_text and blocks() take positions from 0.
 */
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/testing/engine_testing.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

TEST(EngineStart, CaretAndCleanState) {
    // Both notes are made with no children, yet the caret lands in child 0 of the first: a
    // definition has a field to type in even when it is given none.
    EditorEngine defs = engine_of({K::FootnoteDefinition{FootnoteDef::make("a", {})},
                                   K::FootnoteDefinition{FootnoteDef::make("b", {})}});
    EXPECT_EQ(defs.selection().focus, at(1, SubTarget::footnote_child(0), 0));
    // The table comes first, so the caret starts in its top left cell and not in the paragraph
    // after it.
    EditorEngine tab = engine_of({K::Table{TableData::empty(2, 2)}, K::Paragraph{}});
    EXPECT_EQ(tab.selection().anchor, at(1, SubTarget::table_cell(0, 0), 0));
    EXPECT_EQ(tab.selection().focus, tab.selection().anchor);
    EXPECT_FALSE(tab.is_dirty());
    EXPECT_TRUE(tab.mark_saved(tab.document().revision()));
    // A revision the document has not reached is refused, and the saved version stays where the
    // call before left it.
    EXPECT_FALSE(tab.mark_saved(tab.document().revision() + 1));
    EXPECT_EQ(tab.saved_version(), 0u);
}

TEST(EngineVersions, UndoAndRedoFollowTheSavedState) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type(e, "a");
    EXPECT_TRUE(e.is_dirty());
    undo(e);
    EXPECT_FALSE(e.is_dirty());
    redo(e);
    EXPECT_TRUE(e.is_dirty());
    // The save moves the clean state from the empty paragraph to "a". The same undo that cleaned
    // the engine above now makes it dirty, and redo cleans it.
    EXPECT_TRUE(e.mark_saved(e.document().revision()));
    EXPECT_FALSE(e.is_dirty());
    undo(e);
    EXPECT_TRUE(e.is_dirty());
    redo(e);
    EXPECT_FALSE(e.is_dirty());
    EXPECT_EQ(e.document().revision(), 5u);  // every recorded edit, undo and redo
}

TEST(EngineVersions, SaveTakenBeforeTheLastKeystroke) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type(e, "a");
    // Stands for a save that is still being written while typing goes on: the revision is taken
    // now and reported only after "b" is in.
    std::uint64_t saved_at = e.document().revision();
    move(e, false, MoveUnit::Grapheme);  // a new entry for the next letter
    type(e, "b");
    // False says that the document has moved on, not that the save is lost. The version that
    // belonged to saved_at is now the saved one, so undoing "b" leaves a clean engine.
    EXPECT_FALSE(e.mark_saved(saved_at));
    EXPECT_TRUE(e.is_dirty());
    undo(e);
    EXPECT_FALSE(e.is_dirty());
    EXPECT_EQ(body_text(e, 0), "a");
}

TEST(EngineVersions, RevisionLogHolds4096Pairs) {
    // The log starts with one pair for the opening state. After 4095 edits it holds 1 + 4095 =
    // 4096 pairs and start can still be looked up; edit 4096 pushes that first pair out.
    for (std::size_t n : {4095u, 4096u}) {
        EditorEngine e = engine_of({K::Paragraph{}});
        std::uint64_t start = e.document().revision();
        for (std::size_t i = 0; i < n; ++i)
            e.dispatch(EditCommand::InsertPlainText{"x"});
        EXPECT_EQ(e.revision_log().size(), 4096u);
        EXPECT_FALSE(e.mark_saved(start));
        if (n == 4095) {
            EXPECT_EQ(e.saved_version(), 0u) << n;
        } else {
            // With its pair gone, start no longer maps to a version. The saved version becomes
            // empty instead of keeping its former 0, which undo could otherwise match by mistake.
            EXPECT_FALSE(e.saved_version()) << n;
            // only another save makes it clean, even at the saved content
            for (int i = 0; i < 500; ++i)
                undo(e);
            EXPECT_TRUE(e.is_dirty());
        }
        // The newest revision is always in the log, so a save of the present state works whatever
        // was dropped.
        EXPECT_TRUE(e.mark_saved(e.document().revision()));
        EXPECT_FALSE(e.is_dirty());
    }
}

TEST(EngineDispatch, EmptyUndoStillDropsMarkedText) {
    EditorEngine e = engine_of({K::Paragraph{}});
    // Marked text is input still being composed. It makes no undo entry, which is why the undo
    // below finds nothing to take back.
    e.dispatch(EditCommand::SetMarkedText{std::nullopt, "ka"});
    ASSERT_TRUE(e.marked());
    EXPECT_TRUE(undo(e).empty());
    EXPECT_FALSE(e.marked());
}

TEST(EngineDispatch, EveryCommandClearsTheRuleRecords) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    // Both records are planted straight into the state, so the test does not depend on an input
    // rule having fired.
    EngineInternals::state(e).last_rule = InputRuleRecord{};
    EngineInternals::state(e).task_bracket = TaskBracketRecord{};
    // The caret is collapsed, so the pair has no range to go around. The outcome is empty, yet the
    // records are gone: clearing them does not wait for a command to have an effect.
    EXPECT_TRUE(e.dispatch(EditCommand::InsertPair{'(', ')'}).empty());  // nothing to wrap
    EXPECT_FALSE(e.last_rule());
    EXPECT_FALSE(e.task_bracket());
}

TEST(EngineDispatch, VanishedTargetsChangeNothing) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}, K::Table{TableData::empty(2, 2)}});
    type(e, "x");
    std::uint64_t revision = e.document().revision();
    // Each command fails for its own reason: an unknown block id, an item index in a block without
    // items, a block of the wrong kind, a caret outside a table, a control character as opener, or
    // text with nothing left to insert. The second selection has one good end and one missing
    // block, and is refused whole.
    std::vector<EditCommand> commands = {
        EditCommand::SetSelection{Selection::caret(at(99, 0))},
        EditCommand::SetSelection{Selection{at(1, 0), at(77, 0), {}, {}}},
        EditCommand::InsertParagraphAfter{BlockId{99}},
        EditCommand::ToggleTaskItem{BlockId{1}, 7},
        EditCommand::SetImage{"a", "b", "c", BlockId{99}},
        EditCommand::SetMathBlockTex{"x", BlockId{2}},
        EditCommand::DeleteRow{},
        EditCommand::InsertPair{0x1, ')'},
        EditCommand::CommitText{""},
        EditCommand::InsertPlainText{"\x01\x02"},
    };
    Selection before = e.selection();
    for (EditCommand& c : commands) {
        // Read before the command is moved into dispatch, so the failure message does not depend
        // on a moved-from object.
        std::size_t index = c.index();
        EXPECT_TRUE(e.dispatch(std::move(c)).empty()) << index;
    }
    EXPECT_EQ(e.selection(), before);
    EXPECT_EQ(e.document().revision(), revision);
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    type(e, "y");  // the typing entry stayed open
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
}

TEST(EngineDispatch, TextPayloadsAreRepaired) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type(e, "\xFF");
    e.dispatch(EditCommand::InsertPlainText{"a\xC3"});
    e.dispatch(EditCommand::CommitText{"\xED\xA0\x80"});
    // A stray byte and a cut-off lead byte give one U+FFFD each; the encoded surrogate ED A0 80
    // gives three, one for each byte. The literal is split before "a" because a hex escape takes
    // in every hex digit that follows, and a is one.
    EXPECT_EQ(body_text(e, 0), "\xEF\xBF\xBD" "a\xEF\xBF\xBD" "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    e.document().assert_invariants();
}

TEST(EngineHistory, WordPlusSpaceIsOneEntry) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type_keys(e, "ab cd");
    // The space closes the word it follows, so the entries are "ab " and "cd".
    ASSERT_EQ(e.history().undo_entries().size(), 2u);
    undo(e);
    EXPECT_EQ(body_text(e, 0), "ab ");
    EXPECT_EQ(e.selection().focus, at(1, 3));
    undo(e);
    EXPECT_EQ(body_text(e, 0), "");
    EXPECT_EQ(e.selection().focus, at(1, 0));

    EditorEngine two = engine_of({K::Paragraph{}});
    type_keys(two, "word  ");
    // Only the first space joins the word. The second begins an entry of its own, so one undo
    // leaves "word " with a single space.
    EXPECT_EQ(two.history().undo_entries().size(), 2u);
    undo(two);
    EXPECT_EQ(body_text(two, 0), "word ");
}

TEST(EngineHistory, FirstEditOfAKeptBlockRestoresItsSource) {
    EditorEngine e = read_engine({{"para one", K::Paragraph{rt("para one")}}, {"two", K::Paragraph{rt("two")}}});
    // Offset 8 is the end of "para one", so the three letters are appended side by side and can
    // share an entry.
    put_caret(e, at(1, 8));
    type_keys(e, "abc");
    ASSERT_EQ(e.history().undo_entries().size(), 1u);
    // Editing drops the kept Markdown, which no longer matches the text. The other block is
    // untouched and must keep its own.
    EXPECT_FALSE(e.document().blocks()[0].source);
    EXPECT_EQ(e.document().blocks()[1].source, "two");
    // the first letter in the other kept block starts an entry, the next merge into it
    put_caret(e, at(2, 3));
    type(e, "x");
    e.history().undo_entries();  // (sealed by the caret move anyway)
    type(e, "y");
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
    undo(e);
    undo(e);
    EXPECT_EQ(e.document().blocks()[0].source, "para one");
    EXPECT_EQ(e.document().blocks()[1].source, "two");
    EXPECT_FALSE(e.is_dirty());
}

TEST(EngineHistory, KeptSourceBlocksMergeAcrossTheRestoreOp) {
    // Recorded directly: a first edit in a kept block never merges into the entry before it.
    History h;
    Selection s = Selection::caret(at(1, 0));
    // Builds a pure insertion: the removed side is left empty and only the inserted text is filled
    // in.
    auto text_op = [](std::uint64_t block, std::size_t offset, std::string text) {
        return DeltaOp{DeltaOp::ReplaceText{SubTarget::body(), {}, rt(std::move(text)), BlockId{block}, offset}};
    };
    h.record({text_op(1, 0, "a")}, s, s, 0, 1, COALESCE_TYPING, false);
    h.record({DeltaOp::RestoreSource{"src", BlockId{1}}, text_op(1, 1, "b")}, s, s, 1, 2, COALESCE_TYPING, false);
    EXPECT_EQ(h.undo_entries().size(), 2u);
    // "c" at offset 2 follows "b" at offset 1, so it joins the second entry. The typing there sits
    // behind the restore op, at ops[1], and the merge has to find it in that place.
    h.record({text_op(1, 2, "c")}, s, s, 2, 3, COALESCE_TYPING, false);
    ASSERT_EQ(h.undo_entries().size(), 2u);
    const auto* merged = h.undo_entries().back().ops[1].as<DeltaOp::ReplaceText>();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->inserted.text(), "bc");
    // A merged entry spans both edits: it keeps version 1 from before "b" and takes 3 from after
    // "c".
    EXPECT_EQ(h.undo_entries().back().version_after, 3u);
    EXPECT_EQ(h.undo_entries().back().version_before, 1u);
}

TEST(EngineHistory, DeletionsMergeByDirection) {
    EditorEngine e = engine_of({K::Paragraph{rt("abcdefgh")}});
    put_caret(e, at(1, 5));
    for (int i = 0; i < 3; ++i)
        e.dispatch(EditCommand::DeleteBackward{});
    ASSERT_EQ(e.history().undo_entries().size(), 1u);
    const auto* op = e.history().undo_entries().back().ops.back().as<DeltaOp::ReplaceText>();
    ASSERT_TRUE(op);
    // Backspace from offset 5 takes e, then d, then c. Each one goes in front of the removed text
    // and lowers the offset, so the merged op reads "cde" at 2 and one undo can put it back.
    EXPECT_EQ(op->removed.text(), "cde");
    EXPECT_EQ(op->offset, 2u);
    undo(e);
    EXPECT_EQ(body_text(e, 0), "abcdefgh");
    EXPECT_EQ(e.selection().focus, at(1, 5));

    put_caret(e, at(1, 2));
    for (int i = 0; i < 3; ++i)
        e.dispatch(EditCommand::DeleteForward{});
    e.dispatch(EditCommand::DeleteBackward{});
    EXPECT_EQ(body_text(e, 0), "afgh");
    EXPECT_EQ(e.history().undo_entries().size(), 2u);  // Delete x3, then Backspace alone
    undo(e);
    EXPECT_EQ(body_text(e, 0), "abfgh");
    undo(e);
    EXPECT_EQ(body_text(e, 0), "abcdefgh");
}

TEST(EngineHistory, CaretMovesAndUndoSplitEntries) {
    EditorEngine e = engine_of({K::Paragraph{rt("xy")}});
    put_caret(e, at(1, 1));
    type(e, "a");
    move(e, true, MoveUnit::Grapheme);
    type(e, "b");
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
    // at the end of the document a move changes nothing and closes nothing
    EXPECT_FALSE(move(e, true, MoveUnit::Grapheme).selection_changed);
    // The caret has not moved since "b", so "c" joins its entry and the count stays at 2.
    type(e, "c");
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
    undo(e);
    EXPECT_EQ(body_text(e, 0), "xay");
    EXPECT_TRUE(e.history().can_redo());
    // A new edit after undo discards the redo side, since those entries describe a text that is no
    // longer there.
    type(e, "e");
    EXPECT_FALSE(e.history().can_redo());
    type(e, "f");
    EXPECT_EQ(e.history().undo_entries().size(), 2u);  // e and f merge, not into the entry before
    undo(e);
    EXPECT_EQ(body_text(e, 0), "xay");
}

TEST(EngineHistory, AtMost500Entries) {
    EditorEngine e = engine_of({K::Paragraph{}});
    // Inserts made by this command do not merge, so 501 of them make 501 entries and the oldest is
    // dropped.
    for (int i = 0; i < 501; ++i)
        e.dispatch(EditCommand::InsertPlainText{"x"});
    EXPECT_EQ(e.history().undo_entries().size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_TRUE(undo(e).document_changed);
    EXPECT_EQ(body_text(e, 0), "x");
    EXPECT_TRUE(undo(e).empty());
    // The dropped entry was the only way back to the empty paragraph that counts as saved, so
    // undoing all that is left still ends dirty.
    EXPECT_TRUE(e.is_dirty());
}

TEST(EngineHistory, OutcomesNameTheChangedBlocks) {
    EditorEngine e = engine_of({K::Paragraph{rt("one")}, K::Paragraph{rt("two")}, K::Paragraph{rt("six")}});
    select(e, at(1, 1), at(3, 1));
    DispatchOutcome out = e.dispatch(EditCommand::DeleteSelection{});
    // The first block survives and takes the joined text: "o" from "one" and "ix" from "six". The
    // last block is reported as removed although part of its text lives on.
    EXPECT_EQ(out.touched, (std::vector<BlockId>{BlockId{1}}));
    EXPECT_EQ(out.removed, (std::vector<BlockId>{BlockId{2}, BlockId{3}}));
    EXPECT_TRUE(out.structure_changed && out.document_changed && out.selection_changed);
    EXPECT_EQ(body_text(e, 0), "oix");
    out = undo(e);
    // Undo brings the blocks back under their old ids, so points that name blocks 2 and 3 work
    // again.
    EXPECT_EQ(out.inserted, (std::vector<BlockId>{BlockId{2}, BlockId{3}}));
    EXPECT_EQ(e.document().blocks().size(), 3u);
    EXPECT_EQ(e.selection().anchor, at(1, 1));
    EXPECT_EQ(e.selection().focus, at(3, 1));
}

TEST(EngineImages, RewritingPathsReachesTheHistory) {
    std::vector<InlineRun> runs = {InlineRun{"see ", {}, {}, {}},
                                   InlineRun::of_atom(InlineImage{"old.png", "", "", "![](old.png)"})};
    EditorEngine e = read_engine({{"see ![](old.png)", K::Paragraph{RichText::from_runs(runs)}},
                                  {"![](old.png)", K::Image{"old.png", "", ""}},
                                  {"![](old.png)", K::Image{"old.png", "", ""}}});
    // Mapping a path to itself must count as no change and take no revision.
    ImagePathPair same[] = {{"old.png", "old.png"}};
    std::uint64_t revision = e.document().revision();
    EXPECT_TRUE(e.rewrite_image_paths(same).empty());
    EXPECT_EQ(e.document().revision(), revision);

    // Both deletions leave an image that lives only in the undo history, while block 2 keeps one
    // in the document. The rewrite has to reach all three.
    put_caret(e, at(3, 0));
    e.dispatch(EditCommand::DeleteForward{});  // removes the last image block
    ASSERT_EQ(e.document().blocks().size(), 2u);
    put_caret(e, at(1, 7));
    e.dispatch(EditCommand::DeleteBackward{});  // removes the inline image
    EXPECT_TRUE(e.mark_saved(e.document().revision()));

    ImagePathPair pairs[] = {{"old.png", "assets/new.png"}};
    revision = e.document().revision();
    DispatchOutcome out = e.rewrite_image_paths(pairs);
    // Only the block still in the document is named; changes inside the history are not reported.
    EXPECT_EQ(out.touched, (std::vector<BlockId>{BlockId{2}}));
    EXPECT_TRUE(out.document_changed);
    EXPECT_FALSE(out.selection_changed);
    EXPECT_EQ(e.document().revision(), revision + 1);
    // The rewrite takes a new revision but does not make a saved document dirty.
    EXPECT_FALSE(e.is_dirty());

    undo(e);
    undo(e);
    ASSERT_EQ(e.document().blocks().size(), 3u);
    const Block& para = e.document().blocks()[0];
    EXPECT_FALSE(para.source);  // its kept Markdown named the old path
    const auto& img = std::get<InlineImage>(*para.kind.as<K::Paragraph>()->text.runs[1].atom);
    EXPECT_EQ(img.src, "assets/new.png");
    EXPECT_FALSE(img.source);
    const Block& restored = e.document().blocks()[2];
    EXPECT_EQ(restored.kind.as<K::Image>()->src, "assets/new.png");
    // The image was put back from a history entry. Its kept source was dropped along with the
    // path, or the writer could bring the old path back.
    EXPECT_FALSE(restored.source);
    EXPECT_EQ(e.document().blocks()[1].kind.as<K::Image>()->src, "assets/new.png");
}

}  // namespace
}  // namespace morv
