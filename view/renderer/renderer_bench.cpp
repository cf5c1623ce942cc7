// The renderer's CPU time for the large-fixture document at 2200 × 1600 pixels (1100 × 800
// points at scale 2) with a small interface overlay: prepare for a first frame (a fresh view
// and renderer: layout, bakes, glyph rasterising and uploads) and for a steady frame (nothing
// changed), each beside the peer build_scene alone over an in-memory atlas, the same work
// without the GPU; and whole frames per second off screen on the device found (lavapipe on the
// test machines), beside frames that only clear the target. Ratios are ours over the peer's.
// Last, the frames a window draws where they changed: the frame after one typed character and a
// caret-blink frame, each against a whole redraw of the same scene in the same run, in CPU time
// of every thread (lavapipe's included) until the GPU has finished.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "bench/fixture/fixture.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/layout/fonts.hpp"
#include "view/renderer/capture.hpp"
#include "view/renderer/renderer.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

text::FontCollection& fonts() {
    static text::FontCollection f = builtin_font_context();
    return f;
}

const Document& document() {
    static const Document doc = parse_markdown(std::string(LARGE_FIXTURE));
    return doc;
}

EditorView fresh_view() {
    EditorView view = EditorView::with_layout(document(), TextLayout::from_fonts(fonts()));
    view.set_geometry(document(), Rect{0, 0, 1100, 800}, 2);
    return view;
}

