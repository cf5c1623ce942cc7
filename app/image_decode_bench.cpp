// Decoding and fitting a 4,000 × 3,000 JPEG and a 16-megapixel PNG for the view, beside the stb
// libraries doing the same (decode, then their triangle-filter resize to the same size); the
// ratio is the peer's time over ours (at least 1 means we are at least as fast).
#include "app/images.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "platform/image/testing/peer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using image::testing::peer_decode;
using image::testing::peer_resample;

using image::testing::test_photo;

struct Inputs {
    fs::ScratchFolder dir;
    stdfs::path jpeg = dir / "photo.jpg";
    stdfs::path png = dir / "photo.png";
    Inputs() {
        image::testing::write_file(jpeg, image::testing::peer_encode_jpeg(test_photo(4000, 3000), 90));
        image::testing::write_file(png, image::testing::peer_encode_png(test_photo(4096, 4096)));
    }
};

// Made on first use, removed at exit.
const Inputs& inputs() {
    static const Inputs in;
    return in;
}

DecodedImage ours(const stdfs::path& path) {
    auto file = open_image_file(path);
    if (!file)
        std::abort();
    auto image = decode_image_file(std::move(*file), *image_extension(path), MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {});
    if (!image)
        std::abort();
    return std::move(*image);
}

std::vector<std::uint8_t> peer(const stdfs::path& path) {
    const std::string bytes = image::testing::read_file(path);
    auto image = peer_decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!image)
        std::abort();
    const ImageSize size = fit_image_size(MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, image->width, image->height);
    return peer_resample(*image, size.width, size.height);
}

void run_pair(benchmark::State& state, const stdfs::path& path) {
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ours(path));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(peer(path));
        auto t2 = std::chrono::steady_clock::now();
        mine += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_ms"] = mine / n * 1e3;
    state.counters["stb_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = theirs / mine;
}

void BM_DecodeFitJpeg4000x3000(benchmark::State& state) { run_pair(state, inputs().jpeg); }
BENCHMARK(BM_DecodeFitJpeg4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFitPng16Megapixels(benchmark::State& state) { run_pair(state, inputs().png); }
BENCHMARK(BM_DecodeFitPng16Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morv
