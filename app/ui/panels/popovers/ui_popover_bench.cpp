// One keystroke in the math popover: the edit through handle_key, the preview's relayout and the
// overlay rebuild of the next frame, beside its peer, layout_formula of the same TeX alone. It
// prints the p95 of both, their ratio (goal at most 1.2) and whether the keystroke stays within
// the 100 µs interface upkeep gate for a short formula.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/popovers/math_popover.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double p95(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

struct Frame {
    VirtualClock clock;
    EditorEngine engine{parse_markdown("Some prose before.\n\n$$\nx^2 + y^2 = z^2\n$$\n\nAnd after.\n")};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    Chrome chrome{true, clock};
    EditorSnapshot snapshot;

    Frame() {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        snapshot = snapshot::editor(engine);
        chrome.panels().math_popover = math_popover_state("x^2 + y^2 = z^2", MathHost{engine.document().blocks()[1].id},
                                                          false, Rect{300, 200, 400, 40});
        clock.advance(1s);
        chrome.update(view, engine, snapshot, inputs());
    }
    ChromeFrameInputs inputs() const { return {clock.now(), 1100, 800, 0, false, false}; }
    // Types a character or takes it back (the edit and the preview's relayout)...
    void edit(std::size_t i) {
        const ChromeKey key = i % 2 == 0 ? ChromeKey::typed("1") : ChromeKey::named(KeyName::Backspace);
        handle_key(chrome, key, engine.document(), engine.selection(), snapshot);
    }
    // ...then builds the frame; false when nothing rebuilt.
    bool rebuild() {
        clock.advance(16ms);
        return chrome.update(view, engine, snapshot, inputs());
    }
};

void BM_MathPopoverKeystroke(benchmark::State& state) {
    Frame f;
    std::vector<double> key_us, edit_us, peer_us;
    std::size_t i = 0, missed = 0;
    auto us = [](auto a, auto b) { return std::chrono::duration<double, std::micro>(b - a).count(); };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        f.edit(i++);
        const auto t1 = Clock::now();
        missed += !f.rebuild();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(layout_formula(f.chrome.panels().math_popover->area.text(), 16.5f, true));
        const auto t3 = Clock::now();
        key_us.push_back(us(t0, t2));
        edit_us.push_back(us(t0, t1));
        peer_us.push_back(us(t2, t3));
    }
    if (missed)
        state.SkipWithError("a keystroke did not rebuild the overlay");
    const double k = p95(key_us), p = p95(peer_us);
    state.counters["keystroke_p95_us"] = k;
    state.counters["edit_and_relayout_p95_us"] = p95(edit_us);
    state.counters["layout_formula_p95_us"] = p;
    state.counters["ratio"] = p > 0 ? k / p : 0;
    state.counters["ratio_goal_1_2"] = p > 0 && k / p <= 1.2 ? 1 : 0;
    state.counters["within_100us_gate"] = k <= 100 ? 1 : 0;
}
BENCHMARK(BM_MathPopoverKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv::ui
