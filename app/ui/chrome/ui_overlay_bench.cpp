// The overlay build inside frame drawing. An unchanged rebuild (something below the top bar
// changed, so the cached top bar costs two toned appends and the copy of its regions) reports
// its p95 against the 100 µs gate; a rebuild after the pointer moved between two tabs repaints
// the top bar as well. Both run beside the same peer, the per-frame decision alone (an update
// where nothing changed), and print their ratio to it.
//
// The rebuild per keystroke with the selection pill (its heading menu open) and the drawer's
// Format tab showing runs beside the same rebuild of a window without them: each keystroke
// moves the selection's end by one character, so the pill is placed and drawn afresh and the
// Format tab's context derived again. It reports both p95s, their ratio and the 100 µs gate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/overlay.hpp"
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

struct Frame {
    VirtualClock clock;
    EditorEngine engine{prose()};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    Chrome chrome{true, clock};
    EditorSnapshot snapshot;
    std::vector<Rect> tabs;

    Frame() {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        snapshot = snapshot::editor(engine);
        chrome.set_tabs(true, {{"notes.md", false, true}, {"draft.md", true, false}, {"Untitled", false, false}});
        chrome.set_title("notes.md", false);
        chrome.set_conflict_banner(true);
        chrome.set_status_message("Saved");
        clock.advance(1s);
        chrome.update(view, engine, snapshot, inputs());
        for (const HitRegion& r : chrome.hit_regions)
            if (r.target.kind == HitKind::Tab)
                tabs.push_back(r.rect);
    }
    ChromeFrameInputs inputs() const { return {clock.now(), 1100, 800, 0, false, false}; }
    bool step() {
        clock.advance(16ms);
        return chrome.update(view, engine, snapshot, inputs());
    }
    // Something below the top bar changed.
    bool unchanged_rebuild() {
        chrome.bump();
        return step();
    }
    bool hover_rebuild(std::size_t i) {
        const Rect& r = tabs[i % tabs.size()];
        chrome.tick_fade(clock.now(), r.x + r.width / 2, r.y + r.height / 2);
        return step();
    }
};

template <class F>
void against_peer(benchmark::State& state, Frame& f, F&& rebuild, const char* gate) {
    std::vector<double> build_us, peer_us;
    std::size_t i = 0, missed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        missed += !rebuild(i++);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(f.step());
        const auto t2 = Clock::now();
        build_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        peer_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    if (missed)
        state.SkipWithError("a frame that should rebuild did not");
    const double b = p95(build_us), p = p95(peer_us);
    state.counters["rebuild_p95_us"] = b;
    state.counters["decision_p95_us"] = p;
    state.counters["ratio"] = p > 0 ? b / p : 0;
    if (gate)
        state.counters[gate] = b <= 100 ? 1 : 0;
}

void BM_UnchangedRebuild(benchmark::State& state) {
    Frame f;
    const std::uint64_t before = f.chrome.header_cache->rebuilds;
    against_peer(state, f, [&](std::size_t) { return f.unchanged_rebuild(); }, "within_100us_gate");
    if (f.chrome.header_cache->rebuilds != before)
        state.SkipWithError("the top bar was repainted");
}
BENCHMARK(BM_UnchangedRebuild)->Unit(benchmark::kMicrosecond);

void BM_HoverRebuild(benchmark::State& state) {
    Frame f;
    if (f.tabs.size() < 2) {
        state.SkipWithError("no tabs drawn");
        return;
    }
    against_peer(state, f, [&](std::size_t i) { return f.hover_rebuild(i); }, nullptr);
}
BENCHMARK(BM_HoverRebuild)->Unit(benchmark::kMicrosecond);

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
