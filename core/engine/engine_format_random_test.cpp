// Seeded random formatting, list, table and shortcut commands over varied documents: every step
// keeps the document's invariants and a live selection, undoing everything gives back the
// original blocks (kept sources included), and redoing everything the final ones.
#include <gtest/gtest.h>

#include "core/engine/testing/save_check.hpp"
#include "core/model/testing/footnote_rescan.hpp"

#include "core/engine/testing/format_testing.hpp"
#include "core/model/testing/random_kinds.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// Turns one seed into a starting document and an endless run of edits. document(), step() and
// point() all draw from the same generator, so what a seed yields depends on the order of the
// calls: build the document first, then step. Adding or moving a draw changes everything that
// follows it for every seed.
class Scenario {
public:
    explicit Scenario(std::uint64_t seed) : gen_(seed) {}

    Document document() {
        std::vector<std::pair<KeptText, BlockKind>> parsed;
        // Gives 1 to 8 blocks, so point() and the task command always have a block to choose.
        for (std::size_t i = 0, n = 1 + gen_.below(8); i < n; ++i) {
            BlockKind kind = gen_.kind();
            // About one block in three becomes a table whatever kind was drawn, so that the table
            // commands often have something to work on. The drawn kind is then thrown away.
            if (gen_.below(3) == 0) {
                TableData t = TableData::empty(1 + gen_.below(3), 1 + gen_.below(3));
                t.header[0] = gen_.rich(false);
                kind = K::Table{std::move(t)};
            }
            // The number makes each kept source different, so undo handing a source to the wrong
            // block shows up in expect_same_blocks.
            parsed.emplace_back(KeptText{"source " + std::to_string(i) + "\n", i ? "\n" : ""}, std::move(kind));
        }
        return Document::from_parsed_blocks(std::move(parsed), "\n");
    }

    void step(EditorEngine& e) {
        // Draws 0 to 17 have their own case and 18 to 21 fall to the default, so shortcut keys get
        // 4 steps in 22.
        switch (gen_.below(22)) {
            case 0:
            // Both ends are drawn independently, so the selection may run backwards, cross blocks
            // or start inside a table cell.
            case 1: e.dispatch(EditCommand::SetSelection{Selection{point(e.document()), point(e.document()), {}, {}}}); break;
            case 2: e.dispatch(EditCommand::SetSelection{Selection::caret(point(e.document()))}); break;
            case 3: e.dispatch(EditCommand::ToggleMark{static_cast<std::uint8_t>(gen_.below(5))}); break;
            case 4: {
                static const char* targets[] = {"https://a.test", " ", "javascript:x", "b"};
                // Five draws for four targets: the fifth, 4, sends no target at all.
                std::size_t i = gen_.below(5);
                e.dispatch(EditCommand::SetLink{i < 4 ? std::optional<std::string>(targets[i]) : std::nullopt});
                break;
            }
            case 5:
            case 6:
                e.dispatch(EditCommand::SetBlockType{static_cast<std::uint8_t>(gen_.below(9)),
                                                     static_cast<std::uint8_t>(gen_.below(8))});
                break;
            case 7: e.dispatch(EditCommand::IndentListItem{}); break;
            case 8: e.dispatch(EditCommand::OutdentListItem{}); break;
            case 9: {
                const Block& b = e.document().blocks()[gen_.below(e.document().blocks().size())];
                // The item number is 0 to 3 whatever the block holds, so the command often names a
                // missing item or a block that is no task list.
                e.dispatch(EditCommand::ToggleTaskItem{b.id, gen_.below(4)});
                break;
            }
            case 10: e.dispatch(EditCommand::MoveToCell{gen_.coin()}); break;
            case 11: e.dispatch(EditCommand::InsertRow{gen_.coin()}); break;
            case 12: e.dispatch(EditCommand::DeleteRow{}); break;
            case 13: e.dispatch(EditCommand::InsertColumn{gen_.coin()}); break;
            case 14: e.dispatch(EditCommand::DeleteColumn{}); break;
            case 15: e.dispatch(EditCommand::SetColumnAlign{static_cast<ColumnAlign>(gen_.below(4))}); break;
            case 16: {
                // Up to three rows of up to three cells, each length drawn separately, so pastes
                // may be ragged or empty.
                std::vector<std::vector<std::string>> cells(gen_.below(4));
                for (auto& row : cells)
                    for (std::size_t j = 0, n = gen_.below(4); j < n; ++j)
                        row.push_back(gen_.text());
                e.dispatch(EditCommand::PasteCells{std::move(cells)});
                break;
            }
            case 17:
                // Only one draw in 88 deletes a table (1/22 times 1/4), which leaves tables
                // standing for the other table commands.
                if (gen_.below(4) == 0)
                    e.dispatch(EditCommand::DeleteTable{});
                break;
            default: {
                // Shortcut keys through the input rules.
                static const char* keys[] = {"#", "-", "*", "1", ".", ">", "[", "x", "]", " ", " ", "a"};
                // 0 to 11 type a key, 12 is Backspace and 13 is Return. The space is listed twice
                // because it is what completes most shortcuts.
                std::size_t i = gen_.below(14);
                if (i < 12)
                    e.dispatch_interactive(EditCommand::InsertText{keys[i]}, true);
                else if (i == 12)
                    e.dispatch_interactive(EditCommand::DeleteBackward{}, true);
                else
                    e.dispatch_interactive(EditCommand::SplitBlock{}, true);
                break;
            }
        }
    }

private:
    TextPoint point(const Document& doc) {
        const Block& b = doc.blocks()[gen_.below(doc.blocks().size())];
        SubTarget sub = b.kind.sub_at(gen_.below(b.kind.field_count()));
        std::size_t len = b.kind.field(sub) ? b.kind.field(sub)->length() : 0;
        // The + 1 makes the end of the field reachable: a field of length 3 gives offsets 0 to 3.
        TextPoint p{b.id, sub, gen_.below(len + 1), Affinity::Downstream};
        return p.clamped(doc).value_or(p);
    }

