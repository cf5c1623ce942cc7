// Baking an 800-point slice of one long block (400 fields, 800 decorations, about 12,000 points):
// the painters with their binary searches and the decoration index, beside a peer that pushes the
// same block's every glyph run and decoration without choosing. Both run warm against the same
// in-memory atlas; the ratio is ours over the peer's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <string>

#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

CachedBlockLayout long_block() {
    TextLayout layout = testing::builtin_text_layout();
    CachedBlockLayout block;
    float y = 0;
    for (int i = 0; i < 400; ++i) {
        block.fields.push_back(testing::shape_field(
            layout, RichText::plain("Item " + std::to_string(i) + ": a task with a few words to draw"), 600, 26, y));
        Decoration box;
        box.y = y + 4, box.w = 16, box.h = 16, box.radius = 3, box.color = color_role::BORDER;
        Decoration tick = box;
        tick.shape = DecorationShape::Segment, tick.stroke = 1.5f, tick.above_text = true, tick.rising = true;
        block.decorations.push_back(box);
        block.decorations.push_back(tick);
        y += 30;
    }
    block.height = y;
    return block;
}

void BM_PaintLongBlockSlice(benchmark::State& state) {
    const CachedBlockLayout block = long_block();
    testing::Painter painter;
    const float k = 2, top = 5000 - 160, bottom = 5800 + 160;
    BakeLayers ours_bake, peer_bake;
    std::optional<DecorationIndex> index;
    const std::uint8_t ink[4] = {0x1c, 0x1c, 0x1a, 0xff};
    auto peer = [&] {
        peer_bake.clear();
        for (const Decoration& d : block.decorations)
            emit_scene_decoration(peer_bake, d, painter.palette, k);
        for (const Field& f : block.fields)
            for (const auto& run : f.layout.runs()) {
                AtlasRun r = painter.fonts.run_of(run);
                (void)painter.atlas.push_run(r, painter.upload, peer_bake.glyph_layer, ink, k, k * f.origin_x,
                                             k * f.origin_y);
            }
    };
    peer();  // warm the atlas with every glyph
    Clock::duration ours{}, theirs{};
    std::size_t instances = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        ours_bake.clear();
        auto ctx = painter.context(k);
        benchmark::DoNotOptimize(paint_block_layout(ours_bake, index, block, top, bottom, false, ctx));
        const Clock::time_point t1 = Clock::now();
        peer();
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        instances = ours_bake.glyph_layer.size() + ours_bake.base_layer.size() + ours_bake.fill_layer.size();
    }
    state.counters["instances"] = double(instances);
    state.counters["peer_instances"] = double(peer_bake.glyph_layer.size() + peer_bake.base_layer.size() +
                                              peer_bake.fill_layer.size());
    state.counters["ratio_over_unselected"] = seconds(ours) / seconds(theirs);
}
BENCHMARK(BM_PaintLongBlockSlice);

}  // namespace
}  // namespace morv
