// Hit testing and page motion over the large-fixture document, per call. Peers: the text
// layer's own point-to-cursor call on the same field (what a hit test adds to it), and paging by
// scrolling and settling alone (what moving the caret adds to it).
#include <benchmark/benchmark.h>

#include <random>

#include "core/markdown/read.hpp"
#include "bench/fixture/fixture.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"

namespace morv {
namespace {

// Times hit tests and page moves on one large document, each beside a peer that does part of the
// same work. The fonts and the document are function statics, built on first use and shared by the
// benchmarks, while each benchmark makes its own views. The hit benchmarks reuse one settled view;
// the paging ones build a fresh view per iteration with the timer paused and run until the scroll
// position stops changing.
text::FontCollection& fonts() {
    static text::FontCollection f = builtin_font_context();
    return f;
}

const Document& document() {
    static const Document doc = parse_markdown(std::string(LARGE_FIXTURE));
    return doc;
}

// Scrolls to the middle before settling, so that the blocks laid out are the ones around that
// position.
EditorView settled_view() {
    EditorView view = EditorView::with_layout(document(), TextLayout::from_fonts(fonts()));
    view.set_geometry(document(), Rect{0, 0, 1100, 800}, 2);
    view.scroll_to(view.max_scroll() / 2);
    view.settle(document());
    return view;
}

void BM_HitTest(benchmark::State& state) {
    EditorView view = settled_view();
    std::mt19937 rng(7);
    // Points come from the size of the viewport. Drawing two random numbers is part of the timed
    // loop here and in the peer, so that cost cancels in the comparison.
    std::uniform_real_distribution<float> x(0, 1100), y(0, 800);
    for (auto _ : state)
        benchmark::DoNotOptimize(view.hit_test(document(), true, x(rng), y(rng)));
}
BENCHMARK(BM_HitTest);

void BM_CursorAtPointPeer(benchmark::State& state) {
    EditorView view = settled_view();
    const auto placements = view.visible_blocks();
    const Field* field = nullptr;
    // The last visible block with a laid-out field wins. The pointer leads into the view's own
    // layout, so the view must stay alive and unchanged during the loop.
    for (const Placement& p : placements)
        if (const CachedBlockLayout* l = view.layout_of(view.display_id_at(p.index)); l && !l->fields.empty())
            field = &l->fields[0];
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 800), y(0, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(field->layout.cursor_at_point(x(rng), y(rng)));
}
BENCHMARK(BM_CursorAtPointPeer);

void BM_PageDownThroughTheDocument(benchmark::State& state) {
    std::size_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorView view = EditorView::with_layout(document(), TextLayout::from_fonts(fonts()));
        view.set_geometry(document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(document());
        Selection s = Selection::caret(TextPoint{document().blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
        state.ResumeTiming();
        // Starting at -1 makes the first move certain. The loop ends after a move that leaves the
        // scroll as it was, and that last move is counted too.
        for (double before = -1; view.scroll() != before; ++moves) {
            before = view.scroll();
            s = view.move_page(document(), s, true, false);
        }
    }
    state.counters["moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
    // An inverted rate is time divided by count, so this reads as seconds per move.
    state.counters["per_move"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageDownThroughTheDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollAndSettlePeer(benchmark::State& state) {
    std::size_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorView view = EditorView::with_layout(document(), TextLayout::from_fonts(fonts()));
        view.set_geometry(document(), Rect{0, 0, 1100, 800}, 2);
        view.settle(document());
        state.ResumeTiming();
        for (double before = -1; view.scroll() != before; ++moves) {
            before = view.scroll();
            // Each step is 680 points, 0.85 of the 800-point viewport; at the bottom the scroll no
            // longer changes and the loop ends.
            view.scroll_to(view.scroll() + 0.85 * 800);
            view.settle(document());
        }
    }
    state.counters["per_move"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollAndSettlePeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morv
