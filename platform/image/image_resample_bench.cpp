// The resampler alone: a 4,000 × 3,000 picture shrunk to the view's 2,048 × 1,536 and to an
// export's 1,300 × 975, beside stb's triangle-filter resize of the same picture to the same
// size; the ratio is the peer's time over ours.
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "platform/image/testing/peer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace morv::image {
namespace {

void BM_Resample(benchmark::State& state) {
    static const Bitmap picture = testing::test_pattern(4000, 3000, true);
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(resample(picture.pixels, picture.width, picture.height, width, height));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(testing::peer_resample(picture, width, height));
        auto t2 = std::chrono::steady_clock::now();
        mine += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_ms"] = mine / n * 1e3;
    state.counters["stb_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = theirs / mine;
}
BENCHMARK(BM_Resample)->Args({2048, 1536})->Args({1300, 975})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morv::image
