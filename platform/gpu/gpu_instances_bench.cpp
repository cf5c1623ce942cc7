// Instances per second through upload and draw, offscreen at 2200 × 1600 (software rendering
// on the test machines: a figure to compare runs with).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/gpu/testing/scene_harness.hpp"

namespace morv::gpu {
namespace {

// Measures how long a frame of n instances takes from upload to finished draw. The scene and the
// instance list are built once, outside the timed loop, so an iteration covers only the draw call
// and the wait for that frame. A failure to open the device, prepare the scene or finish a frame
// skips the run with an error and gives no figure.
void BM_InstancesOffscreen(benchmark::State& state) {
    auto device = GpuDevice::open();
    if (!device) {
        state.SkipWithError(device.error().text.c_str());
        return;
    }
    SceneSetup s;
    s.target_width = 2200;
    s.target_height = 1600;
    s.viewport = {0, 0, 2200, 1600};
    s.globals.size[0] = 2200;
    s.globals.size[1] = 1600;
    s.textures.mask_width = s.textures.mask_height = 64;
    s.textures.mask.assign(64 * 64, 200);
    s.textures.color_width = s.textures.color_height = 16;
    s.textures.color.assign(16 * 16 * 4, 0);
    s.textures.rows.assign(2, 0);
    SceneGpu gpu(*device);
    if (auto ok = gpu.prepare(s); !ok) {
        state.SkipWithError(ok.error().text.c_str());
        return;
    }
    // A text-like mix: glyph-sized quads with some rectangles and underlines.
    auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Instance> instances(n);
    // The fixed seed gives repeated runs the same quads, so their figures can be compared.
    std::srand(1);
    for (std::size_t i = 0; i < n; ++i) {
        auto& in = instances[i];
        in.pos[0] = float(std::rand() % 2180);
        in.pos[1] = float(std::rand() % 1580);
        in.size[0] = 9;
        in.size[1] = 14;
        // The test for 10 comes first, so i = 170 gets kind 0, not 9. With n = 1000 this makes 100
        // of kind 0, 53 of kind 9 and 847 of kind 1.
        in.kind = i % 10 == 0 ? 0 : i % 17 == 0 ? 9 : 1;
        in.uv[0] = in.kind == 9 ? 96 : 0;
        in.uv[1] = in.kind == 9 ? 16 : 0;
        in.color[0] = 30;
        in.color[3] = 255;
    }
    for (auto _ : state) {
        auto done = gpu.draw(s, {}, instances, false);
        if (!done || !device->wait(*done)) {
            state.SkipWithError("frame failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_InstancesOffscreen)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morv::gpu
