// One capture-window frame at 2,200 × 1,600 pixels (the window refreshed, its interface updated,
// the frame rendered and read back) beside the renderer's bare off-screen frame of the same
// document and size with its read-back (goal: at most 1.2 times as long); and save_png of that
// frame beside ImageMagick's convert writing the same RGBA as PNG. Ratios are ours over the
// peer's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

OffscreenGpu& shared_gpu() {
    static OffscreenGpu* gpu = [] {
        std::FILE* quiet = std::fopen("/dev/null", "w");
        auto opened = open_offscreen_gpu(quiet ? quiet : stderr);
        if (!opened)
            std::abort();
        return new OffscreenGpu(std::move(*opened));
    }();
    return *gpu;
}

void BM_CaptureWindowFrame(benchmark::State& state) {
    OffscreenGpu& gpu = shared_gpu();
    CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::PaperLight, 1100, 800);
    // The peer: the same document in a bare view, drawn by a renderer of its own into a target
    // of the same size and read back, with no interface and no refresh.
    EditorEngine engine(parse_markdown(release_plan_fixture()));
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
    auto pipeline = GpuRenderer::create_pipeline(gpu.device(), gpu::GpuFormat::Rgba8Unorm);
    auto renderer = pipeline ? GpuRenderer::with_pipeline(gpu.device(), *pipeline) : std::unexpected(pipeline.error());
    auto target = gpu::create_offscreen_target(gpu.device(), 2200, 1600);
    if (!renderer || !target)
        std::abort();
    auto ours_frame = [&] {
        if (!render_capture_window(gpu, window))
            std::abort();
    };
    auto peer_frame = [&] {
        if (!render_offscreen(gpu.device(), *renderer, *target, view, engine.document(), engine.selection(), true,
                              nullptr))
            std::abort();
    };
    ours_frame();
    peer_frame();
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours_frame();
        const auto t1 = Clock::now();
        peer_frame();
        const auto t2 = Clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        ours += t1 - t0;
        peer += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = 1e3 * seconds(ours) / n;
    state.counters["peer_bare_frame_ms"] = 1e3 * seconds(peer) / n;
    state.counters["ratio_over_bare_frame"] = seconds(ours) / seconds(peer);
    state.SetLabel("goal ratio <= 1.2");
}
BENCHMARK(BM_CaptureWindowFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SavePng(benchmark::State& state) {
    OffscreenGpu& gpu = shared_gpu();
    CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::PaperLight, 1100, 800);
    auto pixels = render_capture_window(gpu, window);
    if (!pixels)
        std::abort();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "morv-capture-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path raw = folder / "frame.rgba", ours_png = folder / "ours.png",
                                peer_png = folder / "convert.png";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pixels->data()),
                                                 static_cast<std::streamsize>(pixels->size()));
    const std::string convert =
        "/usr/bin/convert -size 2200x1600 -depth 8 'rgba:" + raw.string() + "' 'png:" + peer_png.string() + "'";
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!gpu::save_png(ours_png, 2200, 1600, *pixels))
            std::abort();
        const auto t1 = Clock::now();
        if (std::system(convert.c_str()) != 0)
            std::abort();
        const auto t2 = Clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        ours += t1 - t0;
        peer += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["save_png_ms"] = 1e3 * seconds(ours) / n;
    state.counters["peer_convert_ms"] = 1e3 * seconds(peer) / n;
    state.counters["ratio_over_convert"] = seconds(ours) / seconds(peer);
    state.counters["png_bytes"] = double(std::filesystem::file_size(ours_png));
    state.counters["peer_png_bytes"] = double(std::filesystem::file_size(peer_png));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SavePng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace morv
