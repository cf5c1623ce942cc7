// A screen of local images (twelve 1,600 × 1,200 PNGs) through the image decode worker, from the
// first request to the last picture, beside resolving and decoding the same files directly on
// one thread with decode_image_file. The goal for "worker_over_direct" is at most 1.05: the
// channel, the replies and the thread hand-over cost next to nothing beside the decodes.
#include "app/assets/resolve.hpp"
#include "app/images.hpp"
#include "app/shell/workers/image_worker.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
constexpr int SCREEN = 12;

// Wall time on the monotonic clock, so work another thread does while the step blocks is counted
// too.
double seconds_of(const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ScreenOfImagesThroughTheWorker(benchmark::State& state) {
    fs::ScratchFolder scratch;
    const stdfs::path document = scratch / "doc.md";
    fs::write_bytes(document, "");
    std::vector<std::string> sources;
    for (int i = 0; i < SCREEN; ++i) {
        sources.push_back(fmt::format("photo-{}.png", i));
        auto png = image::encode_png(image::testing::test_photo(1600, 1200));
        if (!png) {
            state.SkipWithError(png.error().text.c_str());
            return;
        }
        fs::write_bytes(scratch / sources.back(), std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    }
    // The reply callback uses these three by reference on the worker's thread. Declared before the
    // worker, they are destroyed after it, once its destructor has joined that thread.
    std::mutex mutex;
    std::condition_variable done;
    int finals = 0;
    auto worker = spawn_image_worker([&](AppEvent event) -> std::optional<AppEvent> {
        // A decoded source gives two replies, size and picture, but one final, so twelve requests
        // end at 12 and not 24. A failure counts too, which lets the wait below end.
        if (!std::holds_alternative<AppEvent::ImageDimensions>(event.value)) {
            std::lock_guard lock(mutex);
            ++finals;
            done.notify_all();
        }
        // Handing the event back would mean the loop has ended, and the worker would stop after
        // its first final reply.
        return std::nullopt;
    });
    if (!worker) {
        state.SkipWithError(worker.error().text.c_str());
        return;
    }
    double through_worker = 0, direct = 0;
    for (auto _ : state) {
        through_worker += seconds_of([&] {
            {
                // The previous round waited for all its finals, so no late reply can add to the
                // new count.
                std::lock_guard lock(mutex);
                finals = 0;
            }
            for (const std::string& source : sources)
                worker->send(ImageRequest{source, document, std::nullopt, std::nullopt, TabId{1}, 1});
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return finals == SCREEN; });
        });
        direct += seconds_of([&] {
            for (const std::string& source : sources) {
                auto resolved = resolve_local_image(source, document, std::nullopt, std::nullopt);
                if (resolved)
                    benchmark::DoNotOptimize(decode_image_file(std::move(resolved->file), resolved->format,
                                                               MAX_DECODE_PIXELS, DISPLAY_MAX_SIDE, {}));
            }
        });
    }
    const double n = static_cast<double>(state.iterations());
    // Summed seconds become milliseconds per iteration: 2.0 s over 5 iterations gives 400. The
    // ratio needs no n, as both sums cover the same iterations.
    state.counters["worker_ms"] = through_worker / n * 1e3;
    state.counters["direct_ms"] = direct / n * 1e3;
    state.counters["worker_over_direct"] = through_worker / direct;
}
// Real time, because the main thread's CPU time would miss the worker's decodes. The time reported
// per iteration covers both halves; the counters separate them.
BENCHMARK(BM_ScreenOfImagesThroughTheWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace morv
