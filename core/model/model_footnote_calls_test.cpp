// The footnote index's per-block records as the document keeps them up to date.
#include "core/model/footnote_index.hpp"

#include <gtest/gtest.h>

#include "core/model/testing/document_internals.hpp"

#include "core/model/label.hpp"
#include "core/model/document.hpp"
#include "core/model/testing/print.hpp"

namespace morv {
namespace {

using K = BlockKind;
using S = SubTarget;

InlineRun text(std::string s) { return InlineRun{std::move(s), {}, {}, {}}; }
// Takes a label as typed, so a test can pass " B " and still expect the key "b". The key is worked
// out first because the label is then moved into the atom and can't be read afterwards.
InlineRun call(std::string label) {
    std::string key = normalize_label(label);
    return InlineRun::of_atom(FootnoteRef{std::move(label), std::move(key)});
}
BlockKind para(std::vector<InlineRun> runs) { return K::Paragraph{RichText::from_runs(std::move(runs))}; }

// Makes a block the way insert_blocks is given one here: kind already sanitised, and an id drawn
// from the same document so that it can't clash with the ids from_kinds handed out.
Block new_block(Document& doc, BlockKind kind) {
    return Block{K::sanitized(std::move(kind)), std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()};
}

// The four top-level blocks get ids 1 to 4 in order. The third has no footnotes, so it has no
// record, and the index holds three.
TEST(FootnoteIndex, RecordsDefinitionsAndCallsInOrder) {
    // Notes in a container are numbered depth first: "A" is 0, "A1" inside it is 1, and "B" is 2.
    BlockKind container = K::FootnoteContainer{
        "", {FootnoteDef::make("A", {para({text("x"), call("b")}), K::FootnoteDefinition{FootnoteDef::make("A1", {})}}),
             FootnoteDef::make("B", {K::BulletList{{ListItem{0, RichText::from_runs({call("a")})}}}})}};
    Document doc = Document::from_kinds(false, {para({text("ab"), call("A"), text("c"), call(" B ")}), container,
                                                para({text("none")}), K::FootnoteDefinition{FootnoteDef::make("c", {})}});
    EXPECT_EQ(doc.notes().size(), 3u);
    EXPECT_EQ(doc.notes().record(BlockId{3}), nullptr);

    const BlockNotes* body = doc.notes().record(BlockId{1});
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->position, 0u);
    EXPECT_TRUE(body->definitions.empty());
    ASSERT_EQ(body->calls.size(), 2u);
    // Offsets count bytes. The first call follows "ab" at 2; its placeholder character takes three
    // bytes and "c" one more, so the second call is at 2 + 3 + 1 = 6.
    EXPECT_EQ(body->calls[0], (FootnoteCall{S::body(), 2, "a", 1}));
    EXPECT_EQ(body->calls[1], (FootnoteCall{S::body(), 6, "b", 2}));

    const BlockNotes* notes = doc.notes().record(BlockId{2});
    ASSERT_NE(notes, nullptr);
    using T = FootnoteTarget;
    EXPECT_EQ(notes->definitions, (std::vector<std::pair<FootnoteTarget, std::string>>{
                                      {T::Note{BlockId{2}, 0}, "a"}, {T::Note{BlockId{2}, 1}, "a1"}, {T::Note{BlockId{2}, 2}, "b"}}));
    ASSERT_EQ(notes->calls.size(), 2u);
    // The first argument is the depth-first note number, so the call in "B" is found under 2
    // although "B" is only the second note of the container's own list.
    EXPECT_EQ(notes->calls[0].sub, S::nested_footnote(0, 0));
    EXPECT_EQ(notes->calls[0].offset, 1u);
    EXPECT_EQ(notes->calls[1].sub, S::nested_footnote(2, 0));

    const BlockNotes* own = doc.notes().record(BlockId{4});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->definitions, (std::vector<std::pair<FootnoteTarget, std::string>>{{T::Definition{BlockId{4}}, "c"}}));
    // A position is the block's place among all blocks, with those that have no record counted
    // too.
    EXPECT_EQ(own->position, 3u);

    EXPECT_EQ(doc.notes().keys_in_use(), (std::set<std::string>{"a", "a1", "b", "c"}));
    std::vector<std::pair<BlockId, const BlockNotes*>> ordered = doc.notes().ordered();
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].first, BlockId{1});
    EXPECT_EQ(ordered[1].first, BlockId{2});
    EXPECT_EQ(ordered[2].first, BlockId{4});
}

