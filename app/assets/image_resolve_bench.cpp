// Resolving a relative image link beside the plain open + fstat of the same file that an
// unconfined loader would do: "assets/pic.png", and "../notes/assets/pic.png", whose leading ".."
// makes the resolver open the document folder's parent first. "ours_over_peer" is our time over
// the peer's; the goal is at most 3.
#include "app/assets/resolve.hpp"
#include "app/assets/testing/asset_tree.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace morv {
namespace {

using namespace asset_testing;

void resolve_beside_open(benchmark::State& state, std::string_view link) {
    ScratchFolder scratch;
    const stdfs::path docs = scratch / "Documents" / "notes";
    stdfs::create_directories(docs / "assets");
    write_bytes(docs / "notes.md", "");
    write_bytes(docs / "assets" / "pic.png", std::string(4096, 'x'));
    const stdfs::path document = docs / "notes.md";
    const std::string plain = (docs / "assets" / "pic.png").string();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto image = resolve_local_image(link, document, std::nullopt, std::nullopt);
        const auto t1 = std::chrono::steady_clock::now();
        int fd = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        const auto t2 = std::chrono::steady_clock::now();
        if (!image) {
            state.SkipWithError(image.error().text.c_str());
            break;
        }
        benchmark::DoNotOptimize(st.st_size);
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["morv_us"] = ours / n * 1e6;
    state.counters["open_fstat_us"] = peer / n * 1e6;
    state.counters["ours_over_peer"] = ours / peer;
}
void BM_ResolveRelativeLink(benchmark::State& state) { resolve_beside_open(state, "assets/pic.png"); }
BENCHMARK(BM_ResolveRelativeLink)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ResolveClimbingLink(benchmark::State& state) { resolve_beside_open(state, "../notes/assets/pic.png"); }
BENCHMARK(BM_ResolveClimbingLink)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace morv
