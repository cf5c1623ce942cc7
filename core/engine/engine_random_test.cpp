// Seeded random edits over varied documents: recorded primitives, typing, deletion and motion,
// then undo to the bottom must give back the original document (kept sources included) and a
// clean engine, and redo to the top the state after the sequence. Over every published example
// and fixture the writer is the oracle: after undoing everything the file comes back byte for
// byte.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/primitives.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/testing/suites.hpp"
#include "core/markdown/write.hpp"
#include "core/model/testing/random_kinds.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// Ids, kept sources and note records are compared along with the content, so an undo that rebuilds
// equal text under new ids fails. A failed ASSERT leaves only this helper, and the calling test
// goes on.
void expect_same_blocks(const Document& got, const Document& want, const std::string& where) {
    ASSERT_EQ(got.blocks().size(), want.blocks().size()) << where;
    for (std::size_t i = 0; i < got.blocks().size(); ++i) {
        const Block& a = got.blocks()[i];
        const Block& b = want.blocks()[i];
        EXPECT_EQ(a.id, b.id) << where << " block " << i;
        EXPECT_EQ(a.kind, b.kind) << where << " block " << i;
        EXPECT_EQ(a.source, b.source) << where << " block " << i;
        EXPECT_TRUE(a.origin == b.origin) << where << " block " << i;
        const BlockNotes* na = got.notes().record(a.id);
        const BlockNotes* nb = want.notes().record(b.id);
        // Both records must exist or both be missing. The code below tests only na before it reads
        // through nb, and relies on this check.
        ASSERT_EQ(na == nullptr, nb == nullptr) << where << " notes of block " << i;
        if (na) {
            EXPECT_EQ(na->definitions, nb->definitions) << where;
            ASSERT_EQ(na->calls.size(), nb->calls.size()) << where;
            for (std::size_t c = 0; c < na->calls.size(); ++c) {
                EXPECT_EQ(na->calls[c].sub, nb->calls[c].sub) << where;
                EXPECT_EQ(na->calls[c].offset, nb->calls[c].offset) << where;
                EXPECT_EQ(na->calls[c].key, nb->calls[c].key) << where;
            }
            EXPECT_EQ(na->position, nb->position) << where;
        }
    }
}

// One seeded generator supplies every choice, so a seed repeats its whole run. Adding, removing or
// reordering a single draw changes all that follows it for every seed.
class Scenario {
public:
    Scenario(std::uint64_t seed, bool plain) : gen_(seed), plain_(plain) {}

    Document document() {
        // Gives 1 to 10 blocks, never none, because the later draws pick a block by index and need
        // at least one.
        std::size_t n = 1 + gen_.below(10);
        if (plain_) {
            std::vector<BlockKind> kinds;
            for (std::size_t i = 0; i < n; ++i)
                kinds.push_back(K::Paragraph{rt(word())});
            return Document::from_kinds(true, std::move(kinds));
        }
        std::vector<std::pair<KeptText, BlockKind>> parsed;
        // The kept text is not the Markdown of the random kind beside it. A source that matches
        // after undo must therefore have been put back, as writing the block out again would give
        // something else. Every block but the first also gets a line break as the second part of
        // its kept text.
        for (std::size_t i = 0; i < n; ++i)
            parsed.emplace_back(KeptText{"source " + std::to_string(i) + "\n", i ? "\n" : ""}, gen_.kind());
        return Document::from_parsed_blocks(std::move(parsed), "\n");
    }

