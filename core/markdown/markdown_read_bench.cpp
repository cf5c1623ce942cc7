// Reading a document of about 1.5 MB, next to the bare parser over the same text, so that the
// reader's own cost (segmenting, blocks, inline runs, settling and the source cut) shows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/markdown/read.hpp"
#include "core/markdown/testing/bench_documents.hpp"

namespace {

// Every fixture, then prose sections with marks, links, lists, tables and code, repeated.
const std::string& document_text() {
    static const std::string text = [] {
        const std::string section =
            "## Section heading with `code`\n\n"
            "A paragraph of ordinary prose that runs over a few lines, the way notes are\n"
            "written, with a **bold phrase**, an *emphasised word*, a [link](https://example.com/page)\n"
            "and a footnote call[^1] before it ends.\n\n"
            "- first item with plain words\n- second item with `code`\n  - nested item\n\n"
            "1. ordered one\n2. ordered two\n\n"
            "- [ ] open task\n- [x] done task\n\n"
            "> A quoted paragraph that spans\n> two lines.\n\n"
            "| name | value |\n|:-----|------:|\n| alpha | 1 |\n| beta | 2 |\n\n"
            "```cpp\nint main() { return 0; }\n```\n\n"
            "Inline math $x^2 + y^2$ and plain sentences without any markup at all, which is most text.\n\n"
            "[^1]: The note text.\n\n";
        return morv::testing::fixtures_then_repeated(section, 1'500'000);
    }();
    return text;
}

void BM_ParseMarkdown(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        morv::Document document = morv::parse_markdown(text);
        benchmark::DoNotOptimize(&document.blocks().front());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkdown)->Unit(benchmark::kMillisecond);

void BM_ParseBlocksWithoutSettling(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        std::vector<morv::Segment> segments = morv::parse_blocks(text, morv::LabelScope{}, false, true);
        benchmark::DoNotOptimize(segments.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseBlocksWithoutSettling)->Unit(benchmark::kMillisecond);

void BM_BareParser(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        morv::markdown::Parsed parsed = morv::markdown::parse(text, morv::markdown::Options::all());
        benchmark::DoNotOptimize(parsed.events.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParser)->Unit(benchmark::kMillisecond);

// Hostile input at n and 2n in one run: the time ratio should stay near 2 (3 or more means the
// cost grows faster than the input).
template <typename Build, typename Run>
void doubling(benchmark::State& state, Build build, Run run) {
    const std::string small = build(std::size_t(state.range(0)));
    const std::string large = build(2 * std::size_t(state.range(0)));
    double small_time = 0, large_time = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        run(small);
        auto t1 = std::chrono::steady_clock::now();
        run(large);
        auto t2 = std::chrono::steady_clock::now();
        small_time += std::chrono::duration<double>(t1 - t0).count();
        large_time += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["time_ratio_2n_over_n"] = large_time / small_time;
}

// Images nested n deep: each description holds the next image.
void BM_ReadNestedImagesDoubling(benchmark::State& state) {
    auto build = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "![";
        s += "a";
        for (std::size_t i = 0; i < n; ++i)
            s += "](b)";
        return s + "\n";
    };
    doubling(state, build, [](const std::string& text) {
        morv::Document document = morv::parse_markdown(text);
        benchmark::DoNotOptimize(&document.blocks().front());
    });
}
BENCHMARK(BM_ReadNestedImagesDoubling)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
