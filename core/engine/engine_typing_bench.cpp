// The keystroke path in a document of 10,000 blocks: one typed character, one Backspace, and
// the two in turn, each a full dispatch with its recording and footnote bookkeeping; Return and
// its undo at 1,000, 10,000 and 100,000 blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/engine/engine.hpp"

namespace morv {
namespace {

constexpr std::size_t BLOCKS = 10000;

// Builds a fixed mix by index. With 10,000 blocks that is 1,000 two-item lists, 400 headings and
// 8,600 paragraphs. An index that is 7 modulo 25 ends in 2 or 7, so it never meets the list test
// and the order of the two tests does not matter.
Document large_document(std::size_t blocks = BLOCKS) {
    std::vector<BlockKind> kinds;
    kinds.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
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

// Leaves the caret inside the text of the middle block, so a keystroke has about as many blocks
// before it as after it.
EditorEngine engine_in_the_middle(std::size_t blocks = BLOCKS) {
    EditorEngine engine(large_document(blocks));
    // The body target needs a block with one plain field. The sizes used here give middle indexes
    // 500, 5,000 and 50,000, all multiples of 10 and of 25, so the block is a paragraph. Offset 10
    // falls between two letters of its second word.
    TextPoint middle{engine.document().blocks()[blocks / 2].id, SubTarget::body(), 10, Affinity::Downstream};
    engine.dispatch(EditCommand::SetSelection{Selection::caret(middle)});
    return engine;
}

void BM_TypeOneCharacter(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::InsertText{"a"}));
        // After 256 timed insertions the same number of Backspaces runs off the clock, taking out
        // exactly the typed letters. Without this the paragraph would grow with the iteration
        // count and later samples would measure a longer text.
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
    // The caret starts only 10 characters into the paragraph, so without this run of letters the
    // eleventh Backspace would join two blocks instead of deleting a character.
    engine.dispatch(EditCommand::InsertPlainText{std::string(256, 'a')});
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::DeleteBackward{}));
        // The 256 letters are used up at this point, so they are put back off the clock before the
        // next Backspace is measured.
        if (++n % 256 == 0) {
            state.PauseTiming();
            engine.dispatch(EditCommand::InsertPlainText{std::string(256, 'a')});
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_BackspaceOneCharacter);

// Each pair leaves the text as it was, so no pause for cleaning up is needed and the reported time
// covers two dispatches.
void BM_TypeThenBackspace(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::InsertText{"a"}));
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::DeleteBackward{}));
    }
}
BENCHMARK(BM_TypeThenBackspace);

// Return leaves the caret at the start of the new second half, where Backspace joins the halves
// again. The block count is therefore the same at the start of every iteration.
void BM_ReturnAndJoin(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::SplitBlock{}));
        benchmark::DoNotOptimize(engine.dispatch(EditCommand::DeleteBackward{}));
    }
}
BENCHMARK(BM_ReturnAndJoin);

// Return in the middle of a document of n blocks, then Undo, each timed alone; the same pair in
// a document of 1,000 blocks runs beside it, and the ratio of the two medians shows whether the
// cost grows with the document (1 means it does not).
double median(std::vector<double> v) {
    // The vector is a copy, so the caller's samples keep their order. With an even count the upper
    // of the two middle values is taken: index 2 of 4.
    std::ranges::sort(v);
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile_95(std::vector<double> v) {
    std::ranges::sort(v);
    // Takes a measured sample without interpolating: 200 samples give index 190, and a single
    // sample gives index 0.
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

void BM_ReturnAndUndo(benchmark::State& state) {
    EditorEngine engine = engine_in_the_middle(std::size_t(state.range(0)));
    EditorEngine small = engine_in_the_middle(1000);
    std::vector<double> ret, undo, small_ret, small_undo;
    auto timed = [](std::vector<double>& into, auto&& f) {
        // Both clock readings are taken before the sample is stored, so growth of the vector is
        // not part of the sample.
        auto t0 = std::chrono::steady_clock::now();
        f();
        into.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    };
    for (auto _ : state) {
        timed(ret, [&] { benchmark::DoNotOptimize(engine.dispatch(EditCommand::SplitBlock{})); });
        timed(undo, [&] { benchmark::DoNotOptimize(engine.dispatch(EditCommand::Undo{})); });
        // The small document runs in the same loop but with the benchmark's timer paused, so the
        // library's own figure covers the large document only, while both sets of samples are
        // gathered side by side.
        state.PauseTiming();
        timed(small_ret, [&] { benchmark::DoNotOptimize(small.dispatch(EditCommand::SplitBlock{})); });
        timed(small_undo, [&] { benchmark::DoNotOptimize(small.dispatch(EditCommand::Undo{})); });
        state.ResumeTiming();
    }
    state.counters["return_p50_us"] = median(ret);
    state.counters["return_p95_us"] = percentile_95(ret);
    state.counters["undo_p50_us"] = median(undo);
    state.counters["undo_p95_us"] = percentile_95(undo);
    // Return and Undo are added before dividing: medians of 6 and 4 against 5 and 5 give 1.
    state.counters["ratio_to_1k_blocks"] = (median(ret) + median(undo)) / (median(small_ret) + median(small_undo));
}
// The run at 1,000 blocks compares two documents of equal size, so its ratio shows how much noise
// to expect in the others.
BENCHMARK(BM_ReturnAndUndo)->Arg(1000)->Arg(10000)->Arg(100000)->ArgNames({"blocks"});

}  // namespace
}  // namespace morv
