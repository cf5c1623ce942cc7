// Keeping the view in step with edits: change sets, footnote projection, the composition,
// spelling results and table widths.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/testing/engine_testing.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// The screen y of a block's top.
double screen_top(const EditorView& view, BlockId id) {
    // A block's top in the index plus 72, less the scroll, is its y on screen. Looking up scroll -
    // 72 in the index is the inverse and finds the block lying across screen y 0. The id must be
    // in the index, as the result of top_of is dereferenced unchecked.
    return 72 + *view.height_index().top_of(id.value) - view.scroll();
}

TEST(ViewSync, AnEmptyChangeSetChangesNothing) {
    const Document doc = paragraphs(3, "x");
    EditorView view = view_of(doc);
    view.settle(doc);
    // Read after settle, so that layout work done while settling doesn't count as a change made by
    // the empty sync.
    const auto revision = view.layout_revision();
    view.sync_dirty(doc, DispatchOutcome{});
    EXPECT_TRUE(view.settled());
    EXPECT_EQ(view.layout_revision(), revision);
    EXPECT_TRUE(view.stale_layouts().empty());
}

TEST(ViewSync, TypingMovesOneLayoutAsideAndKeepsHeightAndScroll) {
    EditorEngine engine(paragraphs(200, "A line of words that wraps in no column at all."));
    EditorView view = view_of(engine.document());
    view.scroll_to(2000);
    view.settle(engine.document());
    const Block& target = engine.document().blocks()[60];
    const double height = view.height_index().total_height();
    const double scroll = view.scroll();
    put_caret(engine, TextPoint{target.id, SubTarget::body(), 3, Affinity::Downstream});
    const DispatchOutcome out = type(engine, "q");
    // The checks below speak of one block, so the test stops here if the edit touched more than
    // the paragraph typed into.
    ASSERT_EQ(out.touched, std::vector<BlockId>{target.id});
    // The sync comes after the edit and gets the document as it now stands, together with the
    // change set that led to it.
    view.sync_dirty(engine.document(), out);
    EXPECT_FALSE(view.settled());
    EXPECT_TRUE(view.stale_layouts().contains(target.id));
    EXPECT_FALSE(view.layouts().contains(target.id));
    // Exact equality is meant: the edited block has not been shaped again yet, so the index must
    // still hold its old height, and a total that moved here would shift the blocks below before
    // the new layout is known.
    EXPECT_EQ(view.height_index().total_height(), height);
    EXPECT_EQ(view.scroll(), scroll);
}

TEST(ViewSync, InsertedBlocksLandConsecutivelyInAnyListedOrder) {
    // Three ids have 3! = 6 orders. Applying next_permutation 0 to 5 times to the same starting
    // list gives each order once, since it wraps round to the first order after the last one.
    for (int order = 0; order < 6; ++order) {
        Document doc = paragraphs(4, "p");
        EditorView view = view_of(doc);
        std::vector<Block> blocks;
        for (int i = 0; i < 3; ++i)
            blocks.push_back(Block{BlockKind::Paragraph{RichText::plain("new")}, std::nullopt, {}, doc.allocate_id()});
        // The ids are copied out before the blocks are moved into the document, because the vector
        // can't be relied on for its contents afterwards.
        std::vector<BlockId> ids{blocks[0].id, blocks[1].id, blocks[2].id};
        doc.insert_blocks(2, std::move(blocks));
        DispatchOutcome change;
        change.inserted = ids;
        for (int i = 0; i < order; ++i)
            std::next_permutation(change.inserted.begin(), change.inserted.end(),
                                  [](BlockId a, BlockId b) { return a.value < b.value; });
        view.sync_dirty(doc, change);
        // A view built afresh from the edited document serves as the reference: syncing step by
        // step must end with the same ids in the same order, whatever order the change set lists
        // them in.
        EXPECT_EQ(index_ids(view.height_index()), index_ids(view_of(doc).height_index())) << order;
    }
}