    // One random command or primitive.
    void step(EditorEngine& e) {
        const Document& doc = e.document();
        // Values 10 to 15 fall to the default, so 6 steps in 16 are primitives, which reach edits
        // that the listed commands do not.
        switch (gen_.below(16)) {
            case 0:
            case 1: {
                // Mixes multi-byte characters, a lone combining mark that can attach to the letter
                // before it, and line breaks with blank lines between them. The draw below must
                // match the number of entries.
                static const char* texts[] = {"a", "\xC3\xA9", " ", "\n", "xy\nz", "\xF0\x9F\x98\x80", "\t",
                                              "\xCC\x81", "q\n\n  \nr"};
                e.dispatch(EditCommand::InsertText{texts[gen_.below(9)]});
                break;
            }
            case 2: e.dispatch(EditCommand::DeleteBackward{}); break;
            case 3: e.dispatch(EditCommand::DeleteForward{}); break;
            case 4:
            case 5:
                // One move in three extends the selection, which gives the deletions ranges to
                // work on. The braces fix the order of the draws from left to right.
                e.dispatch(EditCommand::MoveSelection{gen_.coin(), gen_.below(3) == 0,
                                                      move_unit_of(static_cast<std::uint8_t>(gen_.below(5)))});
                break;
            // The two points are drawn apart from each other: they may lie in different blocks,
            // run backwards or need clamping.
            case 6: e.dispatch(EditCommand::SetSelection{Selection{point(doc), point(doc), {}, {}}}); break;
            case 7: e.dispatch(gen_.coin() ? EditCommand{EditCommand::SelectAll{}}
                                           : EditCommand{EditCommand::DeleteSelection{}});
                break;
            case 8: e.dispatch(EditCommand::InsertPair{'(', ')'}); break;
            case 9: e.dispatch(EditCommand::InsertPlainText{gen_.coin() ? "plain" : ""}); break;
            default: primitive(e); break;
        }
    }

    // One recorded primitive or a selection or motion command.
    void recorded_step(EditorEngine& e) {
        const Document& doc = e.document();
        // Values 4 to 8 go to the default, so 5 steps in 9 are primitives. Typing and deletion
        // commands are left out here.
        switch (gen_.below(9)) {
            case 0:
            case 1:
                e.dispatch(EditCommand::MoveSelection{gen_.coin(), gen_.below(3) == 0,
                                                      move_unit_of(static_cast<std::uint8_t>(gen_.below(5)))});
                break;
            case 2: e.dispatch(EditCommand::SetSelection{Selection{point(doc), point(doc), {}, {}}}); break;
            case 3: e.dispatch(EditCommand::SelectAll{}); break;
            default: primitive(e); break;
        }
    }

private:
    std::string word() {
        static const char* words[] = {"", "a", "word", "two words", "\xC3\xA9t\xC3\xA9", "x\xCC\x81y"};
        return words[gen_.below(6)];
    }

    TextPoint point(const Document& doc) {
        // The field index can be one past the last field, and the offset goes up to 11 whatever
        // the text's length, even into the middle of a character. Callers must clamp the point or
        // pass it to a command that does.
        const Block& b = doc.blocks()[gen_.below(doc.blocks().size())];
        SubTarget sub = b.kind.sub_at(gen_.below(b.kind.field_count() + 1));
        return TextPoint{b.id, sub, gen_.below(12), Affinity::Downstream};
    }

    RichText text_for(const Document& doc, const TextPoint& p) {
        // A plain document gets bare words; any other gets rich text fitted to the field at p, so
        // p must already be a real place.
        if (doc.plain())
            return rt(word());
        return fit_text_for_field(doc, p, gen_.rich());
    }