    RandomKinds gen_;
};

void expect_same_blocks(const Document& got, const Document& want, const std::string& where) {
    // Equal counts must hold before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(got.blocks().size(), want.blocks().size()) << where;
    for (std::size_t i = 0; i < got.blocks().size(); ++i) {
        EXPECT_EQ(got.blocks()[i].id, want.blocks()[i].id) << where << " block " << i;
        EXPECT_EQ(got.blocks()[i].kind, want.blocks()[i].kind) << where << " block " << i;
        EXPECT_EQ(got.blocks()[i].source, want.blocks()[i].source) << where << " block " << i;
    }
}

TEST(FormatFuzz, EveryStepKeepsInvariantsAndUndoesExactly) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        Scenario scenario(seed);
        Document original = scenario.document();
        EditorEngine e(original);
        std::string where = "seed " + std::to_string(seed);
        for (std::size_t i = 0; i < 60; ++i) {
            scenario.step(e);
            e.document().assert_invariants();
            // clamped() returns an optional, so a point whose block or field is gone compares
            // unequal here, just like one that had to be moved.
            ASSERT_TRUE(e.selection().anchor.clamped(e.document()) == e.selection().anchor) << where << " step " << i;
            ASSERT_TRUE(e.selection().focus.clamped(e.document()) == e.selection().focus) << where << " step " << i;
            ASSERT_TRUE(notes_match_rescan(e.document())) << where << " step " << i << ": footnote index differs";
            // The scenario's kept sources are placeholders, not Markdown of their blocks: every
            // block is written afresh.
            Document fresh = e.document();
            // Walks the engine's document while changing the copy, so the list being iterated
            // stays untouched.
            for (const Block& b : e.document().blocks())
                fresh.set_source(b.id, std::nullopt);
            SaveCheck saved = check_save(fresh);
            ASSERT_FALSE(saved.loss) << where << " step " << i << ": " << saved.loss.value_or("") << "\n" << saved.written;
        }
        (void)serialize_markdown(e.document());
        // Copied before the undo loop below, which takes the engine's own document back to the
        // start.
        Document after = e.document();
        // The loop has no body: undo does the work, and the first call that changes nothing ends
        // it.
        while (undo(e).document_changed) {
        }
        e.document().assert_invariants();
        expect_same_blocks(e.document(), original, where + " after undo");
        EXPECT_FALSE(e.is_dirty()) << where;
        while (redo(e).document_changed) {
        }
        expect_same_blocks(e.document(), after, where + " after redo");
        // Stops at the first failing seed, so the output is about one scenario only.
        if (::testing::Test::HasFailure())
            return;
    }
}

}  // namespace
}  // namespace morv
