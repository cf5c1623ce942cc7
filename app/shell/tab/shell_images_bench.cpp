// The request round after a frame, per call, over a long document whose visible images are all
// in flight (the common case between a frame and the worker's replies: nothing is sent), beside
// the peer it cannot avoid, EditorView::needed_images alone. Goal: at most 1.2 times the peer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/shell/entry.hpp"
#include "app/shell/tab/image_requests.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

// Prose with an image every fifth paragraph: a few images near the viewport, many below.
std::string document_with_images() {
    std::string doc = "# Pictures and prose\n\n";
    for (int i = 0; i < 600; ++i) {
        if (i % 5 == 3)
            doc += fmt::format("![figure {}](figures/figure-{:03}.png)\n\n", i, i);
        else
            doc += fmt::format("Paragraph {} runs on for a line or two of ordinary text, so that the view has "
                               "something to lay out between the figures that it asks for.\n\n",
                               i);
    }
    return doc;
}

void BM_RequestTabImagesPerFrame(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("morv-images-bench-{}", ::getpid());
    std::filesystem::create_directories(folder);
    const auto path = folder / "pictures.md";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        const std::string doc = document_with_images();
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
    }
    AppEnvironment env;
    env.headless = true;
    env.err = std::tmpfile();
    // Replies are kept away from the tab: what the first frame sent stays in flight.
    env.image_replies = [](AppEvent) -> std::optional<AppEvent> { return std::nullopt; };
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        const WindowId id = app.window_order.front();
        EditorTab& tab = app.find(id)->active();
        const std::size_t in_flight = tab.image_requests.size();
        const auto t0 = Clock::now();
        for (auto _ : state) {
            request_tab_images(app, id);
            benchmark::DoNotOptimize(tab.image_requests.size());
        }
        const auto own = Clock::now() - t0;
        const auto t1 = Clock::now();
        for (std::int64_t i = 0; i < state.iterations(); ++i) {
            auto needed = tab.view().needed_images(tab.engine().document());
            benchmark::DoNotOptimize(needed.size());
        }
        const auto peer = Clock::now() - t1;
        const double n = double(std::max<std::int64_t>(state.iterations(), 1));
        const double own_ns = std::chrono::duration<double, std::nano>(own).count() / n;
        const double peer_ns = std::chrono::duration<double, std::nano>(peer).count() / n;
        state.counters["in_flight"] = double(in_flight);
        state.counters["ns_per_call"] = own_ns;
        state.counters["needed_images_ns"] = peer_ns;
        state.counters["ratio"] = peer_ns > 0 ? own_ns / peer_ns : 0;
        loop.exit();
    };
    std::vector<std::string> args = {path.string()};
    app_main(args, env);
    std::fclose(env.err);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_RequestTabImagesPerFrame);

}  // namespace
}  // namespace morv
