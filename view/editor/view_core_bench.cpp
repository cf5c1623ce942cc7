// The keystroke path through the view: one edit in the middle of the large-fixture document,
// dispatch + sync_dirty + settle, with the engine's and the view's shares measured apart and
// their 95th percentiles reported next to the 1 ms goal. The peer is what a view that does not
// follow edits would pay: a fresh view of the edited document, settled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/markdown/read.hpp"
#include "bench/fixture/fixture.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

text::FontCollection& fonts() {
    static text::FontCollection f = builtin_font_context();
    return f;
}

EditorView view_of(const Document& doc) {
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(fonts()));
    view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
    return view;
}

double p95(std::vector<double>& samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

struct Session {
    EditorEngine engine;
    EditorView view;
    BlockId block;
};

Session session_in_the_middle() {
    EditorEngine engine(parse_markdown(std::string(LARGE_FIXTURE)));
    EditorView view = view_of(engine.document());
    Session s{std::move(engine), std::move(view), BlockId{}};
    // A paragraph near the middle, with the view scrolled to it.
    const auto& blocks = s.engine.document().blocks();
    std::size_t i = blocks.size() / 2;
    while (!blocks[i].kind.is<BlockKind::Paragraph>())
        ++i;
    s.block = blocks[i].id;
    s.view.scroll_to(s.view.height_index().top_at(i));
    s.view.settle(s.engine.document());
    s.engine.dispatch(EditCommand::SetSelection{Selection::caret(TextPoint{s.block, SubTarget::body(), 20, Affinity::Downstream})});
    return s;
}

// Runs `edit` and then `restore` (untimed) each iteration.
template <class Edit, class Restore>
void keystroke(benchmark::State& state, Edit edit, Restore restore) {
    Session s = session_in_the_middle();
    std::vector<double> engine_us, view_us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const DispatchOutcome out = edit(s.engine);
        const auto t1 = Clock::now();
        s.view.sync_dirty(s.engine.document(), out);
        s.view.settle(s.engine.document());
        const auto t2 = Clock::now();
        engine_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        view_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        state.PauseTiming();
        const DispatchOutcome back = restore(s.engine);
        s.view.sync_dirty(s.engine.document(), back);
        s.view.settle(s.engine.document());
        state.ResumeTiming();
    }
    // The peer: a fresh view of the same document, settled at the same place.
    const auto t0 = Clock::now();
    EditorView fresh = view_of(s.engine.document());
    fresh.scroll_to(s.view.scroll());
    fresh.settle(s.engine.document());
    const double peer_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    const double engine95 = p95(engine_us), view95 = p95(view_us);
    state.counters["engine_p95_us"] = engine95;
    state.counters["view_p95_us"] = view95;
    state.counters["total_p95_us"] = engine95 + view95;
    state.counters["goal_us"] = 1000;
    state.counters["fresh_view_us"] = peer_us;
    state.counters["fresh_over_view"] = view95 > 0 ? peer_us / view95 : 0;
}

void BM_TypeOneCharacter(benchmark::State& state) {
    keystroke(
        state, [](EditorEngine& e) { return e.dispatch(EditCommand::InsertText{"a"}); },
        [](EditorEngine& e) { return e.dispatch(EditCommand::DeleteBackward{}); });
}
BENCHMARK(BM_TypeOneCharacter)->Iterations(2000);

void BM_Backspace(benchmark::State& state) {
    keystroke(
        state, [](EditorEngine& e) { return e.dispatch(EditCommand::DeleteBackward{}); },
        [](EditorEngine& e) { return e.dispatch(EditCommand::InsertText{"x"}); });
}
BENCHMARK(BM_Backspace)->Iterations(2000);

void BM_Return(benchmark::State& state) {
    keystroke(
        state, [](EditorEngine& e) { return e.dispatch(EditCommand::SplitBlock{}); },
        [](EditorEngine& e) { return e.dispatch(EditCommand::DeleteBackward{}); });
}
BENCHMARK(BM_Return)->Iterations(1000);

// The layout share of the hostile table paste: a 39 × 256 table replaces a paragraph on screen.
void BM_TableReplacesAParagraph(benchmark::State& state) {
    Session s = session_in_the_middle();
    TableData table = TableData::empty(39, 256);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < table.rows[r].size(); ++c)
            table.rows[r][c] = RichText::plain("cell " + std::to_string(r * 256 + c));
    std::vector<double> view_us;
    for (auto _ : state) {
        state.PauseTiming();
        const DispatchOutcome in = s.engine.dispatch(EditCommand::Paste{{BlockKind::Table{table}}});
        state.ResumeTiming();
        const auto t0 = Clock::now();
        s.view.sync_dirty(s.engine.document(), in);
        s.view.settle(s.engine.document());
        view_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        state.PauseTiming();
        s.view.sync_dirty(s.engine.document(), s.engine.dispatch(EditCommand::Undo{}));
        s.view.settle(s.engine.document());
        state.ResumeTiming();
    }
    state.counters["view_p95_ms"] = p95(view_us) / 1000;
    state.counters["paste_goal_ms"] = 25;
}
BENCHMARK(BM_TableReplacesAParagraph)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