TEST(ViewSync, ChangeSetsThatNameIdsTwiceOrUnknownIdsAreSafe) {
    Document doc = paragraphs(3, "p");
    EditorView view = view_of(doc);
    std::vector<Block> blocks{Block{BlockKind::Paragraph{}, std::nullopt, {}, doc.allocate_id()}};
    const BlockId fresh = blocks[0].id;
    doc.insert_blocks(1, std::move(blocks));
    DispatchOutcome change;
    change.inserted = {fresh, fresh, BlockId{999}};
    change.touched = {BlockId{777}, fresh};
    // The new block is named as inserted twice, touched and removed, all in one change set, yet
    // the document holds it once. The comparison below therefore expects it once in the index: the
    // document decides what exists, not the lists.
    change.removed = {BlockId{555}, fresh};
    view.sync_dirty(doc, change);
    EXPECT_EQ(index_ids(view.height_index()), index_ids(view_of(doc).height_index()));
    view.settle(doc);
    EXPECT_TRUE(view.settled());
}

TEST(ViewSync, TheFirstFootnoteDefinitionLeavesTheFlowWhileTheTopBlockStays) {
    EditorEngine engine(paragraphs(120, "Words words words."));
    EditorView view = view_of(engine.document());
    view.scroll_to(1500);
    view.settle(engine.document());
    // The entry is held by value, so its id can still be used after the sync has rearranged the
    // index.
    const HeightIndex::Entry top = view.height_index().block_at(view.scroll() - 72);
    const double before = screen_top(view, BlockId{top.id});
    put_caret(engine, TextPoint{engine.document().blocks()[5].id, SubTarget::body(), 2, Affinity::Downstream});
    const DispatchOutcome out = engine.dispatch(EditCommand::InsertFootnote{});
    ASSERT_FALSE(out.inserted.empty());
    const Document& doc = engine.document();
    view.sync_dirty(doc, out);
    ASSERT_EQ(view.notes().entries.size(), 1u);
    const BlockId def = view.notes().entries[0].id;
    EXPECT_TRUE(doc.block(def)->kind.is<BlockKind::FootnoteDefinition>());
    EXPECT_EQ(*view.height_index().index_of(def.value), view.height_index().len() - 1) << "shown at the end";
    // The definition is moved to the end, neither dropped nor shown twice, so the index stays as
    // long as the document's block list.
    EXPECT_EQ(view.height_index().len(), doc.blocks().size());
    EXPECT_EQ(index_ids(view.height_index()), index_ids(view_of(doc).height_index()));
    EXPECT_DOUBLE_EQ(screen_top(view, BlockId{top.id}), before);
    // Its estimate carries the separator above the first note.
    const double note_height = view.height_index().total_height() - view.height_index().top_at(view.height_index().len() - 1);
    // The last entry's height is the total less its own top, and the last entry is the definition,
    // as checked above.
    EXPECT_GE(note_height, 34);

    view.settle(doc);
    EXPECT_TRUE(view.settled());
    // Settling may replace estimated heights with measured ones and adjust the scroll to match.
    // The position is then the result of further sums, hence a fixed tolerance in place of the
    // tighter comparison used before.
    EXPECT_NEAR(screen_top(view, BlockId{top.id}), before, 1e-9);
}

