// An overlay rebuild with the drawer repainting its Outline tab over 1,000 headings, beside the
// same rebuild over 10 headings: only the rows in the visible band should cost, so the ratio's
// goal is at most 1.1, and the rebuild's p95 stays within the overlay's 100 µs gate. Ten
// headings fill less than the band, so a third peer of 30 headings, which fills it as the
// thousand do, shows what the rows beyond the band cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Document headings(int n) {
    std::vector<BlockKind> kinds;
    for (int i = 0; i < n; ++i) {
        kinds.push_back(BlockKind::Heading{std::uint8_t(1 + i % 3), RichText::plain("Section " + std::to_string(i))});
        kinds.push_back(BlockKind::Paragraph{RichText::plain("A few words under the heading.")});
    }
    return Document::from_kinds(false, std::move(kinds));
}

double p95(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

struct Frame {
    VirtualClock clock;
    EditorEngine engine;
    EditorView view;
    Chrome chrome{true, clock};
    EditorSnapshot snapshot;

    explicit Frame(int n)
        : engine(headings(n)),
          view(EditorView::with_layout(engine.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()))) {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        snapshot = snapshot::editor(engine);
        show_drawer_tab(chrome.drawer, DrawerTab::Outline, engine.document());
        clock.advance(1s);
        chrome.update(view, engine, snapshot, {clock.now(), 1100, 800, 0, false, false});
    }
    // The drawer's view changed, so its body repaints with the rest of the overlay.
    std::uint64_t rebuild() {
        chrome.drawer.painted_view.reset();
        chrome.bump();
        clock.advance(16ms);
        chrome.update(view, engine, snapshot, {clock.now(), 1100, 800, 0, false, false});
        return chrome.drawer.paint_count;
    }
};

void BM_OutlineRebuild(benchmark::State& state) {
    Frame long_outline(1000), short_outline(10), full_band(30);
    std::vector<double> long_us, short_us, full_us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(long_outline.rebuild());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(short_outline.rebuild());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(full_band.rebuild());
        const auto t3 = Clock::now();
        full_us.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
        long_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        short_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const auto outline_size = [](const Frame& f) {
        return f.chrome.drawer.outline && f.chrome.drawer.outline->second ? f.chrome.drawer.outline->second->size() : 0;
    };
    if (outline_size(long_outline) != 1000 || outline_size(short_outline) != 10)
        state.SkipWithError("the outlines were not built");
    const double a = p95(long_us), b = p95(short_us);
    state.counters["outline_1000_p95_us"] = a;
    state.counters["outline_10_p95_us"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    const double c = p95(full_us);
    state.counters["outline_30_p95_us"] = c;
    state.counters["ratio_to_30"] = c > 0 ? a / c : 0;
    state.counters["within_ratio_goal_1_1"] = b > 0 && a / b <= 1.1 ? 1 : 0;
    state.counters["within_100us_gate"] = a <= 100 ? 1 : 0;
}
BENCHMARK(BM_OutlineRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv::ui
