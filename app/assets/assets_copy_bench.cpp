// Importing a 64 MiB image into an assets folder (exclusive creation, the capped 8 KiB copy and
// the flush to the disk) beside coreutils `cp` of the same file, with and without `sync` of the
// copy. "ours_over_cp_sync" compares like with like (both on the disk); "ours_over_cp" shows
// what the flush costs on top. The goal is at most 1.2.
#include "app/assets/destination.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "app/images.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace morv {
namespace {

using namespace asset_testing;

double seconds_of(const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CopyAsset64MiB(benchmark::State& state) {
    ScratchFolder scratch;
    const stdfs::path source = scratch / "photo.png";
    {
        std::string bytes(MAX_IMAGE_FILE_BYTES, '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 4096)
            bytes[i] = static_cast<char>(i / 4096);
        write_bytes(source, bytes);
    }
    write_bytes(scratch / "notes.md", "");
    auto destination = open_asset_destination(scratch / "notes.md", std::nullopt, std::nullopt);
    if (!destination) {
        state.SkipWithError(destination.error().text.c_str());
        return;
    }
    auto folder = fs::open_folder(scratch.path());
    const std::string copy = (scratch / "cp-copy.png").string();
    double ours = 0, cp = 0, cp_sync = 0;
    for (auto _ : state) {
        auto file = fs::open_beneath(*folder, "photo.png", fs::OpenMode::ReadRegular);
        AssetResult<std::string> link;
        ours += seconds_of([&] { link = copy_into_new_asset(*destination, "photo", "png", *file); });
        if (!link) {
            state.SkipWithError(link.error().text.c_str());
            break;
        }
        stdfs::remove(scratch / *link);
        cp += seconds_of([&] { run_tool({"cp", source.string(), copy}); });
        stdfs::remove(copy);
        cp_sync += seconds_of([&] { run_tool({"cp", source.string(), copy}), run_tool({"sync", copy}); });
        stdfs::remove(copy);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_ms"] = ours / n * 1e3;
    state.counters["cp_ms"] = cp / n * 1e3;
    state.counters["cp_sync_ms"] = cp_sync / n * 1e3;
    state.counters["ours_over_cp"] = ours / cp;
    state.counters["ours_over_cp_sync"] = ours / cp_sync;
}
BENCHMARK(BM_CopyAsset64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace morv