TEST(ViewSync, ADefinitionTurnedIntoAParagraphReentersTheFlow) {
    Document doc = parse_markdown("Call[^n].\n\nMiddle.\n\n[^n]: The note.\n\nEnd.\n");
    EditorView view = view_of(doc);
    ASSERT_EQ(view.notes().entries.size(), 1u);
    const BlockId def = view.notes().entries[0].id;
    ASSERT_TRUE(doc.block(def)->kind.is<BlockKind::FootnoteDefinition>());
    view.settle(doc);
    // The kind is replaced but the block keeps its id, and the change set calls it touched, not
    // inserted or removed. The sync has to notice from the new kind that the block changes its
    // place: from last in the view back to index 2, between "Middle." and "End."
    doc.edit_block(def, [](Block& b) { b.kind = BlockKind::Paragraph{RichText::plain("Now a paragraph.")}; });
    view.sync_dirty(doc, touched({def}));
    EXPECT_TRUE(view.notes().entries.empty());
    EXPECT_EQ(index_ids(view.height_index()), index_ids(view_of(doc).height_index()));
    EXPECT_EQ(*view.height_index().index_of(def.value), *doc.index_of(def));
    view.settle(doc);
    // And back again.
    doc.edit_block(def, [](Block& b) {
        // The label is "n" again, the one the first paragraph calls, so the block counts as that
        // call's definition once more and must leave its place in the flow.
        b.kind = BlockKind::FootnoteDefinition{FootnoteDef::make("n", {BlockKind::Paragraph{RichText::plain("Again.")}})};
    });
    view.sync_dirty(doc, touched({def}));
    EXPECT_EQ(index_ids(view.height_index()), index_ids(view_of(doc).height_index()));
    view.settle(doc);
    EXPECT_TRUE(view.settled());
}

TEST(ViewSync, EditingAContainerNoteMovesBothLayoutsAside) {
    std::vector<BlockKind> kinds;
    kinds.push_back(BlockKind::Paragraph{RichText::from_runs({InlineRun{"See", {}, {}, {}},
                                                              InlineRun::of_atom(FootnoteRef{"a", "a"})})});
    BlockKind::FootnoteContainer c;
    c.source = "[^a]: First.\n";
    c.notes.push_back(FootnoteDef::make("a", {BlockKind::Paragraph{RichText::plain("First.")}}));
    kinds.push_back(std::move(c));
    Document doc = Document::from_kinds(false, std::move(kinds));
    EditorView view = view_of(doc);
    ASSERT_EQ(view.notes().entries.size(), 1u);
    view.settle(doc);
    const BlockId container = doc.blocks()[1].id;
    // One note has two ids here: the container block in the document and the entry in the view's
    // note list. Each has a layout of its own, and both show the note's text.
    const BlockId note = view.notes().entries[0].id;
    ASSERT_TRUE(view.layouts().contains(container));
    ASSERT_TRUE(view.layouts().contains(note));
    const auto stamp = doc.notes().generation();
    const FootnoteDef* def = doc.footnote_definition(view.notes().entries[0].target);
    const RichText& text = def->children[0].as<BlockKind::Paragraph>()->text;
    const SubTarget sub{SubTarget::NestedFootnote{0, 0}};
    // The offset is the note's present length, 6 for "First.", so the new text goes on its end.
    doc.replace_field_text(container, sub, text.size(), RichText{}, RichText::plain(" More."));
    ASSERT_EQ(doc.notes().generation(), stamp) << "typing keeps the numbering";
    // The change set names the container alone, and the numbering's generation has not moved. The
    // note's layout must still be found stale through the container it belongs to, or the old text
    // would stay on show.
    view.sync_dirty(doc, touched({container}));
    EXPECT_TRUE(view.stale_layouts().contains(container));
    EXPECT_TRUE(view.stale_layouts().contains(note));
    view.settle(doc);
    EXPECT_TRUE(view.layouts().contains(note));
}

TEST(ViewSync, DeletingTheComposingBlockDropsThePreedit) {
    EditorEngine engine(paragraphs(3, "abc"));
    EditorView view = view_of(engine.document());
    const BlockId middle = engine.document().blocks()[1].id;
    put_caret(engine, TextPoint{middle, SubTarget::body(), 1, Affinity::Downstream});
    view.sync_preedit(engine.document(), engine.selection(), MarkedText{"かな", std::nullopt});
    ASSERT_TRUE(view.preedit());
    EXPECT_EQ(view.preedit()->offset, 1u);
    // The block is removed from a separate document object with a change set written by hand, so
    // the engine's own handling of a deletion plays no part in the result.
    Document doc = engine.document();
    doc.remove_blocks(1, 2);
    DispatchOutcome change;
    change.removed = {middle};
    view.sync_dirty(doc, change);
    EXPECT_FALSE(view.preedit());
}