Selection caret() {
    return Selection::caret(TextPoint{document().blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
}

Overlay interface_overlay(EditorView& view) {
    Overlay o;
    LabelStyle style;
    auto label = std::make_shared<const UiLabel>(shape_label(view.text_layout(), "Outline", style));
    o.push(Prim{Prim::Shadow{800, 28, 260, 96, 12, 18, Color{0, 0, 0, 60}}});
    o.push(Prim{Prim::Rect{800, 24, 260, 96, 12, Color{250, 250, 248, 255}}});
    o.push(Prim{Prim::Text{label, std::nullopt, 820, 44, Color{30, 30, 30, 255}}});
    o.push(Prim{Prim::Line{820, 84, 1040, 84, 1, Color{40, 90, 200, 255}}});
    return o;
}

gpu::GpuDevice& device() {
    static gpu::GpuDevice d = [] {
        auto opened = gpu::GpuDevice::open();
        if (!opened) {
            std::fprintf(stderr, "renderer_bench: %s\n", opened.error().text.c_str());
            std::abort();
        }
        return std::move(*opened);
    }();
    return d;
}

GpuRenderer fresh_renderer() {
    auto pipeline = GpuRenderer::create_pipeline(device(), gpu::GpuFormat::Rgba8Unorm);
    auto renderer = GpuRenderer::with_pipeline(device(), *pipeline);
    if (!renderer)
        std::abort();
    return std::move(*renderer);
}

// prepare alone, timed; the frame is then submitted and waited for outside the time.
Clock::duration timed_prepare(GpuRenderer& renderer, EditorView& view, const Selection& selection,
                              const Overlay& overlay) {
    auto encoder = device().begin_frame();
    const auto t0 = Clock::now();
    auto outcome = renderer.prepare(*encoder, view, document(), selection, false, &overlay);
    const auto t1 = Clock::now();
    if (!outcome || *outcome != FrameOutcome::Drawn)
        std::abort();
    auto done = device().submit(std::move(*encoder));
    renderer.recall_staging();
    (void)device().wait(*done);
    return t1 - t0;
}

// The peer: settling and build_scene with its retries, over an in-memory atlas.
struct ScenePeer {
    MemoryAtlasUpload upload{MASK_ATLAS_SIDE, COLOR_ATLAS_SIDE};
    GlyphAtlas atlas{MASK_ATLAS_SIDE, COLOR_ATLAS_SIDE, 16384};
    AtlasFonts atlas_fonts;
    std::vector<gpu::Instance> instances;

    Clock::duration run(EditorView& view, const Selection& selection) {
        const auto t0 = Clock::now();
        view.settle(document());
        const SceneFrame frame{0, 0, 2200, 1600, false, {}};
        atlas.begin_frame();
        while (auto full = build_scene(instances, atlas, upload, atlas_fonts, view, document(), selection, frame))
            atlas.apply_full(*full, upload);
        return Clock::now() - t0;
    }
};

void BM_PrepareFirstFrame(benchmark::State& state) {
    const Selection selection = caret();
    Clock::duration ours{}, peer{};
    std::size_t instances = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorView view = fresh_view();
        EditorView peer_view = fresh_view();
        GpuRenderer renderer = fresh_renderer();
        Overlay overlay = interface_overlay(view);
        ScenePeer scene;
        state.ResumeTiming();
        const auto t = timed_prepare(renderer, view, selection, overlay);
        state.SetIterationTime(seconds(t));
        ours += t;
        peer += scene.run(peer_view, selection);
        instances = renderer.instances().size();
    }
    state.counters["instances"] = double(instances);
    state.counters["peer_build_scene_ms"] = 1e3 * seconds(peer) / double(state.iterations());
    state.counters["ratio_over_build_scene"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_PrepareFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_PrepareSteadyFrame(benchmark::State& state) {
    const Selection selection = caret();
    EditorView view = fresh_view();
    EditorView peer_view = fresh_view();
    GpuRenderer renderer = fresh_renderer();
    Overlay overlay = interface_overlay(view);
    ScenePeer scene;
    timed_prepare(renderer, view, selection, overlay);
    scene.run(peer_view, selection);
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const auto t = timed_prepare(renderer, view, selection, overlay);
        state.SetIterationTime(seconds(t));
        ours += t;
        peer += scene.run(peer_view, selection);
    }
    state.counters["instances"] = double(renderer.instances().size());
    state.counters["overlay_conversions"] = double(renderer.counters().overlay_conversions);
    state.counters["peer_build_scene_us"] = 1e6 * seconds(peer) / double(state.iterations());
    state.counters["ratio_over_build_scene"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_PrepareSteadyFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Whole frames off screen, submitted and waited for one at a time; the peer clears the same
// target and draws nothing.
void BM_OffscreenFramesPerSecond(benchmark::State& state) {
    const Selection selection = caret();
    EditorView view = fresh_view();
    GpuRenderer renderer = fresh_renderer();
    Overlay overlay = interface_overlay(view);
    auto target = gpu::create_offscreen_target(device(), 2200, 1600);
    if (!target)
        std::abort();
    auto frame = [&] {
        auto f = render_offscreen(device(), renderer, *target, view, document(), selection, false, &overlay, false);
        if (!f)
            std::abort();
        (void)device().wait(f->submission);
    };
    auto clear_only = [&] {
        auto encoder = device().begin_frame();
        { auto pass = encoder->begin_pass(target->texture, {0, 0, 0, 0}); }
        auto done = device().submit(std::move(*encoder));
        (void)device().wait(*done);
    };
    frame();
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame();
        const auto t1 = Clock::now();
        clear_only();
        const auto t2 = Clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        ours += t1 - t0;
        peer += t2 - t1;
    }
    state.counters["frames_per_second"] = double(state.iterations()) / seconds(ours);
    state.counters["peer_clears_per_second"] = double(state.iterations()) / seconds(peer);
    state.counters["ratio_over_clear"] = seconds(ours) / seconds(peer);
    state.SetLabel(device().info().name);
}
BENCHMARK(BM_OffscreenFramesPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One frame into the kept target, waited for; its CPU time.
double timed_frame(GpuRenderer& renderer, const gpu::OffscreenTarget& target, EditorView& view,
                   const EditorEngine& engine, bool focused, const Overlay& overlay, bool retained) {
    const double t0 = cpu_seconds();
    auto encoder = device().begin_frame();
    auto outcome = renderer.prepare(*encoder, view, engine.document(), engine.selection(), focused, &overlay);
    if (!outcome || *outcome != FrameOutcome::Drawn)
        std::abort();
    if (!renderer.draw(*encoder, target.texture, retained, {1, 1, 1, 1}))
        std::abort();
    auto done = device().submit(std::move(*encoder));
    renderer.recall_staging();
    (void)device().wait(*done);
    return cpu_seconds() - t0;
}

void BM_DamageFramesAgainstWholeFrames(benchmark::State& state) {
    EditorEngine engine(parse_markdown(std::string(LARGE_FIXTURE)));
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(fonts()));
    view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
    // A paragraph near the middle, on screen, with the caret in it.
    const auto& blocks = engine.document().blocks();
    std::size_t i = blocks.size() / 2;
    while (!blocks[i].kind.is<BlockKind::Paragraph>())
        ++i;
    view.scroll_to(view.height_index().top_at(i));
    view.settle(engine.document());
    engine.dispatch(EditCommand::SetSelection{
        Selection::caret(TextPoint{blocks[i].id, SubTarget::body(), 20, Affinity::Downstream})});
    GpuRenderer renderer = fresh_renderer();
    Overlay overlay = interface_overlay(view);
    auto target = gpu::create_offscreen_target(device(), 2200, 1600);
    if (!target)
        std::abort();
    bool focused = true;
    timed_frame(renderer, *target, view, engine, focused, overlay, false);
    double typed = 0, blink = 0, whole = 0;
    for (auto _ : state) {
        const auto out = engine.dispatch(EditCommand::InsertText{"x"});
        view.sync_dirty(engine.document(), out);
        view.ensure_caret_visible(engine.document(), engine.selection());
        typed += timed_frame(renderer, *target, view, engine, focused, overlay, true);
        focused = !focused;
        blink += timed_frame(renderer, *target, view, engine, focused, overlay, true);
        // The peer: the same scene drawn whole.
        whole += timed_frame(renderer, *target, view, engine, focused, overlay, false);
    }
    const double n = double(state.iterations());
    state.counters["whole_frame_cpu_ms"] = 1e3 * whole / n;
    state.counters["typed_frame_cpu_ms"] = 1e3 * typed / n;
    state.counters["blink_frame_cpu_ms"] = 1e3 * blink / n;
    state.counters["typed_over_whole"] = typed / whole;
    state.counters["blink_over_whole"] = blink / whole;
    std::printf("frame after a typed character / whole frame (CPU time): %.3f (goal <= 0.15)\n", typed / whole);
    std::printf("caret-blink frame / whole frame (CPU time): %.3f (goal <= 0.05)\n", blink / whole);
    state.SetLabel(device().info().name);
}
BENCHMARK(BM_DamageFramesAgainstWholeFrames)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
