// The overlay rebuild with the settings window open, as every press on it causes, against the
// same rebuild without it in the same run (the peer), for each page; prints both p95s, their
// ratio and whether the settings rebuild stays within the overlay's 100 µs gate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/settings/settings.hpp"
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

    explicit Frame(std::optional<SettingsPage> page) {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(engine.document());
        snapshot = snapshot::editor(engine);
        chrome.set_tabs(true, {{"notes.md", false, true}, {"draft.md", true, false}});
        chrome.set_title("notes.md", false);
        if (page) {
            toggle_settings(chrome, Preferences{});
            chrome.settings->page = *page;
            set_settings_cache_status(chrome, "12 files · 3.4 MB");
        }
        clock.advance(1s);
        rebuild();
    }
    // What a press does to the chrome: a bump, then the next frame rebuilds.
    bool rebuild() {
        chrome.bump();
        clock.advance(16ms);
        return chrome.update(view, engine, snapshot, {clock.now(), 1100, 800, 0, false, false});
    }
};

void BM_SettingsRebuild(benchmark::State& state) {
    Frame open(SettingsPage(state.range(0)));
    Frame closed(std::nullopt);
    std::vector<double> settings_us, peer_us;
    std::size_t missed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        missed += !open.rebuild();
        const auto t1 = Clock::now();
        missed += !closed.rebuild();
        const auto t2 = Clock::now();
        settings_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        peer_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    if (missed)
        state.SkipWithError("a frame that should rebuild did not");
    const double s = p95(settings_us), p = p95(peer_us);
    state.counters["settings_p95_us"] = s;
    state.counters["without_p95_us"] = p;
    state.counters["ratio"] = p > 0 ? s / p : 0;
    state.counters["within_100us_gate"] = s <= 100 ? 1 : 0;
}
// General, Appearance, Editor & Canvas, Files & Assets.
BENCHMARK(BM_SettingsRebuild)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv::ui