TEST(FootnoteIndex, PositionsFollowInsertionAndRemoval) {
    Document doc = Document::from_kinds(false, {para({text("a")}), para({call("1")})});
    EXPECT_EQ(doc.notes().record(BlockId{2})->position, 1u);
    // The braces evaluate left to right, so the "x" paragraph gets id 3 and the one with the call
    // gets id 4. Two blocks in front move block 2 from position 1 to 3.
    doc.insert_blocks(0, {new_block(doc, para({text("x")})), new_block(doc, para({call("2")}))});
    EXPECT_EQ(doc.notes().record(BlockId{2})->position, 3u);
    EXPECT_EQ(doc.notes().record(BlockId{4})->position, 1u);
    std::uint64_t generation = doc.notes().generation();
    doc.remove_blocks(0, 1);  // no footnotes in it: nothing derived changes
    // The generation stands still while block 2 moves from position 3 to 2, so an equal generation
    // doesn't mean equal positions.
    EXPECT_EQ(doc.notes().generation(), generation);
    EXPECT_EQ(doc.notes().record(BlockId{2})->position, 2u);
    // This takes out block 4 along with its call, so its record goes and the generation must rise.
    doc.remove_blocks(0, 1);
    EXPECT_EQ(doc.notes().record(BlockId{4}), nullptr);
    EXPECT_GT(doc.notes().generation(), generation);
    EXPECT_EQ(doc.notes().record(BlockId{2})->position, 1u);
}

TEST(FootnoteIndex, RescanKeepsIdsOfCallsThatStayInPlace) {
    Document doc = Document::from_kinds(false, {para({text("ab"), call("x"), text("c"), call("y")})});
    BlockId id{1};
    std::vector<FootnoteCall> before = doc.notes().record(id)->calls;
    // Edits through this reference bypass the index, so each one needs refresh_block_notes before
    // the record is read again.
    RichText& rt = *DocumentInternals::block(doc, id).kind.rich_mut(S::body());

    // Typing after the calls leaves them in place.
    rt.replace_range(rt.size(), rt.size(), RichText::plain("!"));
    DocumentInternals::refresh_block_notes(doc, id);
    EXPECT_EQ(doc.notes().record(id)->calls, before);

    // Typing before them moves them: a rescan sees new offsets, and gives new ids.
    rt.replace_range(0, 0, RichText::plain("Z"));
    DocumentInternals::refresh_block_notes(doc, id);
    // This refers to the record inside the index, which the next refresh rewrites; the values to
    // compare with later are copied first.
    const auto& moved = doc.notes().record(id)->calls;
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].offset, 3u);
    EXPECT_NE(moved[0].id, before[0].id);
    // The first scan used ids 1 and 2 and the rescan two more, so the next is at least 5: old ids
    // aren't handed out again.
    EXPECT_GE(doc.notes().next_call_id(), 5u);

    // A changed key at the same place is a new call.
    std::vector<FootnoteCall> now = moved;
    // Bytes 3 to 6 are exactly the first call's placeholder. The new call is as long, so the
    // second stays at offset 7 and keeps its id.
    rt.replace_range(3, 6, RichText::from_runs({call("z")}));
    DocumentInternals::refresh_block_notes(doc, id);
    EXPECT_EQ(doc.notes().record(id)->calls[0].key, "z");
    EXPECT_NE(doc.notes().record(id)->calls[0].id, now[0].id);
    EXPECT_EQ(doc.notes().record(id)->calls[1].id, now[1].id);

    // Removing every call forgets the record.
    rt = RichText::plain("plain");
    DocumentInternals::refresh_block_notes(doc, id);
    EXPECT_EQ(doc.notes().record(id), nullptr);
    EXPECT_TRUE(doc.notes().empty());
}

TEST(FootnoteIndex, PlainDocumentsAreNeverScanned) {
    Document doc = Document::from_kinds(true, {para({text("a"), call("1")}), K::FootnoteDefinition{FootnoteDef::make("1", {})}});
    EXPECT_TRUE(doc.notes().empty());
    DocumentInternals::refresh_block_notes(doc, doc.blocks()[0].id);
    EXPECT_TRUE(doc.notes().empty());
}

TEST(FootnoteIndex, TargetsOrderAndHash) {
    FootnoteTarget d = FootnoteTarget::Definition{BlockId{2}};
    FootnoteTarget n = FootnoteTarget::Note{BlockId{1}, 0};
    // The kind of target is compared before the block: the definition in block 2 sorts ahead of
    // the note in block 1.
    EXPECT_LT(d, n);
    EXPECT_EQ(d.block(), BlockId{2});
    EXPECT_FALSE(d.nested());
    EXPECT_EQ(n.nested(), 0u);
    FootnoteTargetHasher h;
    // Both targets name block 1, so the hash has to take in more than the block id.
    EXPECT_NE(h(FootnoteTarget::Note{BlockId{1}, 0}), h(FootnoteTarget::Definition{BlockId{1}}));
}

}  // namespace
}  // namespace morv