    void primitive(EditorEngine& engine) {
        EditState e = EngineInternals::state(engine);
        Document& doc = e.document;
        // Copied before the edit changes anything, so that undo can return to the selection as it
        // was.
        Selection before = e.selection;
        // The case that is drawn gathers its ops here, and the one record call at the end turns
        // them into a single step of history.
        PendingEdit edit;
        switch (gen_.below(7)) {
            case 0: {
                // The offsets and the fitted text below need a field that exists, so the raw point
                // is clamped first, and the case gives up if no place is left.
                std::optional<TextPoint> p = point(doc).clamped(doc);
                if (!p)
                    break;
                FieldRef f = field_at(doc, *p);
                // The + 1 lets the range reach the end of the field. Both ends fall back to the
                // start of a character so that none is cut, and min and max put them in order;
                // equal ends make a pure insertion.
                std::size_t a = f.floor_grapheme(gen_.below(f.length() + 1));
                std::size_t b = f.floor_grapheme(gen_.below(f.length() + 1));
                replace_field_range(e, edit, p->block, p->sub, std::min(a, b), std::max(a, b), text_for(doc, *p));
                break;
            }
            case 1: {
                std::vector<Block> blocks;
                for (std::size_t i = 0, n = 1 + gen_.below(2); i < n; ++i) {
                    Block b = new_empty_paragraph(doc);
                    // Only the kind is swapped, so the block keeps the identity it was just given.
                    // A plain document stops at the first test and keeps its empty paragraph.
                    if (!plain_ && gen_.coin())
                        b.kind = BlockKind::sanitized(gen_.kind());
                    blocks.push_back(std::move(b));
                }
                // Here too the + 1 matters: it allows a position after the last block.
                insert_blocks_recorded(e, edit, gen_.below(doc.blocks().size() + 1), std::move(blocks));
                break;
            }
            case 2: {
                // A document must keep a block, so a single one is never removed.
                if (doc.blocks().size() < 2)
                    break;
                std::size_t first = gen_.below(doc.blocks().size());
                std::size_t end = std::min(doc.blocks().size(), first + 1 + gen_.below(3));
                // A range over the whole document gives up its last block. With two blocks and
                // first 0, end is cut from 2 to 1; it stays above first because there are at least
                // two.
                if (first == 0 && end == doc.blocks().size())
                    --end;
                remove_blocks_recorded(e, edit, first, end);
                break;
            }
            case 3: {
                const Block& b = doc.blocks()[gen_.below(doc.blocks().size())];
                BlockKind kind = plain_ ? BlockKind{K::Paragraph{rt(word())}} : BlockKind::sanitized(gen_.kind());
                // The new kind goes in under the old id, so this changes a block in place instead
                // of removing one and inserting another.
                replace_block_kind_recorded(e, edit, b.id, std::move(kind));
                break;
            }
            case 4:
            case 5: {
                const Block& b = doc.blocks()[gen_.below(doc.blocks().size())];
                std::size_t count = item_count_of(b.kind);
                // Blocks without items have nothing to insert into or remove from.
                if (count == 0)
                    break;
                // Taken as a value, because b refers into the document that the calls below
                // change.
                BlockId id = b.id;
                if (gen_.coin()) {
                    std::vector<Item> items;
                    for (std::size_t i = 0, n = 1 + gen_.below(2); i < n; ++i)
                        items.push_back(Item{gen_.rich(false), gen_.coin(), static_cast<std::uint8_t>(gen_.below(4))});
                    insert_list_items_recorded(e, edit, id, gen_.below(count + 1), std::move(items));
                } else if (count > 1) {
                    std::size_t first = gen_.below(count);
                    std::size_t end = std::min(count, first + 1 + gen_.below(2));
                    // As with blocks, a list keeps at least one item; the test count > 1 makes
                    // sure the shortened range is not empty.
                    if (first == 0 && end == count)
                        --end;
                    remove_list_items_recorded(e, edit, id, first, end);
                }
                break;
            }
            default: merge_adjacent_lists(e, edit, gen_.below(doc.blocks().size())); break;
        }
        // The edit may have removed the block or the text the selection pointed at. It is clamped
        // before recording, so that redo also returns to a place that exists.
        e.selection = e.selection.clamped(doc);
        e.record(std::move(edit), before, COALESCE_NEVER, true);
    }

    morv::testing::RandomKinds gen_;
    bool plain_;
};

void run_scenario(std::uint64_t seed, bool plain) {
    Scenario scenario(seed, plain);
    Document original = scenario.document();
    EditorEngine e(original);
    std::string where = "seed " + std::to_string(seed) + (plain ? " plain" : "");
    // Gives 40 to 119 steps: seed 79 runs 119, and seed 80 is back at 40. That is far below the
    // history's 500 entries, so the first state stays within reach.
    std::size_t steps = 40 + seed % 80;
    Selection recorded_selection = e.selection();
    for (std::size_t i = 0; i < steps; ++i) {
        std::uint64_t revision = e.document().revision();
        scenario.step(e);
        // Moves and selections are not recorded, so redo ends at the selection left by the last
        // step that changed the revision, not at the one left by the last step.
        if (e.document().revision() != revision)
            recorded_selection = e.selection();
        e.document().assert_invariants();
        // Clamping a valid point gives the same point back, so equality shows that the selection
        // still names a real place after each step.
        ASSERT_TRUE(e.selection().anchor.clamped(e.document()) == e.selection().anchor) << where << " step " << i;
        ASSERT_TRUE(e.selection().focus.clamped(e.document()) == e.selection().focus) << where << " step " << i;
    }
    Document after = e.document();
    std::size_t undone = 0;
    // Runs until an undo changes nothing, which is the bottom of the history. An entry that
    // stopped the loop too early would show up in the comparison below.
    while (undo(e).document_changed)
        ++undone;
    e.document().assert_invariants();
    expect_same_blocks(e.document(), original, where + " after undo");
    EXPECT_FALSE(e.is_dirty()) << where;
    std::size_t redone = 0;
    while (redo(e).document_changed)
        ++redone;
    // Redo must take as many steps as undo did; a lower count means that an entry was lost on the
    // way.
    EXPECT_EQ(undone, redone) << where;
    expect_same_blocks(e.document(), after, where + " after redo");
    EXPECT_EQ(e.selection(), recorded_selection) << where;
    // A run may record nothing at all. Then there is no step to redo, and the engine rightly stays
    // clean.
    EXPECT_EQ(e.is_dirty(), undone > 0) << where;
}

