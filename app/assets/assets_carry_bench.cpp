// The first save of an untitled document carrying 40 staged images (256 KiB each) into a new
// assets folder, beside coreutils `cp` of the same files plus the plain save of the same
// document, with and without `sync`. The goal for "ours_over_cp_save" is at most 1.5; our copies
// are flushed to the disk, so "ours_over_cp_sync_save" compares like with like.
#include "app/assets/carry.hpp"
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace morv {
namespace {

using namespace asset_testing;

constexpr int IMAGES = 40;
constexpr std::size_t IMAGE_BYTES = 256 * 1024;

double seconds_of(const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FirstSaveCarrying40StagedImages(benchmark::State& state) {
    ScratchFolder scratch;
    const stdfs::path staging = staged_images_dir(scratch / "session", 1);
    const stdfs::path staged = staging / "assets";
    stdfs::create_directories(staged);
    std::mt19937 random(7);
    std::string markdown;
    std::vector<std::string> names;
    for (int i = 0; i < IMAGES; ++i) {
        std::string bytes(IMAGE_BYTES, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        names.push_back(fmt::format("clipboard-{}.png", i + 2));
        write_bytes(staged / names.back(), bytes);
        markdown += fmt::format("![](assets/{})\n\n", names.back());
    }
    double ours = 0, cp = 0, cp_sync = 0;
    int round = 0;
    for (auto _ : state) {
        const stdfs::path ours_dir = scratch / fmt::format("ours-{}", round);
        const stdfs::path peer_dir = scratch / fmt::format("peer-{}", round++);
        stdfs::create_directories(ours_dir);
        stdfs::create_directories(peer_dir / "assets");
        // The staging folder goes with a successful save: a copy of it is staged afresh.
        const stdfs::path again = staged_images_dir(scratch / "session", static_cast<std::uint64_t>(round + 1));
        stdfs::create_directories(again.parent_path());
        stdfs::copy(staging, again, stdfs::copy_options::recursive);
        EditorEngine engine(parse_markdown(markdown));
        AssetResult<DispatchOutcome> saved = DispatchOutcome{};
        ours += seconds_of([&] { saved = commit_staged_images(engine, ours_dir / "doc.md", again, std::nullopt); });
        if (!saved) {
            state.SkipWithError(saved.error().text.c_str());
            break;
        }
        std::vector<std::string> args = {"cp"};
        for (const std::string& name : names)
            args.push_back((staged / name).string());
        args.push_back((peer_dir / "assets").string());
        const Document document = parse_markdown(markdown);
        cp += seconds_of([&] {
            run_tool(args);
            (void)save_file_atomic(peer_dir / "doc.md", document);
        });
        stdfs::remove_all(peer_dir / "assets");
        stdfs::create_directories(peer_dir / "assets");
        cp_sync += seconds_of([&] {
            run_tool(args);
            run_tool({"sync", "-f", (peer_dir / "assets").string()});
            (void)save_file_atomic(peer_dir / "doc.md", document);
        });
        stdfs::remove_all(ours_dir);
        stdfs::remove_all(peer_dir);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_ms"] = ours / n * 1e3;
    state.counters["cp_save_ms"] = cp / n * 1e3;
    state.counters["cp_sync_save_ms"] = cp_sync / n * 1e3;
    state.counters["ours_over_cp_save"] = ours / cp;
    state.counters["ours_over_cp_sync_save"] = ours / cp_sync;
}
BENCHMARK(BM_FirstSaveCarrying40StagedImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace morv
