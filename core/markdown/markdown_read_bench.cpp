// Reading a document of about 1.5 MB, next to the bare parser over the same text, so that the
// reader's own cost (segmenting, blocks, inline runs, settling and the source cut) shows.
#include <benchmark/benchmark.h>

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
        benchmark::DoNotOptimize(document.blocks().data());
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

}  // namespace
