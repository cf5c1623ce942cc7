// Search highlights cost what is visible, not what matched: the one-letter query "e" over a
// 100,000-paragraph document (hundreds of thousands of matches) beside a query with 100
// matches, at the top, the middle and the end.
#include <benchmark/benchmark.h>

#include "core/search/search.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

const Document& document() {
    static const Document doc = [] {
        std::vector<BlockKind> kinds;
        for (int i = 0; i < 100000; ++i) {
            std::string text = "The quick brown fox jumps over the lazy dog near the river bank";
            if (i % 1000 == 0)
                text += " needle";
            kinds.push_back(BlockKind::Paragraph{RichText::plain(std::move(text))});
        }
        return Document::from_kinds(false, std::move(kinds));
    }();
    return doc;
}

void run(benchmark::State& state, std::string_view query) {
    EditorView view = EditorView::with_layout(document(), TextLayout::from_fonts(testing::builtin_fonts()));
    view.set_geometry(document(), Rect{0, 0, 1100, 800}, 2);
    const auto matches = search::search(document(), query, false);
    view.set_search_highlights(matches, matches.size() / 2);
    const double where = static_cast<double>(state.range(0)) / 2;  // 0 top, 1 middle, 2 end
    view.scroll_to(view.max_scroll() * where);
    view.settle(document());
    std::size_t rects = 0;
    for (auto _ : state) {
        const auto out = view.visible_search_rects(document());
        rects = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["matches"] = static_cast<double>(matches.size());
    state.counters["rects"] = static_cast<double>(rects);
}

void BM_VisibleSearchRects_OneLetter(benchmark::State& state) { run(state, "e"); }
void BM_VisibleSearchRects_HundredMatches(benchmark::State& state) { run(state, "needle"); }
BENCHMARK(BM_VisibleSearchRects_OneLetter)->DenseRange(0, 2);
BENCHMARK(BM_VisibleSearchRects_HundredMatches)->DenseRange(0, 2);

}  // namespace
}  // namespace morv
