// Find over a generated 50,000-word document of paragraphs, headings and list items, alone and
// beside std::string_view::find over the same text.
#include <benchmark/benchmark.h>

#include <chrono>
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

// The same search beside std::string_view::find counting "e" over the fields' texts joined,
// timed alternately: `ratio` is the search's time over find's (the goal is 3 or less).
void BM_SearchRatio(benchmark::State& state) {
    const Document document = make_document();
    std::string joined;
    for (const Block& block : document.blocks())
        for (std::size_t i = 0; i < block.kind.field_count(); ++i)
            if (std::optional<FieldRef> f = block.kind.field(block.kind.sub_at(i)); f && f->rich())
                joined += f->rich()->text() + "\n";
    const bool case_sensitive = state.range(0) != 0;
    double ours = 0, theirs = 0;
    std::size_t matches = 0, found = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        matches = search::search(document, "e", case_sensitive).size();
        auto t1 = std::chrono::steady_clock::now();
        found = 0;
        for (std::size_t at = std::string_view(joined).find('e'); at != std::string_view::npos;
             at = std::string_view(joined).find('e', at + 1))
            ++found;
        benchmark::DoNotOptimize(found);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = ours / theirs;
    state.counters["matches"] = double(matches);
    state.counters["find_matches"] = double(found);
}
BENCHMARK(BM_SearchRatio)->Arg(0)->Arg(1)->ArgNames({"case_sensitive"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
