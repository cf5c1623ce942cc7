// Copy of a Select All over 512 KB to 2 MB of Markdown (our fixtures, then the copy fixture
// repeated): plain text and HTML together, each alone over the built fragment, and the pair
// beside Copy as Markdown of the same selection, the peer, in one loop (ratio = peer time over
// ours; >= 1 means faster). Each family reports its fitted complexity, which must be O(N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "core/clipboard/copy.hpp"
#include "core/clipboard/testing/copy_fixture.hpp"
#include "core/markdown/testing/bench_documents.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace morv;

struct Input {
    Document document;
    Selection all;
    std::vector<BlockKind> fragment;
    std::size_t bytes = 0;
};

const Input& input(std::int64_t size) {
    static std::map<std::int64_t, std::unique_ptr<Input>> cache;
    std::unique_ptr<Input>& slot = cache[size];
    if (!slot) {
        std::string section = std::string(clipboard::testing::COPY_FIXTURE) + "\n";
        std::string text = morv::testing::fixtures_then_repeated(section, static_cast<std::size_t>(size));
        Document document = parse_markdown(text);
        Selection all = clipboard::testing::select_all(document);
        std::vector<BlockKind> fragment = clipboard::selection_fragment(document, all);
        slot = std::make_unique<Input>(Input{std::move(document), all, std::move(fragment), text.size()});
    }
    return *slot;
}

void sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(2)->Range(512 << 10, 2 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

void BM_CopyPlainAndHtml(benchmark::State& state) {
    const Input& in = input(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(clipboard::copy_selection(in.document, in.all));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes));
    state.SetComplexityN(static_cast<std::int64_t>(in.bytes));
}
BENCHMARK(BM_CopyPlainAndHtml)->Apply(sizes);

void BM_FragmentToPlain(benchmark::State& state) {
    const Input& in = input(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(clipboard::fragment_to_plain(in.fragment));
    state.SetComplexityN(static_cast<std::int64_t>(in.bytes));
}
BENCHMARK(BM_FragmentToPlain)->Apply(sizes);

void BM_FragmentToHtml(benchmark::State& state) {
    const Input& in = input(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(clipboard::fragment_to_html(in.fragment));
    state.SetComplexityN(static_cast<std::int64_t>(in.bytes));
}
BENCHMARK(BM_FragmentToHtml)->Apply(sizes);

void BM_CopyRatioToCopyAsMarkdown(benchmark::State& state) {
    const Input& in = input(state.range(0));
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(clipboard::copy_selection(in.document, in.all));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(clipboard::copy_selection_markdown(in.document, in.all));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["MB"] = static_cast<double>(in.bytes) / 1e6;
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_CopyRatioToCopyAsMarkdown)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
