// The body writer over the large fixture (headings, prose with marks, links and code, lists,
// code blocks and tables), next to the canonical Markdown writer over the same document.
// BM_BodyRatio times both alternately in one run and prints MB/s of Markdown read and `ratio`,
// the body writer's time over the Markdown writer's (goal: at most 3).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/docx_export/testing/docx_body_testing.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/write.hpp"

namespace morv::docx {
namespace {

void BM_BodyRatio(benchmark::State& state) {
    const std::string markdown = std::string(morv::LARGE_FIXTURE);
    const Document document = parse_markdown(markdown);
    double ours = 0, theirs = 0;
    std::size_t body_bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        testing::WrittenBody w = testing::write_document(document);
        auto t1 = std::chrono::steady_clock::now();
        std::string written = serialize_markdown_canonical(document);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(written.data());
        body_bytes = w.body.size();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(markdown.size()) * double(state.iterations()) / 1e6;
    state.counters["body_MB/s"] = mb / ours;
    state.counters["markdown_MB/s"] = mb / theirs;
    state.counters["ratio"] = ours / theirs;
    state.counters["body_MB"] = double(body_bytes) / 1e6;
}
BENCHMARK(BM_BodyRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace morv::docx
