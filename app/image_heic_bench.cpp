// A 12-megapixel HEIC photo (4,032 × 3,024, made by heif-enc) decoded for the view through the
// morv-heic converter, beside heif-convert writing the whole image as PNG and our PNG decode
// fitting it to the view; the ratio is our time over the peer's (goal: at most 1.2, since the
// HEVC decode both do dominates).
#include "app/heic_conversion.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <chrono>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using image::testing::quoted;

// Members are initialised in the order they are declared, so `dir` has to stay ahead of `heic`,
// which is built from it. `ok` turns true only once heif-enc has succeeded.
struct Inputs {
    fs::ScratchFolder dir;
    stdfs::path heic = dir / "photo.heic";
    bool ok = false;
    Inputs() {
        const image::Bitmap photo = image::testing::test_photo(4032, 3024);
        auto png = image::encode_png(photo, {image::PngChannels::Rgb, 0});
        if (!png)
            return;
        image::testing::write_file(dir / "photo.png", std::string(png->begin(), png->end()));
        ok = image::testing::run("heif-enc -q 85 " + quoted(dir / "photo.png") + " -o " + quoted(heic) + " > /dev/null")
                 .has_value();
    }
};

const Inputs& inputs() {
    // Built on the first call, which the benchmark makes before its timed loop, so that making the
    // photo counts for neither side.
    static const Inputs in;
    return in;
}

Result<DecodedImage> ours(const HeicConverter& converter) {
    auto file = open_image_file(inputs().heic);
    if (!file)
        return std::unexpected(file.error());
    return converter.convert(std::move(*file), "heic", MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {});
}

// The peer's time holds both the conversion to PNG and our decode of that PNG under the same
// limits as `ours`, so both sides end with an image for the view.
Result<DecodedImage> peer() {
    const stdfs::path out = inputs().dir / "peer.png";
    if (!image::testing::run("heif-convert " + quoted(inputs().heic) + " " + quoted(out) + " > /dev/null"))
        return fail("heif-convert failed");
    auto file = open_image_file(out);
    if (!file)
        return std::unexpected(file.error());
    return decode_png_file(std::move(*file), MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE);
}

void BM_HeicForTheView(benchmark::State& state) {
    if (!inputs().ok) {
        state.SkipWithError("heif-enc could not make the photo");
        return;
    }
    const HeicConverter converter(HeicTool{MORV_HEIC_TOOL});
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        // Both sides run in each iteration, so the benchmark's own time is their sum; these clock
        // readings split it.
        auto t0 = std::chrono::steady_clock::now();
        auto a = ours(converter);
        auto t1 = std::chrono::steady_clock::now();
        auto b = peer();
        auto t2 = std::chrono::steady_clock::now();
        if (!a || !b) {
            state.SkipWithError(!a ? a.error().text.c_str() : b.error().text.c_str());
            return;
        }
        mine += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    // Seconds summed over n runs become milliseconds for one run: 1.5 s over 3 runs gives 500.
    state.counters["morv_ms"] = mine / n * 1e3;
    state.counters["heif_convert_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = mine / theirs;
}
// Wall-clock time is used because the decoding happens largely in child processes, whose CPU time
// this process's own clock does not count.
BENCHMARK(BM_HeicForTheView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace morv
