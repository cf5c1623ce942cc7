// The view's spelling store: installing answers (the stamp, the kinds that take results, the
// clean-up of the ranges), reading and pruning it, the fields offered for checking, and the
// underline pieces that the view draws from it.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/testing/engine_testing.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using Ranges = std::vector<SpellRange>;

// Each test builds a view over parsed or hand-made blocks, gives it ranges through set_spelling
// and reads back the store, the fields offered or the rectangles drawn. Rig covers tests whose
// document stays fixed; those that type or compose hold an EditorEngine and pass each change to
// the view through sync_dirty or sync_preedit. Geometry, spellcheck and settle come before any
// question about fields or rectangles, because those need laid-out blocks. Block indices in the
// tests follow the order of the markdown, so in this text block 1 is the sentence with two
// misspellings.
constexpr std::string_view FIXTURE =
    "# Spelling smoke\n\n"
    "The reciept is on the desk, and we seperate the piles by hand.\n\n"
    "Call `focusedMinutes()` at https://example.com/docs/attenton today.\n\n"
    "Rename snake_case_id to ALLCAPS before v0.3.0 ships.\n\n"
    "```js\nconst teh = \"blok\";\n```\n";

// The document is declared before the view because the constructor builds the view from it, and
// members are initialised in declaration order.
struct Rig {
    Document doc;
    EditorView view;

    explicit Rig(std::string_view markdown, Rect viewport = {0, 0, 800, 600})
        : doc(parse_markdown(markdown)), view(view_of(doc)) {
        view.set_geometry(doc, viewport, 1);
        // Without this every install would be refused, as set_spelling takes nothing while
        // checking is off.
        view.set_spellcheck(true);
        view.settle(doc);
    }
    BlockId id(std::size_t i) const { return doc.blocks()[i].id; }
    // Passes the block's current stamp, so a false result comes from the kind of field or from an
    // unchanged store, not from a stale answer.
    bool install(std::size_t block, Ranges ranges, SubTarget sub = SubTarget::body()) {
        return view.set_spelling(doc, id(block), sub, view.spell_stamp(id(block)), std::move(ranges));
    }
    // The offset counts bytes in the block's body text, the same unit as the ranges, so a caret
    // can be set exactly on a range's edge.
    Selection caret(std::size_t block, std::size_t offset) const {
        return Selection::caret(TextPoint{id(block), SubTarget::body(), offset, Affinity::Downstream});
    }
};

