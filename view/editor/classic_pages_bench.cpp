// Classic Page mode against its peers, ratios printed as counters:
// - a keystroke on page 3 of a 40-page plan (dispatch + sync_dirty + settle) against the same
//   keystroke in Responsive mode (goal ≤ 1.25): the letters' wall time, and the CPU time of the
//   letters with their undoing, which holds on a loaded machine;
// - settling a plan in steps of 8 blocks against shaping the same blocks alone, at 40 and 400
//   pages (goal ≤ 1.2);
// - locating a point four pages after a settled start against paginating the whole document at
//   once (goal ≤ 0.05).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "view/editor/classic_units.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"
#include "view/pagination/pagination.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

text::FontCollection& fonts() {
    static text::FontCollection f = builtin_font_context();
    return f;
}

EditorView view_of(const Document& doc, LayoutMode mode) {
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(fonts()));
    view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
    view.set_layout_mode(doc, mode);
    return view;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// This thread's CPU time: unlike the wall clock it does not count the time other processes on a
// loaded machine hold the core.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// About four paragraphs a page, a heading every nine.
std::string pages_markdown(std::size_t pages) {
    static constexpr const char* W[] = {"page", "margin", "paper", "sheet", "column", "line", "word", "break"};
    std::string md;
    for (std::size_t i = 0; i < pages * 4; ++i) {
        if (i % 9 == 0)
            md += "## Section " + std::to_string(i) + "\n\n";
        for (std::size_t w = 0; w < 110; ++w)
            md += std::string(w ? " " : "") + W[(w * 7 + i) % 8];
        md += "\n\n";
    }
    return md;
}

void settle_exact(EditorView& view, const Document& doc) {
    while (view.settle_pages_step(doc, 8)) {
    }
}

struct Typing {
    EditorEngine engine;
    EditorView view;
};

Typing typing_on_page_three(LayoutMode mode) {
    EditorEngine engine(parse_markdown(pages_markdown(40)));
    EditorView view = view_of(engine.document(), LayoutMode::Classic);
    settle_exact(view, engine.document());
    // The second block of page 3, in either mode.
    const std::size_t at = *view.height_index().index_of(view.classic().checkpoints.at(2).block.value) + 1;
    const BlockId block = engine.document().blocks().at(at).id;
    if (mode == LayoutMode::Responsive)
        view = view_of(engine.document(), mode);
    Typing t{std::move(engine), std::move(view)};
    const Selection caret = Selection::caret(TextPoint{block, SubTarget::body(), 10, Affinity::Downstream});
    t.engine.dispatch(EditCommand::SetSelection{caret});
    t.view.ensure_caret_visible(t.engine.document(), caret);
    return t;
}

// One typed letter and its undoing; only the letter is timed.
[[gnu::always_inline]] inline double type_letter(Typing& t) {
    const auto t0 = Clock::now();
    const DispatchOutcome out = t.engine.dispatch(EditCommand::InsertText{"a"});
    t.view.sync_dirty(t.engine.document(), out);
    t.view.ensure_caret_visible(t.engine.document(), t.engine.selection());
    const double spent = seconds(Clock::now() - t0);
    const DispatchOutcome back = t.engine.dispatch(EditCommand::DeleteBackward{});
    t.view.sync_dirty(t.engine.document(), back);
    t.view.ensure_caret_visible(t.engine.document(), t.engine.selection());
    return spent;
}

// One name per mode, so that an instruction profiler counts each alone:
// valgrind --tool=callgrind --toggle-collect='*classic_letter*' (or '*responsive_letter*').
[[gnu::noipa]] double classic_letter(Typing& t) { return type_letter(t); }
[[gnu::noipa]] double responsive_letter(Typing& t) { return type_letter(t); }

// The letters' wall time; `cpu` gains the CPU time of the letters with their undoing.
double keystroke_seconds(Typing& t, double (*letter)(Typing&), int count, double& cpu) {
    double total = 0;
    const double c0 = thread_cpu_seconds();
    for (int i = 0; i < count; ++i)
        total += letter(t);
    cpu += thread_cpu_seconds() - c0;
    return total;
}

void BM_ClassicKeystrokeOnPageThree(benchmark::State& state) {
    Typing classic = typing_on_page_three(LayoutMode::Classic);
    Typing flow = typing_on_page_three(LayoutMode::Responsive);
    double c = 0, r = 0, c_cpu = 0, r_cpu = 0;
    const auto shaped_c = classic.view.text_layout().shaping_count(), shaped_r = flow.view.text_layout().shaping_count();
    for (auto _ : state) {
        c += keystroke_seconds(classic, classic_letter, 20, c_cpu);
        r += keystroke_seconds(flow, responsive_letter, 20, r_cpu);
    }
    state.counters["classic_shapings"] = double(classic.view.text_layout().shaping_count() - shaped_c) / (40.0 * state.iterations());
    state.counters["responsive_shapings"] = double(flow.view.text_layout().shaping_count() - shaped_r) / (40.0 * state.iterations());
    state.counters["classic_us"] = c * 1e6 / (20.0 * state.iterations());
    state.counters["responsive_us"] = r * 1e6 / (20.0 * state.iterations());
    state.counters["classic_over_responsive"] = r > 0 ? c / r : 0;
    state.counters["cpu_classic_over_responsive"] = r_cpu > 0 ? c_cpu / r_cpu : 0;
    state.counters["goal"] = 1.25;
}
BENCHMARK(BM_ClassicKeystrokeOnPageThree)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_SettleStepAgainstShapingItsBlocks(benchmark::State& state) {
    const Document doc = parse_markdown(pages_markdown(static_cast<std::size_t>(state.range(0))));
    double settle = 0, shape = 0;
    std::size_t steps = 0;
    for (auto _ : state) {
        EditorView paged = view_of(doc, LayoutMode::Classic);
        const auto t0 = Clock::now();
        while (paged.settle_pages_step(doc, 8))
            ++steps;
        settle += seconds(Clock::now() - t0);
        // The peer: the same blocks shaped at the same width, nothing else.
        EditorView alone = view_of(doc, LayoutMode::Classic);
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < alone.height_index().len(); ++i)
            alone.shape_block(doc, i);
        shape += seconds(Clock::now() - t1);
    }
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["settle_over_shaping"] = shape > 0 ? settle / shape : 0;
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_SettleStepAgainstShapingItsBlocks)->Arg(40)->Arg(400)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_LocateFourPagesOn(benchmark::State& state) {
    const Document doc = parse_markdown(pages_markdown(200));
    EditorView view = view_of(doc, LayoutMode::Classic);
    settle_exact(view, doc);
    std::vector<pagination::BreakUnit> units;
    {
        classic::Units source(view, doc);
        for (std::uint64_t i = 0;; ++i) {
            const auto reply = source.unit(i);
            if (reply.status != pagination::UnitReply::Status::Ready)
                break;
            units.push_back(*reply.unit);
        }
    }
    const auto& cps = view.classic().checkpoints;
    const std::size_t k = 50;
    const std::size_t target = *view.height_index().index_of(cps.at(k + 3).block.value) + 1;
    double locate = 0, all = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(view.locate_on_pages(doc, k, cps[k], target, 0, 4));
        locate += seconds(Clock::now() - t0);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(pagination::paginate_all(view.classic().page, units));
        all += seconds(Clock::now() - t1);
    }
    state.counters["locate_over_paginate_all"] = all > 0 ? locate / all : 0;
    state.counters["goal"] = 0.05;
}
BENCHMARK(BM_LocateFourPagesOn)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