TEST(ViewSync, MisspelledRangesFollowTheEdit) {
    struct Case {
        std::string before, after;
        // Ranges are half-open offsets into the text after the edit: two letters put in front move
        // [4, 7) to [6, 9). An empty list means that no result may remain for the block.
        std::vector<std::pair<std::size_t, std::size_t>> kept;
    };
    // "teh" is misspelled at [4, 7) of "the teh end".
    const std::vector<Case> cases{
        {"the teh end", "the tehx end", {}},              // a letter right after the word
        {"the teh end", "the teh  end", {{4, 7}}},        // after the space that follows it
        {"the teh end", "the teh", {}},                   // the text after it deleted up to the word
        {"the teh end", "XXthe teh end", {{6, 9}}},       // an edit before it shifts it
        {"the teh end", "the eh end", {}},                // inside it
        {"the teh end", "the  teh end", {{5, 8}}},        // a space typed before it
        {"the teh end", "the teh end", {{4, 7}}},         // same text: unchanged
    };
    for (const Case& c : cases) {
        Document doc = paragraphs(1, c.before);
        EditorView view = view_of(doc);
        view.set_spelling_enabled(true);
        const BlockId id = doc.blocks()[0].id;
        // The result carries the text it was made for. The change set gives just the block's id,
        // so this stored text is what the new content can be compared with to place the edit.
        view.record_spelling(id, BlockSpell{{FieldSpell{SubTarget::body(), c.before, {{4, 7}}, 0}}});
        doc.edit_block(id, [&](Block& b) { b.kind = BlockKind::Paragraph{RichText::plain(c.after)}; });
        view.sync_dirty(doc, touched({id}));
        const auto it = view.spelling().results.find(id);
        if (c.kept.empty()) {
            // The block's entry itself must be gone from the map, not left behind with an empty
            // list of ranges.
            EXPECT_EQ(it, view.spelling().results.end()) << c.after;
        } else {
            ASSERT_NE(it, view.spelling().results.end()) << c.after;
            EXPECT_EQ(it->second.fields[0].ranges, c.kept) << c.after;
            // The stored text has to move on with the ranges; otherwise the offsets would belong
            // to one text and the next edit would be compared with another.
            EXPECT_EQ(it->second.fields[0].text, c.after);
        }
    }
}

TEST(ViewSync, ATableWhoseColumnCountChangedLosesItsWidths) {
    Document doc = parse_markdown("| a | b |\n|---|---|\n| 1 | 2 |\n\ntext\n");
    EditorView view = view_of(doc);
    const BlockId table = doc.blocks()[0].id;
    view.set_table_widths(doc, table, std::vector<float>{0.3f, 0.7f});
    // A touched table is no reason in itself to drop its widths. Two widths still fit two columns,
    // so widths set by hand outlast ordinary edits to the cells.
    view.sync_dirty(doc, touched({table}));
    EXPECT_TRUE(view.tables().table_widths.contains(table)) << "same columns: kept";
    doc.edit_block(table, [](Block& b) {
        auto& t = b.kind.as<BlockKind::Table>()->data;
        t.alignments.push_back(ColumnAlign::None);
        t.header.push_back(RichText::plain("c"));
    });
    view.sync_dirty(doc, touched({table}));
    EXPECT_FALSE(view.tables().table_widths.contains(table));
    // Three widths fit the three columns the table now has, so it falls to the removal below, not
    // to a mismatch in the count, to clear them.
    view.set_table_widths(doc, table, std::vector<float>{0.2f, 0.3f, 0.5f});
    DispatchOutcome removed;
    doc.remove_blocks(0, 1);
    removed.removed = {table};
    view.sync_dirty(doc, removed);
    EXPECT_FALSE(view.tables().table_widths.contains(table));
}

}  // namespace
}  // namespace morv