TEST(EngineRandom, UndoToTheBottomAndRedoToTheTop) {
    for (std::uint64_t seed = 1; seed <= 120; ++seed)
        run_scenario(seed, false);
}

// Each input read into an engine, a short seeded sequence, undo to the bottom and redo to the top.
void run_suite_input(const testing::SuiteInput& input, std::uint64_t seed) {
    const Document original = parse_markdown(input.text);
    EditorEngine e(original);
    Scenario scenario(seed, false);
    const std::string& where = input.name;
    // Between 4 and 11 steps, far fewer than above, because this runs for every input and each of
    // its line-ending variants.
    for (std::size_t i = 0, steps = 4 + seed % 8; i < steps; ++i) {
        scenario.recorded_step(e);
        e.document().assert_invariants();
        ASSERT_TRUE(e.selection().anchor.clamped(e.document()) == e.selection().anchor) << where << " step " << i;
        ASSERT_TRUE(e.selection().focus.clamped(e.document()) == e.selection().focus) << where << " step " << i;
    }
    const Document after = e.document();
    // Kept as text as well, so that after redo the writer must give the same bytes, not just equal
    // blocks.
    const std::string after_text = serialize_markdown(after);
    std::size_t undone = 0;
    while (undo(e).document_changed)
        ++undone;
    e.document().assert_invariants();
    // Compared with the input itself and not with a fresh write of the original, so a fault shared
    // by reader and writer cannot hide.
    EXPECT_EQ(serialize_markdown(e.document()), input.text) << where << ", seed " << seed;
    EXPECT_FALSE(e.is_dirty()) << where;
    expect_same_blocks(e.document(), original, where + " after undo");
    std::size_t redone = 0;
    while (redo(e).document_changed)
        ++redone;
    EXPECT_EQ(undone, redone) << where;
    EXPECT_EQ(serialize_markdown(e.document()), after_text) << where << ", seed " << seed;
    expect_same_blocks(e.document(), after, where + " after redo");
}

void run_suite(const std::vector<testing::SuiteInput>& inputs) {
    // The seed counts on through all inputs and variants, starting at 1. An input added in the
    // middle shifts the seed of each one after it, which is why failures print the seed with the
    // name.
    std::uint64_t seed = 0;
    for (const testing::SuiteInput& input : inputs)
        for (const testing::SuiteInput& variant : testing::line_ending_variants(input))
            run_suite_input(variant, ++seed);
}

TEST(EngineRandom, CommonMarkExamplesComeBackAfterUndo) {
    std::vector<testing::SuiteInput> examples = testing::commonmark_examples();
    // Without a lower bound, a suite that failed to load would pass with no input at all.
    ASSERT_GT(examples.size(), 600u);
    run_suite(examples);
}

TEST(EngineRandom, GfmExamplesComeBackAfterUndo) {
    std::vector<testing::SuiteInput> examples = testing::gfm_examples();
    // These cases may be absent from a build, so an empty list skips the test instead of failing
    // it.
    if (examples.empty())
        GTEST_SKIP() << "the GFM cases were not extracted (node missing)";
    run_suite(examples);
}

TEST(EngineRandom, FixturesComeBackAfterUndo) {
    std::vector<testing::SuiteInput> inputs = testing::fixtures();
    ASSERT_GE(inputs.size(), 14u);
    run_suite(inputs);
}

TEST(EngineRandom, PlainDocuments) {
    // Plain documents take their own branches in the generator, with bare words and paragraphs
    // only; seeds 1 to 40 give runs of 41 to 80 steps.
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
        run_scenario(seed, true);
}

}  // namespace
}  // namespace morv