// In the first case sorting gives 3-4, 5-7, 5-9, 8-12. The range 5-9 starts before 7, where the
// last kept one ends, and is dropped; 8-12 starts after it and stays. A range that passes the end,
// such as 16-21 in 20 bytes, is dropped whole and not cut to 16-20.
TEST(SpellView, InstalledRangesAreCleanedSortedAndDeduplicated) {
    struct Case {
        const char* name;
        Ranges given;
        Ranges stored;
    };
    // The field "abcdefghijklmnopqrst" is 20 bytes long.
    const std::vector<Case> cases{
        {"overlapping after sorting", {{5, 9}, {3, 4}, {5, 7}, {8, 12}}, {{3, 4}, {5, 7}, {8, 12}}},
        {"ending at the field's length", {{16, 20}}, {{16, 20}}},
        {"one byte past the end", {{16, 21}}, {}},
        {"empty and reversed", {{4, 4}, {9, 6}, {1, 2}}, {{1, 2}}},
        {"nested duplicate", {{2, 10}, {2, 10}, {3, 5}}, {{2, 10}}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so that no ranges or pinned stamp carry over from the case
        // before.
        Rig rig("abcdefghijklmnopqrst\n");
        rig.install(0, c.given);
        EXPECT_EQ(rig.view.spelling_ranges(rig.id(0), SubTarget::body()), c.stored) << c.name;
        EXPECT_TRUE(rig.view.spelling_matches(rig.id(0), SubTarget::body(), c.stored)) << c.name;
        EXPECT_EQ(rig.view.spelling_count(), c.stored.size()) << c.name;
        // When cleaning leaves no range, the block must have no entry at all, not an entry with an
        // empty list.
        EXPECT_EQ(rig.view.spelling().results.contains(rig.id(0)), !c.stored.empty()) << c.name;
    }
}

TEST(SpellView, InstallingTwiceChangesOnceAndAnEmptyListClears) {
    Rig rig("one teh two\n\nother\n");
    EXPECT_TRUE(rig.install(0, {{4, 7}}));
    // The record's serial shows whether it was rewritten. An equal answer must return before a new
    // serial is taken, so the number read here has to survive the second install.
    const std::uint64_t serial = rig.view.spelling().results.at(rig.id(0)).fields[0].revision;
    EXPECT_FALSE(rig.install(0, {{4, 7}}));
    EXPECT_EQ(rig.view.spelling().results.at(rig.id(0)).fields[0].revision, serial);
    EXPECT_FALSE(rig.install(1, {})) << "a field without results";
    // A field without a record matches the empty list and nothing else.
    EXPECT_TRUE(rig.view.spelling_matches(rig.id(1), SubTarget::body(), {}));
    EXPECT_FALSE(rig.view.spelling_matches(rig.id(1), SubTarget::body(), Ranges{{0, 1}}));
    EXPECT_TRUE(rig.install(0, {}));
    EXPECT_FALSE(rig.view.spelling().results.contains(rig.id(0))) << "the block's last field went";
    EXPECT_EQ(rig.view.spelling_count(), 0u);
}

// The first three blocks are a code fence, a rule and display math. Their stamps are right and
// spellcheck is on, so it is the kind check that refuses them.
TEST(SpellView, OnlyProseFieldsTakeResults) {
    Rig rig("```\nteh code\n```\n\n---\n\n$$\nx teh\n$$\n\nNote here[^1].\n\n[^1]: A teh note.\n");
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(rig.install(i, {{0, 1}})) << "block " << i;
    // The paragraph inside the footnote definition.
    const Block& def = rig.doc.blocks().back();
    ASSERT_TRUE(def.kind.is<BlockKind::FootnoteDefinition>());
    // The definition keeps its paragraph as a nested field, so the test looks for a field that has
    // rich text instead of using body().
    std::optional<SubTarget> note_sub;
    for (const auto& [sub, field] : def.kind.fields())
        if (def.kind.rich(sub))
            note_sub = sub;
    ASSERT_TRUE(note_sub);
    // The kind is asked of the field and not of the block: a footnote definition is not on the
    // list of checkable kinds, but the paragraph in it is. Bytes 2 to 5 of the note are "teh".
    EXPECT_TRUE(rig.view.set_spelling(rig.doc, def.id, *note_sub, rig.view.spell_stamp(def.id), {{2, 5}}));
}

TEST(SpellView, AnAnswerNeedsTheBlocksStampAndOnAfterTheFirstInstallEditsElsewhereKeepIt) {
    EditorEngine engine(parse_markdown("one teh\n\ntwo\n"));
    EditorView view = view_of(engine.document());
    view.set_spellcheck(true);
    const BlockId first = engine.document().blocks()[0].id, second = engine.document().blocks()[1].id;
    const std::uint64_t before = view.spell_stamp(first);
    // A refused answer returns before any stamp is pinned, so the next line can still install
    // under the same stamp.
    EXPECT_FALSE(view.set_spelling(engine.document(), first, SubTarget::body(), before + 1, {{4, 7}}));
    EXPECT_TRUE(view.set_spelling(engine.document(), first, SubTarget::body(), before, {{4, 7}}));
    // An edit of the second block moves the revision; the first keeps its pinned stamp.
    put_caret(engine, TextPoint{second, SubTarget::body(), 3, Affinity::Downstream});
    view.sync_dirty(engine.document(), type(engine, "x"));
    // The accepted install pinned this block's stamp. The second block had no pin and follows the
    // store's revision, which the edit moved.
    EXPECT_EQ(view.spell_stamp(first), before);
    EXPECT_NE(view.spell_stamp(second), before);
    // This answer was made for the text before the "x" was typed; its ranges may no longer fit, so
    // the old stamp must be refused.
    EXPECT_FALSE(view.set_spelling(engine.document(), second, SubTarget::body(), before, {{0, 3}}));
    EXPECT_TRUE(view.set_spelling(engine.document(), second, SubTarget::body(), view.spell_stamp(second), {{0, 3}}));
    // Off: nothing is taken.
    view.set_spellcheck(false);
    // The stamp is read after switching off and therefore matches; the refusal comes from the
    // enabled flag alone.
    EXPECT_FALSE(view.set_spelling(engine.document(), first, SubTarget::body(), view.spell_stamp(first), {{4, 7}}));
}

// Switching on when already on returns early and keeps the results. Going through off clears
// ranges, pinned stamps and both counters, so the store is as it was at the start.
TEST(SpellView, SwitchingOffAndOnForgetsEverythingSwitchingOnAgainKeeps) {
    Rig rig("one teh two\n");
    rig.install(0, {{4, 7}});
    rig.view.set_spellcheck(true);
    EXPECT_EQ(rig.view.spelling_count(), 1u) << "already on";
    rig.view.set_spellcheck(false);
    rig.view.set_spellcheck(true);
    EXPECT_EQ(rig.view.spelling_count(), 0u);
    EXPECT_EQ(rig.view.spelling().revision, 0u);
    EXPECT_EQ(rig.view.spelling().record_counter, 0u);
    EXPECT_TRUE(rig.view.spelling().block_revisions.empty());
}

// The first block holds "teh" at 0-3 and 8-11 and "Teh" at 4-7. Forgetting "teh" removes the outer
// two and leaves the middle one, and the second block with its "Teh" is not touched.
TEST(SpellView, ForgettingAWordIsCaseSensitiveAndUsesTheRecordedText) {
    Rig rig("teh Teh teh\n\nTeh\n");
    rig.install(0, {{0, 3}, {4, 7}, {8, 11}});
    rig.install(1, {{0, 3}});
    EXPECT_FALSE(rig.view.forget_misspelled_word(""));
    EXPECT_TRUE(rig.view.forget_misspelled_word("teh"));
    EXPECT_EQ(rig.view.spelling_ranges(rig.id(0), SubTarget::body()), (Ranges{{4, 7}}));
    EXPECT_EQ(rig.view.spelling_ranges(rig.id(1), SubTarget::body()), (Ranges{{0, 3}}));
    // No "teh" is left, so the second call reports no change.
    EXPECT_FALSE(rig.view.forget_misspelled_word("teh"));
    EXPECT_TRUE(rig.view.forget_misspelled_word("Teh"));
    EXPECT_EQ(rig.view.spelling_count(), 0u);
    EXPECT_TRUE(rig.view.spelling().results.empty());
}

// The result tells whether the block had stored ranges, so a second removal gives false. The
// pinned stamp must go too, or it would outlive the block.
TEST(SpellView, RemovingABlockDropsItsResultsAndStamp) {
    Rig rig("one teh\n");
    rig.install(0, {{4, 7}});
    EXPECT_TRUE(rig.view.remove_spell_block(rig.id(0)));
    EXPECT_FALSE(rig.view.remove_spell_block(rig.id(0)));
    EXPECT_FALSE(rig.view.spelling().block_revisions.contains(rig.id(0)));
}

TEST(SpellView, OfferedFieldsAreTheVisibleLinesOfProseNearTheViewport) {
    // A tall document: fields far below the viewport plus the margin are not offered.
    std::string markdown;
    for (int i = 0; i < 200; ++i)
        markdown += "Paragraph " + std::to_string(i) + " with some words.\n\n";
    markdown += "```\ncode teh\n```\n";
    Rig rig(markdown, Rect{0, 0, 800, 400});
    std::vector<SpellField> fields;
    rig.view.spell_fields(rig.doc, fields, 200);
    ASSERT_FALSE(fields.empty());
    // The same lower edge that spell_fields computes: the scroll less the 72 of top padding, plus
    // the viewport height and one margin. At scroll 0 this is 528 in the coordinates of the height
    // index.
    const double limit = rig.view.scroll() - 72 + 400 + 200;
    for (const SpellField& f : fields) {
        const auto top = rig.view.height_index().top_of(f.block.value);
        ASSERT_TRUE(top);
        EXPECT_LT(*top, limit) << "block " << f.block.value;
        EXPECT_LT(f.start, f.end);
        // The offered stamp must be the one set_spelling will compare, or the answer for this
        // field would be refused.
        EXPECT_EQ(f.stamp, rig.view.spell_stamp(f.block));
    }
    // Below the margin: the next block after the last offered one exists and was not offered.
    const auto last_top = *rig.view.height_index().top_of(fields.back().block.value);
    EXPECT_LT(last_top, limit);
    const std::size_t last = *rig.doc.index_of(fields.back().block);
    // A block must follow the last offered one, else the list could have ended with the document
    // and not at the margin.
    ASSERT_LT(last + 1, rig.doc.blocks().size());
    EXPECT_GE(*rig.view.height_index().top_of(rig.doc.blocks()[last + 1].id.value), limit);

    // A NaN or negative margin counts as 0: fewer fields than with 200.
    std::vector<SpellField> none, nan;
    rig.view.spell_fields(rig.doc, none, -5);
    rig.view.spell_fields(rig.doc, nan, std::nanf(""));
    // Equal lists show that both values take the same path: NaN fails the test for being at least
    // 0 just as -5 does.
    EXPECT_EQ(none, nan);
    EXPECT_LT(none.size(), fields.size());
    // Off: nothing.
    rig.view.set_spellcheck(false);
    std::vector<SpellField> off;
    rig.view.spell_fields(rig.doc, off, 200);
    EXPECT_TRUE(off.empty());
}

// Of the four blocks the fence fails on its kind and the third on its empty text, which leaves the
// two paragraphs around them.
TEST(SpellView, CodeEmptyAndComposingFieldsAreNotOffered) {
    EditorEngine engine(Document::from_kinds(false, {BlockKind::Paragraph{rt("teh one")}, BlockKind::fenced("", "teh"),
                                                      BlockKind::Paragraph{rt("")}, BlockKind::Paragraph{rt("teh two")}}));
    EditorView view = view_of(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 800, 600}, 1);
    view.set_spellcheck(true);
    view.settle(engine.document());
    std::vector<SpellField> fields;
    view.spell_fields(engine.document(), fields, 200);
    for (const SpellField& f : fields) {
        const Block* b = engine.document().block(f.block);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->kind.is<BlockKind::Paragraph>());
        EXPECT_GT(f.text_len, 0u);
    }
    EXPECT_EQ(fields.size(), 2u);

    // Composing in the last paragraph takes it out.
    const BlockId last = engine.document().blocks().back().id;
    // The caret goes into the last paragraph first, because sync_preedit takes the composing place
    // from the selection passed to it.
    put_caret(engine, TextPoint{last, SubTarget::body(), 3, Affinity::Downstream});
    view.sync_preedit(engine.document(), engine.selection(), MarkedText{"ka", std::nullopt});
    view.settle(engine.document());
    // spell_fields appends to the vector, so the fields of the first call must be cleared before
    // counting again.
    fields.clear();
    view.spell_fields(engine.document(), fields, 200);
    for (const SpellField& f : fields)
        EXPECT_NE(f.block, last);
    EXPECT_EQ(fields.size(), 1u);
}

