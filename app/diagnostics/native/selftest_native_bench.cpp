// The native m9 and m20 stages run in process on the headless back end with the real clock and
// the strict gate profile, beside their bounds and the bare tab switch of the tabs benchmark (the
// title, the interface's tab list and settling the view that becomes active): m20's switch
// median against 1.0 ms and against the bare switch, m9's key→present p95 against 2.5 ms
// (report-only on a CPU device).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/testing/in_process.hpp"
#include "app/shell/window/tabs.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

// What the stages printed.
std::string run_stages() {
    return diagnostics::testing::run_self_test_in_process({"--self-test", "--only", "no-headless,m9,m20"});
}

double number_after(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern)))
        return std::stod(match[1]);
    return -1;
}

struct Tab {
    EditorEngine engine{parse_markdown(std::string(LARGE_FIXTURE))};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    std::string name;
};

// The median of 25 bare switches between two large-fixture tabs, in milliseconds.
double bare_switch_median() {
    Tab tabs[2];
    tabs[0].name = "a.md";
    tabs[1].name = "b.md";
    ui::VirtualClock clock;
    ui::Chrome chrome(false, clock);
    std::vector<double> times;
    for (std::size_t i = 0; i < 25; ++i) {
        const auto started = std::chrono::steady_clock::now();
        Tab& tab = tabs[i % 2];
        const std::string title = window_title(tab.name, tab.engine.is_dirty());
        std::vector<ui::TabItem> items;
        for (std::size_t k = 0; k < 2; ++k)
            items.push_back(ui::TabItem{tabs[k].name, tabs[k].engine.is_dirty(), k == i % 2});
        chrome.set_tabs(true, std::move(items));
        chrome.set_title(title, tab.engine.is_dirty());
        const Rect viewport{0, 0, 1100, 800};
        if (!(tab.view.viewport() == viewport))
            tab.view.set_geometry(tab.engine.document(), viewport, 2);
        tab.view.settle(tab.engine.document());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(times.begin(), times.end());
    return times[12];
}

void BM_NativeStages(benchmark::State& state) {
    std::string text;
    for (auto _ : state)
        text = run_stages();
    const double median = number_after(text, "switch median ([0-9.]+) ms");
    const double p95 = number_after(text, "key\u2192present p95 ([0-9.]+) ms");
    const double bare = bare_switch_median();
    state.counters["switch_median_ms"] = median;
    state.counters["key_present_p95_ms"] = p95;
    fmt::print("{}", text);
    fmt::print("m20 switch median {:.1f} \u00b5s: {:.3f}x the 1.0 ms bound, {:.2f}x the bare switch of the tabs "
               "benchmark ({:.1f} \u00b5s)\n",
               median * 1000, median / 1.0, bare > 0 ? median / bare : 0.0, bare * 1000);
    fmt::print("m9 key\u2192present p95 {:.3f} ms: {:.2f}x the 2.5 ms bound (report-only on a CPU device)\n", p95,
               p95 / 2.5);
}
BENCHMARK(BM_NativeStages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
