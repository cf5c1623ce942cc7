// Per-keystroke engine cost: one recorded text edit in a large document, with its undo.
#include <benchmark/benchmark.h>

#include "core/engine/engine.hpp"

namespace morv {
namespace {

// Index 3 and each tenth block after it become a one-item bullet list and the rest are paragraphs,
// so 10000 blocks give 1000 lists and 9000 paragraphs.
Document big_document(std::size_t blocks) {
    std::vector<BlockKind> kinds;
    kinds.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        if (i % 10 == 3)
            kinds.push_back(BlockKind::BulletList{{ListItem{0, RichText::plain("item text")}}});
        else
            kinds.push_back(BlockKind::Paragraph{RichText::plain("Some paragraph text of a typical length, "
                                                                 "with a few words in it.")});
    }
    return Document::from_kinds(false, std::move(kinds));
}

void BM_DispatchInsertText(benchmark::State& state) {
    // Built once outside the loop, so the cost of making the document is not part of the timing.
    EditorEngine engine(big_document(10000));
    // 5000 % 10 is 0, so this block is a paragraph and SubTarget::body() fits it; offset 4 is just
    // after "Some".
    TextPoint middle{engine.document().blocks()[5000].id, SubTarget::body(), 4, Affinity::Downstream};
    engine.dispatch(EditCommand::SetSelection{Selection::caret(middle)});
    std::size_t n = 0;
    for (auto _ : state) {
        DispatchOutcome out = engine.dispatch(EditCommand::InsertText{"a"});
        benchmark::DoNotOptimize(out);
        // keep the block short: close the typing entry now and then and take the text back out
        if (++n % 64 == 0) {
            state.PauseTiming();
            // 64 deletions match the 64 insertions since the last pause, so the paragraph never
            // holds more than 64 added letters.
            for (int i = 0; i < 64; ++i)
                engine.dispatch(EditCommand::DeleteBackward{});
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DispatchInsertText);

void BM_DispatchUndoRedo(benchmark::State& state) {
    EditorEngine engine(big_document(10000));
    TextPoint middle{engine.document().blocks()[5000].id, SubTarget::body(), 4, Affinity::Downstream};
    engine.dispatch(EditCommand::SetSelection{Selection::caret(middle)});
    // Gives Undo an entry to revert. An iteration undoes and then redoes it, so the next one
    // starts from the same document.
    engine.dispatch(EditCommand::InsertPlainText{"word"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::Undo{}));
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::Redo{}));
    }
}
BENCHMARK(BM_DispatchUndoRedo);

}  // namespace
}  // namespace morv
