// A hit test (interactive, as a press or a hover asks it) at random points of a 120,000-cell
// table (40 columns × 3,000 rows) beside the same in a 10-cell table (the peer), in one run,
// both viewed in their middle; `ratio` is the large over the small, the goal at most 3. A
// vertical caret move through the large table is timed too, over the same move in the small one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "core/markdown/read.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

std::string table(std::size_t columns, std::size_t rows) {
    std::string s = "|";
    for (std::size_t c = 0; c < columns; ++c)
        s += " h" + std::to_string(c) + " |";
    s += "\n|";
    for (std::size_t c = 0; c < columns; ++c)
        s += " --- |";
    s += "\n";
    for (std::size_t r = 0; r < rows; ++r) {
        s += "|";
        for (std::size_t c = 0; c < columns; ++c)
            s += " " + std::to_string(r * columns + c) + " |";
        s += "\n";
    }
    return "Above the table.\n\n" + s + "\nBelow the table.\n";
}

struct Viewed {
    Document doc;
    EditorView view;
    explicit Viewed(std::string markdown)
        : doc(parse_markdown(markdown)),
          view(EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()))) {
        view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
        view.settle(doc);
        // The middle of the table.
        const double top = 72 + view.height_index().top_at(1);
        const double height = view.layouts().at(doc.blocks()[1].id).height;
        view.scroll_to(top + height / 2 - 400);
        view.settle(doc);
    }
    // The viewport band the table covers.
    std::pair<float, float> band() const {
        const auto p = view.placement_at(1, 0);
        const double height = view.layouts().at(doc.blocks()[1].id).height;
        const float y0 = static_cast<float>(std::max(p->top, 0.0));
        const float y1 = static_cast<float>(std::min(p->top + height - 20, 800.0));
        return {y0, std::max(y1, y0 + 1)};
    }
};

void BM_HitTestTable120kCellsOver10(benchmark::State& state) {
    Viewed large(table(40, 3000)), small(table(2, 4));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(60, 1000);
    const auto [l0, l1] = large.band();
    const auto [s0, s1] = small.band();
    std::uniform_real_distribution<float> ly(l0, l1), sy(s0, s1);
    double t_large = 0, t_small = 0;
    constexpr int N = 200;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(large.view.hit_test(large.doc, true, x(rng), ly(rng)));
        const auto t1 = Clock::now();
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(small.view.hit_test(small.doc, true, x(rng), sy(rng)));
        const auto t2 = Clock::now();
        t_large += std::chrono::duration<double>(t1 - t0).count();
        t_small += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) * N;
    state.counters["large_us"] = t_large / n * 1e6;
    state.counters["small_us"] = t_small / n * 1e6;
    state.counters["ratio"] = t_large / t_small;
}
BENCHMARK(BM_HitTestTable120kCellsOver10)->Unit(benchmark::kMillisecond);

// Down and Up from a cell in the middle of each table, the caret kept in the table.
void BM_VerticalMoveTable120kCellsOver10(benchmark::State& state) {
    Viewed large(table(40, 3000)), small(table(2, 4));
    auto caret = [](const Viewed& v, std::size_t row) {
        return Selection::caret(TextPoint{v.doc.blocks()[1].id, SubTarget{SubTarget::TableCell{row, 1}}, 0, Affinity::Downstream});
    };
    const Selection large_at = caret(large, 1500), small_at = caret(small, 2);
    double t_large = 0, t_small = 0;
    constexpr int N = 100;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(large.view.move_vertical(large.doc, large_at, i % 2 == 0, false));
        const auto t1 = Clock::now();
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(small.view.move_vertical(small.doc, small_at, i % 2 == 0, false));
        const auto t2 = Clock::now();
        t_large += std::chrono::duration<double>(t1 - t0).count();
        t_small += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) * N;
    state.counters["large_us"] = t_large / n * 1e6;
    state.counters["small_us"] = t_small / n * 1e6;
    state.counters["ratio"] = t_large / t_small;
}
BENCHMARK(BM_VerticalMoveTable120kCellsOver10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