// Both ends of a range count as touching it: for 4-11 the caret hides the underline at 4, 7 and
// 11, and at 12 it is drawn again. The other word, at 35-43, stays underlined throughout.
TEST(SpellView, TheCaretOnAMisspellingHidesItsUnderlineOnly) {
    Rig rig(FIXTURE);
    ASSERT_EQ(rig.doc.blocks().size(), 5u);
    EXPECT_TRUE(rig.install(1, {{4, 11}, {35, 43}}));
    const Selection away = rig.caret(3, 0);
    EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, away).size(), 2u);
    for (std::size_t at : {4u, 7u, 11u})
        EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, rig.caret(1, at)).size(), 1u) << "caret at " << at;
    EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, rig.caret(1, 12)).size(), 2u);
    // Hiding happens only while drawing. The stored range is kept, so moving the caret away brings
    // the underline back without a new answer.
    EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, away).size(), 2u);
    // A selection whose ends both lie outside leaves it; an end inside hides it.
    const TextPoint a{rig.id(1), SubTarget::body(), 2, Affinity::Downstream};
    const TextPoint b{rig.id(1), SubTarget::body(), 20, Affinity::Downstream};
    const TextPoint inside{rig.id(1), SubTarget::body(), 6, Affinity::Downstream};
    // The selection from 2 to 20 covers the word at 4-11 completely, yet only the position of its
    // two ends matters, so both underlines stay.
    EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, Selection{a, b, std::nullopt, std::nullopt}).size(), 2u);
    EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, Selection{inside, b, std::nullopt, std::nullopt}).size(), 1u);
    // The pieces lie under the words: below the baseline, within the block's text.
    for (const Rect& r : rig.view.visible_spelling_rects(rig.doc, away)) {
        EXPECT_FLOAT_EQ(r.height, 4);
        EXPECT_GT(r.width, 10);
    }
}

