// PNG encoding of a 16-megapixel RGBA picture (4,096 × 4,096, photograph-like with a
// transparency ramp) beside stb's stbi_write_png of the same pixels; the ratio is our time over
// the peer's (at most 1 means we are at least as fast), and both file sizes are printed.
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "platform/image/testing/peer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace morv::image {
namespace {

Bitmap picture() {
    Bitmap photo = testing::test_photo(4096, 4096);
    const Bitmap ramp = testing::test_pattern(4096, 4096, true);
    for (std::size_t i = 3; i < photo.pixels.size(); i += 4)
        photo.pixels[i] = ramp.pixels[i];
    return photo;
}

void BM_EncodePng(benchmark::State& state) {
    static const Bitmap image = picture();
    double mine = 0, theirs = 0;
    std::size_t my_size = 0, their_size = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto ours = encode_png(image);
        auto t1 = std::chrono::steady_clock::now();
        auto peer = testing::peer_encode_png(image);
        auto t2 = std::chrono::steady_clock::now();
        if (!ours) {
            state.SkipWithError(ours.error().text.c_str());
            return;
        }
        my_size = ours->size();
        their_size = peer.size();
        mine += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_ms"] = mine / n * 1e3;
    state.counters["stb_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = mine / theirs;
    state.counters["morv_MB"] = static_cast<double>(my_size) / 1e6;
    state.counters["stb_MB"] = static_cast<double>(their_size) / 1e6;
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace morv::image
