// The headless stages' wall time beside its peer, parse_markdown over the stages' own fixtures:
// no goal, the stages gate on counts and bytes; the figure keeps their share of the suite in
// view. Printed as `per_parse`, the ratio of the sums.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/diagnostics/headless_stages.hpp"
#include "core/markdown/read.hpp"

namespace {

using morv::SelfTestStage;

void BM_HeadlessStages(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    const std::vector<SelfTestStage> stages = {SelfTestStage::M12, SelfTestStage::M15, SelfTestStage::M19,
                                               SelfTestStage::M20};
    const std::string_view fixtures[] = {morv::fixture::M12_FOOTNOTES, morv::fixture::M15_TABLES,
                                         morv::fixture::M19_LISTS, morv::fixture::M20_KEPT_CLEAN};
    double run = 0, parse = 0;
    auto timed = [](double& into, auto&& f) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        into += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        timed(run, [&] {
            auto done = morv::diagnostics::run_headless_stages_with(stages, sink, {});
            if (!done)
                state.SkipWithError(done.error().text.c_str());
        });
        timed(parse, [&] {
            for (std::string_view text : fixtures) {
                morv::Document document = morv::parse_markdown(text);
                benchmark::DoNotOptimize(&document.blocks().front());
            }
        });
    }
    std::fclose(sink);
    state.counters["per_parse"] = run / parse;
    state.counters["stages_ms"] = benchmark::Counter(run * 1e3 / static_cast<double>(state.iterations()));
    state.counters["parse_ms"] = benchmark::Counter(parse * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HeadlessStages)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