TEST(SpellView, AWordBrokenOverTwoLinesGivesTwoPieces) {
    // A narrow column: the long word wraps mid-range only if it is split; use a range over two
    // words that sit on both sides of a line break.
    Rig rig("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho\n",
            Rect{0, 0, 260, 600});
    const auto* layout = rig.view.layout_of(rig.id(0));
    ASSERT_TRUE(layout);
    const auto lines = layout->fields[0].layout.lines();
    // With a single line there would be no break to cross and the count of two would mean nothing.
    ASSERT_GE(lines.size(), 2u);
    const std::size_t cut = lines[0].end;
    // The range is built around the end of the first line, so it has bytes on both sides wherever
    // the fonts put the break. A line ending at byte 40 would give 36 to 43.
    EXPECT_TRUE(rig.install(0, {{cut - 4, cut + 3}}));
    EXPECT_EQ(rig.view.visible_spelling_rects(rig.doc, rig.caret(0, 0)).size(), 2u);
}

TEST(SpellView, NoResultsLeaveTheCacheUntouched) {
    Rig rig("one two\n");
    EXPECT_TRUE(rig.view.visible_spelling_rects(rig.doc, rig.caret(0, 0)).empty());
    // A tick still at 0 shows that drawing with an empty store returns without using the cache.
    EXPECT_EQ(rig.view.spelling().waves.tick, 0u);
}

