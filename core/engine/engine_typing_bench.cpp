// The keystroke path in a document of 10,000 blocks: one typed character, one Backspace, and
// the two in turn, each a full dispatch with its recording and footnote bookkeeping.
#include <benchmark/benchmark.h>

#include "core/engine/engine.hpp"

namespace morv {
namespace {

constexpr std::size_t BLOCKS = 10000;

Document large_document() {
    std::vector<BlockKind> kinds;
    kinds.reserve(BLOCKS);
    for (std::size_t i = 0; i < BLOCKS; ++i) {
        RichText text = RichText::plain("A paragraph of ordinary length, with a few words and a comma in it.");
        if (i % 10 == 3)
            kinds.push_back(BlockKind::BulletList{{ListItem{0, std::move(text)}, ListItem{1, RichText::plain("x")}}});
        else if (i % 25 == 7)
            kinds.push_back(BlockKind::Heading{2, std::move(text)});
        else
            kinds.push_back(BlockKind::Paragraph{std::move(text)});
    }
    return Document::from_kinds(false, std::move(kinds));
}

EditorEngine engine_in_the_middle() {
    EditorEngine engine(large_document());
    TextPoint middle{engine.document().blocks()[BLOCKS / 2].id, SubTarget::body(), 10, Affinity::Downstream};
    engine.dispatch(EditCommand::SetSelection{Selection::caret(middle)});
    return engine;
}

void BM_TypeOneCharacter(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::InsertText{"a"}));
        if (++n % 256 == 0) {  // keep the paragraph at its length
            state.PauseTiming();
            for (int i = 0; i < 256; ++i)
                engine.dispatch(EditCommand::DeleteBackward{});
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TypeOneCharacter);

void BM_BackspaceOneCharacter(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    engine.dispatch(EditCommand::InsertPlainText{std::string(256, 'a')});
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::DeleteBackward{}));
        if (++n % 256 == 0) {
            state.PauseTiming();
            engine.dispatch(EditCommand::InsertPlainText{std::string(256, 'a')});
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_BackspaceOneCharacter);

void BM_TypeThenBackspace(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::InsertText{"a"}));
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::DeleteBackward{}));
    }
}
BENCHMARK(BM_TypeThenBackspace);

void BM_ReturnAndJoin(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::SplitBlock{}));
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::DeleteBackward{}));
    }
}
BENCHMARK(BM_ReturnAndJoin);

}  // namespace
}  // namespace morv
