// Find over a generated 50,000-word document of paragraphs, headings and list items.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/model/document.hpp"
#include "core/search/search.hpp"

namespace morv {
namespace {

Document make_document() {
    static const char* const words[] = {
        "the", "editor", "keeps", "every", "paragraph", "in", "memory", "and", "redraws", "text",
        "when", "something", "changes", "a", "search", "steps", "through", "matches", "of", "queries",
        "over", "blocks", "fields", "with", "marks", "links", "footnotes", "images", "tables", "code",
        "Stra\xC3\x9F" "e", "caf\xC3\xA9", "lists", "quotes", "headings", "document", "saved", "word"};
    std::mt19937 rng(50000);
    std::vector<BlockKind> kinds;
    std::size_t count = 0;
    while (count < 50000) {
        std::string text;
        const std::size_t n = 8 + rng() % 24;
        for (std::size_t i = 0; i < n && count < 50000; ++i, ++count) {
            if (!text.empty())
                text += ' ';
            text += words[rng() % std::size(words)];
        }
        switch (rng() % 8) {
        case 0:
            kinds.push_back(BlockKind::Heading{2, RichText::plain(text)});
            break;
        case 1:
            kinds.push_back(BlockKind::BulletList{{ListItem{0, RichText::plain(text)}}});
            break;
        default:
            kinds.push_back(BlockKind::Paragraph{RichText::plain(text)});
        }
    }
    return Document::from_kinds(false, std::move(kinds));
}

void BM_SearchE(benchmark::State& state) {
    const Document document = make_document();
    std::size_t matches = 0;
    for (auto _ : state) {
        auto found = search::search(document, "e", state.range(0) != 0);
        matches = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_SearchE)->Arg(0)->Arg(1)->ArgNames({"case_sensitive"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
