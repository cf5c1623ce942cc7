// Office Math of the whole TeX corpus, inline and display, against its peer in the same run:
// parse_tex of the same formulas alone, which to_omml runs first. "ratio_over_parse" is our
// time over the peer's; the goal is at most 2 (writing costs no more than parsing again).
#include <benchmark/benchmark.h>

#include <chrono>

#include "view/math/ast.hpp"
#include "view/math/omml.hpp"
#include "view/math/testing/tex_corpus.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_OmmlCorpus(benchmark::State& state) {
    Clock::duration ours{}, peer{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (const char* tex : testing::TEX_CORPUS)
            for (bool display : {false, true}) {
                std::optional<std::string> out = omml::to_omml(tex, display);
                bytes += out ? out->size() : 0;
                benchmark::DoNotOptimize(out);
            }
        const Clock::time_point t1 = Clock::now();
        for (const char* tex : testing::TEX_CORPUS)
            for (int twice = 0; twice < 2; ++twice) {
                Result<MathNode> tree = parse_tex(tex);
                benchmark::DoNotOptimize(tree);
            }
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["formulas"] = double(2 * std::size(testing::TEX_CORPUS));
    state.counters["omml_us"] = us(ours) / n;
    state.counters["parse_us"] = us(peer) / n;
    state.counters["omml_bytes"] = double(bytes) / n;
    state.counters["ratio_over_parse"] = us(ours) / us(peer);
}
BENCHMARK(BM_OmmlCorpus)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
