// Cost of the heavier formatting commands: a 20,000 x 300 cell matrix pasted into a small table
// (cut to 10,000 rows and 256 columns), a list conversion over many blocks, and one shortcut.
#include <benchmark/benchmark.h>

#include "core/engine/engine.hpp"

namespace morv {
namespace {

using Matrix = std::vector<std::vector<std::string>>;

// Built on the first call and kept for the rest of the process, so its six million strings are
// formatted once. Callers get a const reference and must copy it before giving a matrix away.
const Matrix& big_matrix() {
    static const Matrix matrix = [] {
        Matrix m(20000, std::vector<std::string>(300));
        for (std::size_t r = 0; r < m.size(); ++r)
            for (std::size_t c = 0; c < m[r].size(); ++c)
                m[r][c] = "r" + std::to_string(r) + "c" + std::to_string(c);
        return m;
    }();
    return matrix;
}

// The header is held apart from the body rows, and the caret is put in cell (1, 0) because the
// paste acts at the selection.
EditorEngine small_table() {
    TableData t = TableData::empty(2, 2);
    t.header = {RichText::plain("a"), RichText::plain("b")};
    EditorEngine engine(Document::from_kinds(false, {BlockKind::Table{std::move(t)}}));
    TextPoint cell{engine.document().blocks()[0].id, SubTarget::table_cell(1, 0), 0, Affinity::Downstream};
    engine.dispatch(EditCommand::SetSelection{Selection::caret(cell)});
    return engine;
}

void BM_PasteCellsAtTheLimits(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        EditorEngine engine = small_table();
        // The command takes its cells by move, so each iteration needs its own copy, made while
        // the clock is stopped.
        Matrix matrix = big_matrix();
        state.ResumeTiming();
        DispatchOutcome out = engine.dispatch(EditCommand::PasteCells{std::move(matrix)});
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        // The 10,000-row limit counts the header, which leaves 9,999 body rows. Any other count
        // marks the run as failed, so a paste cut elsewhere is not reported as a valid time.
        if (engine.document().blocks()[0].kind.as<BlockKind::Table>()->data.rows.size() != 9999)
            state.SkipWithError("table not cut at the row limit");
        {
            // The inner scope ends before timing resumes; left to the end of the loop body, the
            // table would be freed on the clock.
            EditorEngine done = std::move(engine);  // freeing the table is not the paste's cost
        }
        state.ResumeTiming();
    }
}
// The fixed count bounds the untimed work too, since each iteration copies the whole matrix.
BENCHMARK(BM_PasteCellsAtTheLimits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SetBlockTypeOverParagraphs(benchmark::State& state) {
    std::vector<BlockKind> kinds(static_cast<std::size_t>(state.range(0)),
                                 BlockKind::Paragraph{RichText::plain("A paragraph of some ordinary length.")});
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh engine each time, as the command leaves the blocks converted and a second pass
        // would measure something else.
        EditorEngine engine(Document::from_kinds(false, kinds));
        const Document& d = engine.document();
        TextPoint first{d.blocks().front().id, SubTarget::body(), 0, Affinity::Downstream};
        TextPoint last{d.blocks().back().id, SubTarget::body(), 1, Affinity::Downstream};
        engine.dispatch(EditCommand::SetSelection{Selection{first, last, std::nullopt, std::nullopt}});
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::SetBlockType{2, 0}));
    }
}
BENCHMARK(BM_SetBlockTypeOverParagraphs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One engine serves all iterations, so each must end with the text it began with: "#Title" becomes
// a heading on the space, the first delete turns that back into "# Title", and the second removes
// the space. The stored caret also relies on the block keeping its id throughout.
void BM_HeadingShortcut(benchmark::State& state) {
    std::vector<BlockKind> kinds(10000, BlockKind::Paragraph{RichText::plain("Text")});
    kinds[5000] = BlockKind::Paragraph{RichText::plain("#Title")};
    EditorEngine engine(Document::from_kinds(false, std::move(kinds)));
    TextPoint caret{engine.document().blocks()[5000].id, SubTarget::body(), 1, Affinity::Downstream};
    for (auto _ : state) {
        engine.dispatch(EditCommand::SetSelection{Selection::caret(caret)});
        benchmark::DoNotOptimize(engine.dispatch_interactive(EditCommand::InsertText{" "}, true));
        benchmark::DoNotOptimize(engine.dispatch_interactive(EditCommand::DeleteBackward{}, true));
        engine.dispatch(EditCommand::DeleteBackward{});  // the restored space
    }
}
BENCHMARK(BM_HeadingShortcut);

}  // namespace
}  // namespace morv