TEST(SpellView, EditsCarryUnderlinesAndTheCacheFollowsTheSerial) {
    EditorEngine engine(parse_markdown("The reciept is here.\n\nOther text.\n"));
    EditorView view = view_of(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 800, 600}, 1);
    view.set_spellcheck(true);
    view.settle(engine.document());
    const BlockId first = engine.document().blocks()[0].id;
    ASSERT_TRUE(view.set_spelling(engine.document(), first, SubTarget::body(), view.spell_stamp(first), {{4, 11}}));
    // The caret sits in the second block, so it never hides the underline under test. Edits in the
    // first block leave this block's id and offset 0 valid, so one selection serves all the calls.
    const Selection far = Selection::caret(TextPoint{engine.document().blocks()[1].id, SubTarget::body(), 0,
                                                     Affinity::Downstream});
    const auto before = view.visible_spelling_rects(engine.document(), far);
    ASSERT_EQ(before.size(), 1u);
    // Typing before the word shifts it: the underline moves right with it.
    put_caret(engine, TextPoint{first, SubTarget::body(), 0, Affinity::Downstream});
    view.sync_dirty(engine.document(), type(engine, "XX"));
    view.settle(engine.document());
    const auto after = view.visible_spelling_rects(engine.document(), far);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_GT(after[0].x, before[0].x);
    // Two bytes typed at offset 0 move 4-11 to 6-13; no new answer from a checker is needed.
    EXPECT_EQ(view.spelling_ranges(first, SubTarget::body()), (Ranges{{6, 13}}));
    // At most two projections per block, whatever the number of layouts.
    for (int i = 0; i < 3; ++i) {
        view.sync_dirty(engine.document(), type(engine, "y"));
        view.settle(engine.document());
        // Drawing after each edit gives the cache a new layout to work from every time; without
        // this call the limit below would not be put to the test.
        view.visible_spelling_rects(engine.document(), far);
    }
    EXPECT_LE(view.spelling().waves.projections.at(first).size(), 2u);
}

}  // namespace
}  // namespace morv
