// build_scene of a full 1100 × 800 viewport of the large-fixture document at display scale 2:
// the first frame (every visible block baked) and a frame after a 40-point scroll (copies only).
// The peer is settling the same view, which every frame does first.
#include <benchmark/benchmark.h>

#include "core/markdown/read.hpp"
#include "bench/fixture/fixture.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

struct Bench {
    Document doc = parse_markdown(std::string(LARGE_FIXTURE));
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()));
    MemoryAtlasUpload upload{2048, 1024};
    GlyphAtlas atlas{2048, 1024, 16384};
    AtlasFonts fonts;
    std::vector<gpu::Instance> out;
    Selection selection;
    SceneFrame frame{0, 0, 2200, 1600, true, {}};

    Bench() {
        view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
        view.scroll_to(view.max_scroll() / 2);
        view.settle(doc);
        selection = Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    }
    void build() {
        atlas.begin_frame();
        while (auto full = build_scene(out, atlas, upload, fonts, view, doc, selection, frame))
            atlas.apply_full(*full, upload);
    }
};

void BM_FirstFrame(benchmark::State& state) {
    Bench b;
    b.build();  // glyphs rasterised once; the bakes are what is measured
    for (auto _ : state) {
        b.view.set_theme(b.view.theme() == Theme::PaperLight ? Theme::WarmSepia : Theme::PaperLight);
        b.build();
    }
    state.counters["instances"] = static_cast<double>(b.out.size());
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameAfterAScroll(benchmark::State& state) {
    Bench b;
    b.build();
    double step = 40;
    for (auto _ : state) {
        b.view.scroll_to(b.view.scroll() + step);
        step = -step;
        b.view.settle(b.doc);
        b.build();
    }
    state.counters["instances"] = static_cast<double>(b.out.size());
}
BENCHMARK(BM_FrameAfterAScroll)->Unit(benchmark::kMicrosecond);

void BM_SettlePeer(benchmark::State& state) {
    Bench b;
    double step = 40;
    for (auto _ : state) {
        b.view.scroll_to(b.view.scroll() + step);
        step = -step;
        b.view.settle(b.doc);
    }
}
BENCHMARK(BM_SettlePeer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
