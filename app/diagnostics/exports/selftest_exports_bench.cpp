// The export self-tests' budgets beside their bounds and a peer:
//   hostile TeX      the four hostile formulas refused, against their 25 ms bound (per_bound);
//   math edit p95    typing into the math-heavy document with the view settled, p95 of forty
//                    samples, against its 2.0 ms bound (per_bound);
//   Word showcase    export_docx of the Word showcase against pandoc -f markdown -t docx of the
//                    same Markdown and images (per_pandoc, goal <= 1).
// Under the strict gate profile (make bench) a bound that is not met fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/exports/tool_run.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/image_fixtures.hpp"
#include "core/markdown/read.hpp"

namespace {

using namespace morv;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool strict() {
    auto profile = gate_profile();
    return !profile || *profile == GateProfile::Strict;
}

void gate(benchmark::State& state, double figure, double bound, const char* what) {
    state.counters["per_bound"] = figure / bound;
    if (figure >= bound && strict())
        state.SkipWithError((std::string(what) + " over its bound").c_str());
}

void BM_HostileTex(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        auto elapsed = diagnostics::hostile_tex_ms();
        if (!elapsed) {
            state.SkipWithError(elapsed.error().text.c_str());
            return;
        }
        worst = std::max(worst, *elapsed);
    }
    state.counters["worst_ms"] = worst;
    gate(state, worst, 25.0, "hostile TeX");
}
BENCHMARK(BM_HostileTex)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MathHeavyEditP95(benchmark::State& state) {
    double p95 = 0;
    for (auto _ : state)
        p95 = std::max(p95, diagnostics::math_heavy_edit_p95());
    state.counters["p95_ms"] = p95;
    gate(state, p95, 2.0, "math-heavy edit p95");
}
BENCHMARK(BM_MathHeavyEditP95)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowcaseWordExport(benchmark::State& state) {
    auto folder = diagnostics::TempFolder::create();
    if (!folder) {
        state.SkipWithError(folder.error().text.c_str());
        return;
    }
    const std::string markdown = diagnostics::m16_markdown();
    const auto source = folder->path() / "showcase.md";
    if (!write_fixture_images(folder->path() / "assets") || !diagnostics::write_text(source, markdown)) {
        state.SkipWithError("cannot write the showcase");
        return;
    }
    const auto fonts = std::make_shared<const SharedFonts>();
    const std::vector<std::string> peer = {"-f", "markdown", "-t", "docx", "--resource-path=" + folder->path().string(),
                                           "-o", (folder->path() / "pandoc.docx").string(), source.string()};
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        docx::DocxExportRequest request;
        request.document = parse_markdown(markdown);
        request.title = "Field notes on attention.md";
        request.destination = folder->path() / "morv.docx";
        request.source = source;
        request.fonts = fonts;
        request.page_numbers = true;
        const std::atomic<bool> never{false};
        auto start = Clock::now();
        if (auto done = docx::export_docx(std::move(request), never); !done) {
            state.SkipWithError(done.error().text.c_str());
            return;
        }
        ours += ms_since(start);
        start = Clock::now();
        auto run = diagnostics::run_tool(diagnostics::tool_paths().pandoc, peer);
        if (!run || run->status != 0) {
            state.SkipWithError("pandoc could not write the peer package");
            return;
        }
        theirs += ms_since(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_ms"] = ours / n;
    state.counters["pandoc_ms"] = theirs / n;
    state.counters["per_pandoc"] = ours / theirs;
}
BENCHMARK(BM_ShowcaseWordExport)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
