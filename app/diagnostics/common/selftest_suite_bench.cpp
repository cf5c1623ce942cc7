// The common suite's timing gates. The hostile table paste: the slowest of five pastes with
// layout against its 50 ms bound (`per_bound`) and against parse_html of the same bytes alone
// (`per_parse`). The interface upkeep while typing: the 95th percentile of 300 refreshes against
// its 0.1 ms bound (`per_bound`). Under the strict gate profile a figure at or above its bound
// fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "app/diagnostics/common/common_suite.hpp"
#include "app/diagnostics/common/hostile_paste.hpp"
#include "app/diagnostics/common/typing_upkeep.hpp"
#include "app/diagnostics/gates.hpp"
#include "core/clipboard/html/html.hpp"

namespace {

using namespace std::chrono;

void BM_HostileTablePaste(benchmark::State& state) {
    const std::string html = morv::diagnostics::hostile_html_table();
    const auto profile = morv::gate_profile();
    double worst_ms = 0, parse_ms = 0;
    std::size_t cells = 0;
    for (auto _ : state) {
        nanoseconds worst{};
        for (int i = 0; i < 5; ++i) {
            auto run = morv::diagnostics::hostile_html_paste_check(html);
            if (!run) {
                state.SkipWithError(run.error().text.c_str());
                return;
            }
            worst = std::max(worst, run->time);
            cells = run->cells;
        }
        const auto t0 = steady_clock::now();
        auto blocks = morv::clipboard::parse_html(html);
        benchmark::DoNotOptimize(blocks.data());
        parse_ms = std::max(parse_ms, duration<double, std::milli>(steady_clock::now() - t0).count());
        worst_ms = std::max(worst_ms, duration<double, std::milli>(worst).count());
    }
    state.counters["worst_ms"] = worst_ms;
    state.counters["per_bound"] = worst_ms / 50.0;
    state.counters["per_parse"] = worst_ms / parse_ms;
    state.counters["cells"] = static_cast<double>(cells);
    const bool strict = profile && *profile == morv::GateProfile::Strict;
    if (cells > 10000)
        state.SkipWithError("hostile table paste was not capped");
    else if (strict && worst_ms >= 50.0)
        state.SkipWithError("hostile table paste + layout exceeded 50 ms");
}
BENCHMARK(BM_HostileTablePaste)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypingUpkeep(benchmark::State& state) {
    const auto profile = morv::gate_profile();
    double p95_us = 0;
    for (auto _ : state) {
        auto upkeep = morv::diagnostics::measure_typing_upkeep(300);
        if (!upkeep) {
            state.SkipWithError(upkeep.error().text.c_str());
            return;
        }
        p95_us = std::max(p95_us, duration<double, std::micro>(*morv::diagnostics::percentile_95(upkeep->refreshes)).count());
    }
    state.counters["p95_us"] = p95_us;
    state.counters["per_bound"] = p95_us / 100.0;
    if (profile && *profile == morv::GateProfile::Strict && p95_us >= 100.0)
        state.SkipWithError("chrome upkeep while typing exceeded 0.1 ms");
}
BENCHMARK(BM_TypingUpkeep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
