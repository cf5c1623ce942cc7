// Undo and redo of whole blocks: pastes of tables large and small, deletions across blocks and
// table commands, seeded. The ops hand their blocks to the document and take them back, so
// every state the edits went through must come back exactly, block by block (ids, kinds, kept
// sources, origins) and byte for byte when saved, however often undo and redo go back and forth.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/read.hpp"
#include "core/model/testing/print.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// What a user would lose if undo or redo got a block wrong.
struct State {
    std::vector<BlockId> ids;
    std::vector<BlockKind> kinds;
    std::vector<std::optional<SourceText>> sources;
    std::vector<SourceOrigin> origins;
    std::string saved;

    friend bool operator==(const State&, const State&) = default;
};

State state_of(const Document& doc) {
    State s;
    for (const Block& b : doc.blocks()) {
        s.ids.push_back(b.id);
        s.kinds.push_back(b.kind);
        s.sources.push_back(b.source);
        s.origins.push_back(b.origin);
    }
    s.saved = serialize_markdown(doc);
    return s;
}

// A table of rows × columns cells, some empty, some with text, one with a footnote call.
K::Table grid(std::size_t rows, std::size_t columns, std::mt19937_64& rng) {
    TableData t = TableData::empty(rows, columns);
    const auto fill = [&](RichText& cell, std::size_t r, std::size_t c) {
        if (rng() % 3 == 0)
            cell = RichText::plain("r" + std::to_string(r) + "c" + std::to_string(c));
    };
    for (std::size_t c = 0; c < columns; ++c)
        fill(t.header[c], 0, c);
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (std::size_t c = 0; c < columns; ++c)
            fill(t.rows[r][c], r + 1, c);
    return K::Table{std::move(t)};
}

std::vector<BlockKind> fragment(std::mt19937_64& rng) {
    switch (rng() % 5) {
    case 0: return {grid(2 + rng() % 4, 1 + rng() % 4, rng)};
    case 1: return {grid(200 + rng() % 60, 30 + rng() % 10, rng)};  // laid out by rows in a view
    case 2: return {K::Paragraph{rt("before")}, grid(3, 2, rng), K::Paragraph{rt("after")}};
    case 3: return parse_block_kinds("# Head\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n- x\n- y\n", {});
    default: return parse_block_kinds("one\n\ntwo call[^n]\n\n[^n]: a note\n", {});
    }
}

TextPoint random_point(const Document& doc, std::mt19937_64& rng) {
    const std::size_t i = rng() % doc.blocks().size();
    return rng() % 2 ? TextPoint::block_end(doc, i) : TextPoint::block_start(doc, i);
}

void step(EditorEngine& e, std::mt19937_64& rng) {
    const Document& doc = e.document();
    put_caret(e, random_point(doc, rng));
    switch (rng() % 6) {
    case 0:
    case 1: e.dispatch(EditCommand::Paste{fragment(rng)}); break;
    case 2:  // a range across blocks: whole blocks go out and come back with undo
        select(e, random_point(doc, rng), random_point(e.document(), rng));
        e.dispatch(EditCommand::DeleteSelection{});
        break;
    case 3: e.dispatch(EditCommand::InsertTable{2 + rng() % 3, 2 + rng() % 3}); break;
    case 4: type(e, "typed"); break;
    default:
        for (std::size_t i = 0; i < e.document().blocks().size(); ++i)
            if (e.document().blocks()[i].kind.is<K::Table>()) {
                put_caret(e, TextPoint::block_start(e.document(), i));
                e.dispatch(rng() % 2 ? EditCommand{EditCommand::DeleteTable{}} : EditCommand{EditCommand::InsertRow{}});
                break;
            }
    }
}

TEST(HistoryBlocks, UndoAndRedoGiveEveryStateBackAgainAndAgain) {
    const char* const documents[] = {
        "Intro paragraph.\n\nOutro paragraph.\n",
        "# Title\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\ntext[^1]\n\n[^1]: note\n",
        "one\n",
    };
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        std::mt19937_64 rng(seed);
        EditorEngine e(parse_markdown(documents[seed % std::size(documents)]));
        std::vector<State> states{state_of(e.document())};
        for (int i = 0; i < 14; ++i) {
            step(e, rng);
            State now = state_of(e.document());
            if (now != states.back())
                states.push_back(std::move(now));
        }
        // Two full rounds: the second finds the blocks where the first one left them.
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = states.size() - 1; k-- > 0;) {
                ASSERT_TRUE(undo(e).document_changed) << "seed " << seed << " round " << round << " state " << k;
                ASSERT_EQ(state_of(e.document()), states[k]) << "seed " << seed << " round " << round << " undo to " << k;
                e.document().assert_invariants();
            }
            EXPECT_FALSE(undo(e).document_changed) << seed;
            for (std::size_t k = 1; k < states.size(); ++k) {
                ASSERT_TRUE(redo(e).document_changed) << "seed " << seed << " round " << round << " state " << k;
                ASSERT_EQ(state_of(e.document()), states[k]) << "seed " << seed << " round " << round << " redo to " << k;
                e.document().assert_invariants();
            }
            EXPECT_FALSE(redo(e).document_changed) << seed;
        }
    }
}

// An edit after an undo drops the redo entries, the blocks they held with them; undo from there
// still finds every block it needs in the document.
TEST(HistoryBlocks, AnEditAfterUndoKeepsTheRestExact) {
    std::mt19937_64 rng(7);
    EditorEngine e(parse_markdown("Intro paragraph.\n\nOutro paragraph.\n"));
    const State original = state_of(e.document());
    put_caret(e, TextPoint::block_end(e.document(), 0));
    e.dispatch(EditCommand::Paste{{grid(256, 39, rng)}});
    const State pasted = state_of(e.document());
    put_caret(e, TextPoint::block_end(e.document(), 0));
    e.dispatch(EditCommand::Paste{{grid(3, 3, rng)}});
    undo(e);
    EXPECT_EQ(state_of(e.document()), pasted);
    type(e, "x");
    undo(e);
    EXPECT_EQ(state_of(e.document()), pasted);
    undo(e);
    EXPECT_EQ(state_of(e.document()), original);
    redo(e);
    EXPECT_EQ(state_of(e.document()), pasted);
}

}  // namespace
}  // namespace morv
