// Chrome::update on a frame where nothing drawn changed: the per-frame decision alone (the
// panels' derived state, the gathered inputs and their comparison with the last build), in the
// same run as copying the chrome, with the ratio of the two. The window shows three tabs, an
// open drawer and a selection, so the pill, the drawer model and the top-bar key all take part.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/ui/chrome/chrome.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;

Document prose() {
    std::vector<BlockKind> kinds;
    for (int i = 0; i < 40; ++i)
        kinds.push_back(BlockKind::Paragraph{RichText::plain("The quick brown fox jumps over the lazy dog, twice.")});
    return Document::from_kinds(false, std::move(kinds));
}

struct Frame {
    VirtualClock clock;
    EditorEngine engine{prose()};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    Chrome chrome{true, clock};
    EditorSnapshot snapshot;

    Frame() {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        const BlockId first = engine.document().blocks()[0].id;
        engine.dispatch(EditCommand::SetSelection{Selection{TextPoint{first, SubTarget{}, 4, Affinity::Downstream},
                                                            TextPoint{first, SubTarget{}, 15, Affinity::Downstream},
                                                            std::nullopt, std::nullopt}});
        snapshot = snapshot::editor(engine);
        chrome.set_tabs(true, {{"notes.md", false, true}, {"draft.md", true, false}, {"Untitled", false, false}});
        chrome.set_title("notes.md", false);
        show_drawer_tab(chrome.drawer, DrawerTab::Window, engine.document());
        clock.advance(1s);
        chrome.update(view, engine, snapshot, inputs());
    }
    ChromeFrameInputs inputs() const { return {clock.now(), 1100, 800, 0, false, false}; }
    bool step() {
        clock.advance(16ms);
        return chrome.update(view, engine, snapshot, inputs());
    }
};

void BM_UpdateNothingChanged(benchmark::State& state) {
    Frame f;
    std::size_t rebuilt = 0;
    for (auto _ : state)
        rebuilt += f.step();
    if (rebuilt)
        state.SkipWithError("an unchanged frame rebuilt the overlay");
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_UpdateNothingChanged)->Unit(benchmark::kNanosecond);

void BM_CopyChrome(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        Chrome copy = f.chrome;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyChrome)->Unit(benchmark::kNanosecond);

// The decision over one copy of the chrome (> 1: deciding costs less than copying the state it
// decides over).
void BM_UpdateRatio(benchmark::State& state) {
    Frame f;
    double decide = 0, copy = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f.step());
        const auto t1 = std::chrono::steady_clock::now();
        Chrome c = f.chrome;
        benchmark::DoNotOptimize(c);
        const auto t2 = std::chrono::steady_clock::now();
        decide += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["update_ns"] = decide / n * 1e9;
    state.counters["copy_ns"] = copy / n * 1e9;
    state.counters["ratio"] = copy / decide;
}
BENCHMARK(BM_UpdateRatio)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace morv::ui
