// Parse speed against Debian's libcmark-gfm on the same 1-2 MB input: the CommonMark spec
// repeated, plus the repository's README. Both sides only parse (no rendering). The extensions
// library is not shipped by Debian, so the reference parses core CommonMark while ours runs
// with every extension on.
#include "platform/markdown/markdown.hpp"
#include "testing/commonmark_examples.hpp"

#include <benchmark/benchmark.h>

#ifndef MORV_NO_CMARK_GFM
#include <cmark-gfm.h>
#endif

#include <chrono>
#include <string>

namespace {

const std::string& input() {
    static const std::string text = [] {
        std::string spec = morv::testing::read_file_bytes(morv::testing::COMMONMARK_SPEC_PATH);
        std::string readme = morv::testing::read_file_bytes(std::string(MORV_TESTDATA) + "/../README.md");
        std::string out;
        while (!spec.empty() && out.size() < 1500 * 1024)
            out += spec + "\n" + readme + "\n";
        return out;
    }();
    return text;
}

void parse_ours(const std::string& text) {
    auto parsed = morv::markdown::parse(text, morv::markdown::Options::all());
    benchmark::DoNotOptimize(parsed.events.data());
}

#ifndef MORV_NO_CMARK_GFM
void parse_reference(const std::string& text) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
    cmark_parser_free(parser);
}
#endif

void BM_MorvParse(benchmark::State& state) {
    const auto& text = input();
    for (auto _ : state)
        parse_ours(text);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_MorvParse)->Unit(benchmark::kMillisecond);

#ifndef MORV_NO_CMARK_GFM
void BM_CmarkGfmParse(benchmark::State& state) {
    const auto& text = input();
    for (auto _ : state)
        parse_reference(text);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CmarkGfmParse)->Unit(benchmark::kMillisecond);

// Both in one run, reported as MB/s each and the ratio (ours over the reference; >= 1 means
// at least as fast).
void BM_Ratio(benchmark::State& state) {
    const auto& text = input();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        parse_ours(text);
        auto t1 = std::chrono::steady_clock::now();
        parse_reference(text);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(text.size()) * double(state.iterations()) / 1e6;
    state.counters["morv_MB/s"] = mb / ours;
    state.counters["cmark_gfm_MB/s"] = mb / reference;
    state.counters["ratio"] = reference / ours;
    state.counters["input_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
