// One pointer motion during a selection drag over the large-fixture document: the view's drag
// selection, the engine's set-selection and the view following it, per event, beside the peer
// every motion pays anyway, the hit test at the point.
#include <benchmark/benchmark.h>

#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

struct Drag {
    EditorEngine engine{parse_markdown(std::string(LARGE_FIXTURE))};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    Selection anchor;

    Drag() {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        view.scroll_to(view.max_scroll() / 2);
        view.settle(engine.document());
        anchor = *view.click_selection(engine.document(), engine.selection(), 1, false, 300, 200);
        engine.dispatch(EditCommand::SetSelection{anchor});
    }
};

void BM_SelectionDragMotion(benchmark::State& state) {
    Drag d;
    float y = 220;
    for (auto _ : state) {
        y = y > 700 ? 220 : y + 7;
        auto selection = d.view.drag_selection(d.engine.document(), d.anchor, 500, y);
        if (selection && !(*selection == d.engine.selection())) {
            auto outcome = d.engine.dispatch(EditCommand::SetSelection{*selection});
            d.view.sync_dirty(d.engine.document(), outcome);
            d.view.settle(d.engine.document());
        }
    }
}
BENCHMARK(BM_SelectionDragMotion)->Unit(benchmark::kMicrosecond);

void BM_HitTestAlone(benchmark::State& state) {
    Drag d;
    float y = 220;
    for (auto _ : state) {
        y = y > 700 ? 220 : y + 7;
        benchmark::DoNotOptimize(d.view.hit_test(d.engine.document(), false, 500, y));
    }
}
BENCHMARK(BM_HitTestAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
