// Footnote winners, numbers and display order; keeping calls in step with text edits; labels
// for new footnotes; and a randomised comparison of the incremental records with a rescan.
#include "core/model/footnote_index.hpp"

#include <gtest/gtest.h>

#include "core/model/testing/builders.hpp"

#include "core/model/testing/document_internals.hpp"

#include <algorithm>
#include <map>

#include "core/model/label.hpp"
#include "core/model/document.hpp"
#include "core/model/testing/print.hpp"
#include "core/model/testing/random_kinds.hpp"

namespace morv {

// GoogleTest finds this overload through argument-dependent lookup, so it has to stand in the
// namespace of FootnoteTarget itself; inside the unnamed namespace below it would be missed. A
// nested definition prints as "Note(5, 1)", a block's own as "Definition(3)".
inline void PrintTo(const FootnoteTarget& t, std::ostream* os) {
    *os << (t.nested() ? "Note(" : "Definition(") << t.block().value;
    // nested() is an empty optional for a block's own definition, so it may be dereferenced only
    // behind this check.
    if (t.nested())
        *os << ", " << *t.nested();
    *os << ")";
}

namespace {

using namespace morv::testing;

using K = BlockKind;
using S = SubTarget;
using T = FootnoteTarget;

// Affinity stays at TextPoint's default; tests that need another one set it on the result.
TextPoint at(std::uint64_t block, S sub, std::size_t offset) { return TextPoint{BlockId{block}, sub, offset}; }

// Replaces [start, end) of a field the way edit application does: the runs change, then the
// index hears of it.
void edit(Document& doc, BlockId id, const S& sub, std::size_t start, std::size_t end, const RichText& inserted) {
    // The field must be a rich one, since the pointer is dereferenced unchecked. The random test
    // picks only fields for which rich() returns something.
    RichText& rt = *DocumentInternals::block(doc, id).kind.rich_mut(sub);
    // The old runs have to be copied before the replacement. The index needs their length to know
    // how far later calls shift, and their atoms to see whether a reference went away.
    RichText removed = rt.slice(start, end);
    rt.replace_range(start, end, inserted);
    // The text is already changed at this point, so the index sees the new field content while
    // `removed` and `start` still describe the old range.
    DocumentInternals::notes(doc).update_for_text_edit(id, sub, start, removed.runs, inserted.runs, doc.index());
}

// Body calls b, a, an undefined key, b again and f; definitions nested two ways, a key called
// only from inside a note, a duplicate of a and of b, and a note nobody calls.
Document numbering_document() {
    // Every call atom takes three bytes whatever its key, so the calls of block 1 stand at 0 (b),
    // 6 (A, after " x "), 9 (zz), 12 (b) and 15 (f). Block ids count from 1 in list order, while
    // record positions count from 0.
    return Document::from_kinds(
        false, {
                   para({call("b"), text(" x "), call("A"), call("zz"), call("b"), call("f")}),  // 1
                   def("a", {para({text("see "), call("c")})}),                                   // 2
                   def("b", {para({text("plain")})}),                                              // 3
                   def("c", {para({call("d")}), def("f", {para({call("g")})})}),                  // 4
                   K::FootnoteContainer{"", {FootnoteDef::make("d", {}), FootnoteDef::make("e", {}),
                                             FootnoteDef::make("a", {})}},                        // 5
                   def("B", {}),                                                                   // 6
                   def("g", {}),                                                                   // 7
               });
}

TEST(FootnoteTables, WinnersNumbersAndDisplayOrder) {
    Document doc = numbering_document();
    const FootnoteIndex& ix = doc.notes();
    // Building the document records its footnotes but derives nothing. This check has to come
    // before the first query, because any query of the tables builds them.
    EXPECT_FALSE(ix.tables_built());

    // The first six are the winners by number: b, a, f, c, g, d. The last three have no number and
    // follow in document order: e is never called, and the second a and the B of block 6 lose to
    // earlier definitions.
    std::vector<FootnoteTarget> order = {T::Definition{BlockId{3}}, T::Definition{BlockId{2}}, T::Note{BlockId{4}, 0},
                                         T::Definition{BlockId{4}}, T::Definition{BlockId{7}}, T::Note{BlockId{5}, 0},
                                         T::Note{BlockId{5}, 1},    T::Note{BlockId{5}, 2},    T::Definition{BlockId{6}}};
    EXPECT_EQ(ix.display_order(), order);
    EXPECT_TRUE(ix.tables_built());

    // Body keys first in the order of their first call, then breadth first through the notes.
    std::map<std::string, std::size_t> numbers = {{"b", 1}, {"a", 2}, {"f", 3}, {"c", 4}, {"g", 5}, {"d", 6}};
    // Tracing the queue: the body gives b, a and f the numbers 1 to 3, with zz skipped for want of
    // a definition. Note b calls nothing, note a calls c (4), note f calls g (5), and note c then
    // calls d (6).
    for (const auto& [key, n] : numbers)
        EXPECT_EQ(ix.number(key), n) << key;
    EXPECT_EQ(ix.number("e"), std::nullopt);  // never called

    // The earlier of two definitions wins; the later is listed after the numbered notes.
    EXPECT_EQ(ix.winner("a"), FootnoteTarget(T::Definition{BlockId{2}}));
    EXPECT_EQ(ix.winner("b"), FootnoteTarget(T::Definition{BlockId{3}}));
    // Winning a key does not depend on being called: e has a winner although it has no number.
    EXPECT_EQ(ix.winner("e"), FootnoteTarget(T::Note{BlockId{5}, 1}));

    // Called, never defined.
    EXPECT_EQ(ix.number("zz"), std::nullopt);
    EXPECT_EQ(ix.winner("zz"), std::nullopt);
    // Call points are kept for undefined keys too, so a dangling reference can still be located.
    EXPECT_EQ(ix.calls("zz"), (std::vector<TextPoint>{at(1, S::body(), 9)}));

    EXPECT_EQ(ix.calls("b"), (std::vector<TextPoint>{at(1, S::body(), 0), at(1, S::body(), 12)}));
    // This call sits in the nested note f of block 4, so its point names the nested field and its
    // offset counts from the start of that field, not of the block.
    EXPECT_EQ(ix.calls("g"), (std::vector<TextPoint>{at(4, S::nested_footnote(0, 0), 0)}));
    EXPECT_TRUE(ix.calls("nothing").empty());
    EXPECT_EQ(ix.defined_keys(), (std::set<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    // The difference from the defined keys is zz, which exists only as a call.
    EXPECT_EQ(ix.keys_in_use(), (std::set<std::string>{"a", "b", "c", "d", "e", "f", "g", "zz"}));
}

TEST(FootnoteTables, CallIdsAndPoints) {
    Document doc = numbering_document();
    const FootnoteIndex& ix = doc.notes();
    TextPoint p = at(1, S::body(), 6);  // the call of A
    std::optional<std::uint64_t> id = ix.call_id(p);
    ASSERT_TRUE(id);
    EXPECT_EQ(ix.call_point(*id), p);

    TextPoint upstream = p;
    upstream.affinity = Affinity::Upstream;
    EXPECT_EQ(ix.call_id(upstream), id);

    // Only the first byte of an atom identifies its call; 7 lies within the three bytes that start
    // at 6.
    EXPECT_EQ(ix.call_id(at(1, S::body(), 7)), std::nullopt);     // inside the atom
    EXPECT_EQ(ix.call_id(at(1, S::body(), 999)), std::nullopt);   // past the end
    // Block and offset match the call of A here, but the field does not, so all three must agree.
    EXPECT_EQ(ix.call_id(at(1, S::list_item(0), 6)), std::nullopt);
    EXPECT_EQ(ix.call_id(at(42, S::body(), 0)), std::nullopt);    // no such block
    EXPECT_EQ(ix.call_point(987654), std::nullopt);
    EXPECT_EQ(ix.call_id(at(4, S::nested_footnote(0, 0), 0)).has_value(), true);
}

Document typing_document() {
    // The calls stand at 2 (x) and 7 (y), and the field ends at 10. The definitions come in the
    // opposite order, y before x, so a numbering taken from definitions instead of calls would
    // show up as swapped numbers.
    return Document::from_kinds(false, {para({text("ab"), call("x"), text("cd"), call("y")}), def("y", {}), def("x", {})});
}

TEST(FootnoteEdits, TypingMovesCallsWithoutRenumbering) {
    Document doc = typing_document();
    BlockId id{1};
    // This query and the next fill both derived caches before any edit. Without them the later
    // checks could not tell kept tables from rebuilt ones, nor a stale call list from a fresh one.
    EXPECT_EQ(doc.notes().number("x"), 1u);
    EXPECT_EQ(doc.notes().calls("y"), (std::vector<TextPoint>{at(1, S::body(), 7)}));
    // A copy, because the edits below change the record in place.
    std::vector<FootnoteCall> before = doc.notes().record(id)->calls;
    std::uint64_t generation = doc.notes().generation();

    edit(doc, id, S::body(), 0, 0, RichText::plain("ZZ"));  // before both calls
    // After the first edit x covers [4, 7), so this inserts exactly at its end: x must stay while
    // y moves on from 9 to 10.
    edit(doc, id, S::body(), 7, 7, RichText::plain("q"));   // between them
    // Offset 13 is the end of y and of the field, so neither call moves.
    edit(doc, id, S::body(), 13, 13, RichText::plain("!")); // after both
    edit(doc, id, S::body(), 1, 2, RichText::plain("Y"));   // same length

    const std::vector<FootnoteCall>& now = doc.notes().record(id)->calls;
    ASSERT_EQ(now.size(), 2u);
    // x moved from 2 to 4 by "ZZ"; y moved from 7 to 10 by "ZZ" and "q". The replacement of equal
    // length shifts nothing.
    EXPECT_EQ(now[0].offset, 4u);
    EXPECT_EQ(now[1].offset, 10u);
    EXPECT_EQ(now[0].id, before[0].id);
    EXPECT_EQ(now[1].id, before[1].id);
    // Checked before number() is called again, since that query would rebuild dropped tables and
    // hide the loss. The unchanged generation confirms that no drop took place.
    EXPECT_TRUE(doc.notes().tables_built());
    EXPECT_EQ(doc.notes().generation(), generation);
    EXPECT_EQ(doc.notes().number("x"), 1u);
    EXPECT_EQ(doc.notes().number("y"), 2u);
    // The list cached above held offset 7. Reading 10 here shows that moving calls drops the call
    // points even though the tables are kept.
    EXPECT_EQ(doc.notes().calls("y"), (std::vector<TextPoint>{at(1, S::body(), 10)}));
    EXPECT_EQ(doc.notes().call_id(at(1, S::body(), 4)), before[0].id);

    // Replacing a range that holds a call by the same call at the same place keeps it too.
    RichText same = doc.block(id)->kind.rich(S::body())->slice(3, 8);
    // The range holds "b", the x call and "q". Removed and inserted runs carry the same reference
    // at the same distance from the start, so this counts as an edit that keeps its calls.
    edit(doc, id, S::body(), 3, 8, same);
    EXPECT_EQ(doc.notes().record(id)->calls[0].id, before[0].id);
    EXPECT_EQ(doc.notes().generation(), generation);

    // Backspacing over text before a call.
    edit(doc, id, S::body(), 0, 2, RichText{});
    EXPECT_EQ(doc.notes().record(id)->calls[0].offset, 2u);
    EXPECT_EQ(doc.notes().generation(), generation);
}

TEST(FootnoteEdits, DeletingAndPastingCallsRenumbers) {
    Document doc = typing_document();
    BlockId id{1};
    EXPECT_EQ(doc.notes().number("x"), 1u);
    std::uint64_t generation = doc.notes().generation();
    std::uint64_t y_id = doc.notes().record(id)->calls[1].id;

    edit(doc, id, S::body(), 1, 6, RichText::plain("-"));  // takes "b", the x call and "c"
    // This also has to precede the queries below, which build the tables anew.
    EXPECT_FALSE(doc.notes().tables_built());
    EXPECT_GT(doc.notes().generation(), generation);
    ASSERT_EQ(doc.notes().record(id)->calls.size(), 1u);
    // Five bytes went and one came, so y moves from 7 to 3. It keeps its id although the field's
    // calls were recorded again.
    EXPECT_EQ(doc.notes().record(id)->calls[0], (FootnoteCall{S::body(), 3, "y", y_id}));
    EXPECT_EQ(doc.notes().number("y"), 1u);
    EXPECT_EQ(doc.notes().number("x"), std::nullopt);
    // y is now the only numbered note and comes first; x is still defined, but uncalled, so it
    // follows without a number.
    EXPECT_EQ(doc.notes().display_order(),
              (std::vector<FootnoteTarget>{T::Definition{BlockId{2}}, T::Definition{BlockId{3}}}));

    // Read before the edit, as the next new call takes exactly this id.
    std::uint64_t fresh = doc.notes().next_call_id();
    edit(doc, id, S::body(), 0, 0, rich({call("X"), text(" ")}));
    const auto& calls = doc.notes().record(id)->calls;
    ASSERT_EQ(calls.size(), 2u);
    // The call was written as "X" but is recorded under the key "x", which is how it meets its
    // definition in block 3. The atom and the space add four bytes, taking y from 3 to 7.
    EXPECT_EQ(calls[0], (FootnoteCall{S::body(), 0, "x", fresh}));
    EXPECT_EQ(calls[1], (FootnoteCall{S::body(), 7, "y", y_id}));
    EXPECT_EQ(doc.notes().number("x"), 1u);
    EXPECT_EQ(doc.notes().number("y"), 2u);
}

TEST(FootnoteEdits, CallsAppearInABlockWithoutARecord) {
    Document doc = Document::from_kinds(false, {para({text("one")}), K::BulletList{{ListItem{0, rich({text("two")})}}}});
    EXPECT_TRUE(doc.notes().empty());
    // Plain typing into a document without footnotes is not even looked at.
    edit(doc, BlockId{1}, S::body(), 0, 0, RichText::plain("x"));
    EXPECT_TRUE(doc.notes().empty());

    // Block 2 has no record yet, so its position cannot come from one and is looked up in the
    // document's id index: 1, counted from 0.
    edit(doc, BlockId{2}, S::list_item(0), 1, 1, rich({call("n")}));
    const BlockNotes* notes = doc.notes().record(BlockId{2});
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->position, 1u);
    ASSERT_EQ(notes->calls.size(), 1u);
    EXPECT_EQ(notes->calls[0].sub, S::list_item(0));
    EXPECT_EQ(notes->calls[0].offset, 1u);

    // Taking the only call out again forgets the record.
    edit(doc, BlockId{2}, S::list_item(0), 1, 4, RichText{});
    EXPECT_TRUE(doc.notes().empty());
}

TEST(FootnoteEdits, EditsInOneFieldLeaveOtherFieldsAlone) {
    Document doc = Document::from_kinds(
        false, {K::BulletList{{ListItem{0, rich({text("a"), call("1")})}, ListItem{0, rich({text("b"), call("2")})}}}});
    BlockId id{1};
    edit(doc, id, S::list_item(0), 0, 0, RichText::plain("xyz"));
    // The first call stood at 1 and moved to 4 with "xyz". Replacing one byte by a three-byte atom
    // moves it on by two, to 6, while the call in the second item stays at 1.
    edit(doc, id, S::list_item(0), 0, 1, rich({call("3")}));
    const auto& calls = doc.notes().record(id)->calls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].sub, S::list_item(0));
    EXPECT_EQ(calls[0].offset, 0u);
    EXPECT_EQ(calls[0].key, "3");
    EXPECT_EQ(calls[1].offset, 6u);
    EXPECT_EQ(calls[2].sub, S::list_item(1));
    EXPECT_EQ(calls[2].offset, 1u);
}

TEST(FootnoteEdits, KindReplacedInPlaceKeepsCallsThatStay) {
    Document doc = typing_document();
    BlockId id{1};
    std::vector<FootnoteCall> before = doc.notes().record(id)->calls;
    // Assigning the kind directly bypasses the index, which holds the old calls until the refresh
    // on the next line.
    DocumentInternals::block(doc, id).kind = K::Heading{2, rich({text("ab"), call("x"), text("zz"), call("w")})};
    DocumentInternals::refresh_block_notes(doc, id);
    const auto& now = doc.notes().record(id)->calls;
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].id, before[0].id);
    // w stands at offset 7, just where y stood, but the key differs, so it is a new call with a
    // new id.
    EXPECT_NE(now[1].id, before[1].id);
    EXPECT_EQ(doc.notes().number("w"), std::nullopt);
    // Both definitions remain listed: x with a number, y as uncalled. The undefined w adds no
    // entry.
    EXPECT_EQ(doc.notes().display_order().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Randomised: after every edit the records equal a rescan of every block (ids aside, which
// differ by design), call ids stay unique, and the tables answer as freshly built ones.

struct Plain {
    std::vector<std::pair<FootnoteTarget, std::string>> definitions;
    std::vector<std::tuple<S, std::size_t, std::string>> calls;
    // The position is compared as well, so a record that missed a move of its block shows up even
    // when its notes are right.
    std::size_t position;
    friend bool operator==(const Plain&, const Plain&) = default;
};

std::map<std::uint64_t, Plain> plain_records(const FootnoteIndex& ix) {
    std::map<std::uint64_t, Plain> out;
    for (const auto& [id, notes] : ix.ordered()) {
        Plain p{notes->definitions, {}, notes->position};
        for (const FootnoteCall& c : notes->calls)
            p.calls.emplace_back(c.sub, c.offset, c.key);
        out.emplace(id.value, std::move(p));
    }
    return out;
}

FootnoteIndex rescan(const Document& doc) {
    FootnoteIndex ix;
    // Ids in this index are handed out from 1 in block order, which is why they cannot be compared
    // with those of an index that has lived through edits.
    for (std::size_t i = 0; i < doc.blocks().size(); ++i)
        ix.rescan_block(doc.blocks()[i].id, doc.blocks()[i].kind, i);
    return ix;
}

// Offsets of a field where an edit may start or end: character boundaries outside atoms.
std::vector<std::size_t> edit_points(const RichText& rt) {
    std::vector<std::size_t> out{0};
    std::size_t at = 0;
    for (const InlineRun& run : rt.runs) {
        // Atoms contribute only their two ends, so an edit cannot cut one in half. In text, bytes
        // of the form 10xxxxxx continue a UTF-8 character and are skipped: a two-byte letter
        // followed by "a" gives 0, 2 and 3.
        if (!run.atom)
            for (std::size_t i = 1; i < run.text.size(); ++i)
                if ((static_cast<unsigned char>(run.text[i]) & 0xC0) != 0x80)
                    out.push_back(at + i);
        at += run.text.size();
        out.push_back(at);
    }
    return out;
}

// The assertions return from this function only, so the caller wraps it in ASSERT_NO_FATAL_FAILURE
// to stop the run at the first difference.
void expect_same_as_rescan(const Document& doc, int step) {
    const FootnoteIndex& ix = doc.notes();
    FootnoteIndex fresh = rescan(doc);
    ASSERT_EQ(plain_records(ix), plain_records(fresh)) << "step " << step;

    std::set<std::uint64_t> ids;
    std::size_t count = 0;
    for (const auto& [id, notes] : ix.ordered())
        for (const FootnoteCall& c : notes->calls) {
            ids.insert(c.id);
            ++count;
            ASSERT_LT(c.id, ix.next_call_id());
            // Id and point must lead to each other in both directions, so a call that moved
            // without its offset being updated fails here.
            ASSERT_EQ(ix.call_point(c.id), c.point(id));
            ASSERT_EQ(ix.call_id(c.point(id)), c.id);
        }
    // The set swallows repeats, so it is smaller than the count as soon as two calls share an id.
    ASSERT_EQ(ids.size(), count) << "step " << step;

    // These queries also leave the tables of `ix` built. If the next edit keeps them, the next
    // check compares the kept tables with fresh ones, so a table that should have been dropped is
    // caught.
    ASSERT_EQ(ix.display_order(), fresh.display_order()) << "step " << step;
    for (const std::string& key : fresh.keys_in_use()) {
        ASSERT_EQ(ix.number(key), fresh.number(key)) << key << " step " << step;
        ASSERT_EQ(ix.winner(key), fresh.winner(key)) << key << " step " << step;
        ASSERT_EQ(ix.calls(key), fresh.calls(key)) << key << " step " << step;
    }
}

TEST(FootnoteRandom, IncrementalRecordsEqualARescan) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        testing::RandomKinds rnd(seed);
        std::vector<BlockKind> kinds;
        for (std::size_t i = rnd.below(8) + 1; i > 0; --i)
            kinds.push_back(rnd.kind());
        Document doc = Document::from_kinds(false, std::move(kinds));
        for (int step = 0; step < 150; ++step) {
            std::size_t op = rnd.below(10);
            // Of ten draws, six edit text and one each inserts blocks, removes blocks, replaces a
            // kind or only queries.
            if (op < 6) {
                // A text edit in a random rich field.
                const Block& block = DocumentInternals::blocks(doc)[rnd.below(doc.blocks().size())];
                std::vector<S> subs;
                for (std::size_t f = 0; f < block.kind.field_count(); ++f)
                    if (block.kind.rich(block.kind.sub_at(f)))
                        subs.push_back(block.kind.sub_at(f));
                if (subs.empty())
                    continue;
                S sub = subs[rnd.below(subs.size())];
                std::vector<std::size_t> points = edit_points(*block.kind.rich(sub));
                std::size_t a = points[rnd.below(points.size())], b = points[rnd.below(points.size())];
                if (a > b)
                    std::swap(a, b);
                // "a" and "A" give the same key, so calls written differently compete for one
                // number.
                static const char* labels[] = {"1", "a", "A", " b ", "2"};
                RichText inserted;
                switch (rnd.below(4)) {
                    case 0: break;  // a deletion
                    case 1: inserted = rich({text("x"), call(labels[rnd.below(5)])}); break;
                    default: inserted = rnd.rich(false); break;
                }
                // Copied before the edit, because the record may change, appear or vanish with it.
                // A block without a record counts as having no calls.
                std::vector<FootnoteCall> before;
                if (const BlockNotes* n = doc.notes().record(block.id))
                    before = n->calls;
                RichText removed = block.kind.rich(sub)->slice(a, b);
                bool kept = same_footnote_refs(removed.runs, inserted.runs);
                std::uint64_t generation = doc.notes().generation();
                edit(doc, block.id, sub, a, b, inserted);
                if (kept) {
                    // No call came or went: the same ids, the same tables.
                    EXPECT_EQ(doc.notes().generation(), generation);
                    std::vector<FootnoteCall> after;
                    if (const BlockNotes* n = doc.notes().record(block.id))
                        after = n->calls;
                    // Fatal on purpose: the loop below indexes both lists by the size of one.
                    ASSERT_EQ(after.size(), before.size());
                    for (std::size_t i = 0; i < after.size(); ++i)
                        EXPECT_EQ(after[i].id, before[i].id);
                }
            } else if (op < 7) {
                std::vector<Block> fresh;
                for (std::size_t i = rnd.below(3) + 1; i > 0; --i)
                    fresh.push_back(Block{K::sanitized(rnd.kind()), std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()});
                // The bound is one more than the block count, so the new blocks may also go at the
                // very end.
                doc.insert_blocks(rnd.below(doc.blocks().size() + 1), std::move(fresh));
            } else if (op < 8) {
                if (doc.blocks().size() < 2)
                    continue;
                std::size_t start = rnd.below(doc.blocks().size());
                // One or two blocks go, cut off at the end of the document: with five blocks and
                // start 4, end is 5. A range covering the whole document is skipped, so at least
                // one block remains for the random picks to choose from.
                std::size_t end = std::min(doc.blocks().size(), start + 1 + rnd.below(2));
                if (end - start == doc.blocks().size())
                    continue;
                doc.remove_blocks(start, end);
            } else if (op < 9) {
                Block& block = DocumentInternals::blocks(doc)[rnd.below(doc.blocks().size())];
                block.kind = K::sanitized(rnd.kind());
                // Called after the kind is in place, since the record is taken from the block's
                // current content.
                DocumentInternals::refresh_block_notes(doc, block.id);
            } else {
                // Queries between edits, so that kept tables are compared too.
                (void)doc.notes().display_order();
                for (const std::string& key : doc.notes().keys_in_use())
                    (void)doc.notes().calls(key);
            }
            ASSERT_NO_FATAL_FAILURE(expect_same_as_rescan(doc, step)) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace morv
