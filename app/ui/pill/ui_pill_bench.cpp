// The overlay rebuild per keystroke with the selection pill (and its open style menu) and the
// drawer's Format tab showing, beside its peer in the same run: the same rebuild of a window
// without them (ui_overlay_bench's unchanged rebuild). Each keystroke moves the selection's end
// by one character, so the pill is placed and drawn afresh and the Format tab's context is
// derived again. Reports both p95s, their ratio and whether the rebuild keeps within the 100 µs
// interface upkeep gate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

Document prose() {
    std::vector<BlockKind> kinds;
    for (int i = 0; i < 40; ++i)
        kinds.push_back(BlockKind::Paragraph{RichText::plain("The quick brown fox jumps over the lazy dog, twice.")});
    return Document::from_kinds(false, std::move(kinds));
}

double p95(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

struct Window {
    VirtualClock clock;
    EditorEngine engine{prose()};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    Chrome chrome{true, clock};
    bool pill = false;
    std::size_t step_count = 0;

    explicit Window(bool with_pill) : pill(with_pill) {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        chrome.set_tabs(true, {{"notes.md", false, true}, {"draft.md", true, false}});
        chrome.set_title("notes.md", false);
        if (pill) {
            chrome.set_pill_expanded(true);
            chrome.open_pill_menu(1);
            toggle_drawer(chrome.drawer, engine.document());
            show_drawer_tab(chrome.drawer, DrawerTab::Format, engine.document());
        }
        select(9);
        clock.advance(1s);
        update();
    }
    void select(std::size_t end) {
        const BlockId block = engine.document().blocks()[3].id;
        const std::size_t start = pill ? 4 : end;
        engine.dispatch(EditCommand::SetSelection{Selection{TextPoint{block, SubTarget::body(), start, Affinity::Downstream},
                                                            TextPoint{block, SubTarget::body(), end, Affinity::Downstream},
                                                            std::nullopt, std::nullopt}});
    }
    bool update() {
        clock.advance(16ms);
        return chrome.update(view, engine, snapshot::editor(engine), {clock.now(), 1100, 800, 0, false, false});
    }
    // One keystroke: the selection grows or shrinks by a character, then the frame's update.
    bool keystroke() {
        select(9 + (++step_count % 8));
        chrome.bump();
        return update();
    }
    bool shows_pill() const { return chrome.widgets.link_box.has_value(); }
};

void BM_RebuildWithPillAndFormatTab(benchmark::State& state) {
    Window with(true), without(false);
    if (!with.shows_pill() || !with.chrome.drawer.open) {
        state.SkipWithError("the pill or the Format tab is not drawn");
        return;
    }
    std::vector<double> with_us, without_us;
    std::size_t missed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        missed += !with.keystroke();
        const auto t1 = Clock::now();
        missed += !without.keystroke();
        const auto t2 = Clock::now();
        with_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        without_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    if (missed)
        state.SkipWithError("a keystroke that should rebuild did not");
    const double a = p95(with_us), b = p95(without_us);
    state.counters["with_pill_p95_us"] = a;
    state.counters["without_p95_us"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.counters["gate_ratio"] = a / 100;
    state.counters["within_100us_gate"] = a <= 100 ? 1 : 0;
}
BENCHMARK(BM_RebuildWithPillAndFormatTab)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv::ui
