// Search, segmentation and digest speed over a generated 50,000-word document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/search_fold.hpp"
#include "base/siphash.hpp"
#include "platform/unicode/words.hpp"

namespace morv::unicode {
namespace {

// At most 31 words go into a paragraph, so a document has at least 1613 paragraphs.
constexpr std::size_t DOCUMENT_WORDS = 50000;

// Paragraphs of 8 to 31 words drawn from a fixed list; `accented` mixes in words that need
// full folding, so those paragraphs leave the ASCII path.
std::vector<std::string> make_document(bool accented) {
    static const char* const PLAIN[] = {
        "the", "editor", "keeps", "every", "paragraph", "in", "memory", "and", "redraws", "text",
        "when", "something", "changes", "a", "search", "steps", "through", "matches", "of", "queries",
        "over", "blocks", "fields", "with", "marks", "links", "footnotes", "images", "tables", "code",
        "lists", "quotes", "headings", "document", "Markdown", "saved", "read", "written", "line", "word"};
    // The literal for Straße is split because the letter e is a hex digit and would be read as
    // part of the escape before it.
    static const char* const EXTRA[] = {"Stra\xC3\x9F" "e", "caf\xC3\xA9", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
                                        "na\xC3\xAF" "ve", "\xEF\xAC\x81" "le", "r\xC3\xA9sum\xC3\xA9"};
    // The seed is fixed, so two calls with the same `accented` build the same document and their
    // timings can be compared.
    std::mt19937 rng(50000);
    std::vector<std::string> doc;
    std::size_t words = 0;
    while (words < DOCUMENT_WORDS) {
        std::string p;
        const std::size_t n = 8 + rng() % 24;
        // The second condition can end the last paragraph before its n words, which keeps the
        // total at exactly DOCUMENT_WORDS.
        for (std::size_t i = 0; i < n && words < DOCUMENT_WORDS; ++i, ++words) {
            if (!p.empty())
                p += ' ';
            // The second draw happens only when `accented` is set, so the two kinds of document
            // differ in their whole word sequence. About one accented word in sixteen comes from
            // EXTRA.
            p += accented && rng() % 16 == 0 ? EXTRA[rng() % std::size(EXTRA)] : PLAIN[rng() % std::size(PLAIN)];
        }
        p += '.';
        doc.push_back(std::move(p));
    }
    return doc;
}

void search_document(benchmark::State& state, bool accented, const char* query) {
    const auto doc = make_document(accented);
    // The query is prepared once, outside the timed loop, so only the searching is measured.
    const SearchQuery q(query, false);
    std::vector<ByteRange> hits;
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const std::string& p : doc) {
            // One vector serves all paragraphs; it is emptied here so that its size is the count
            // for this paragraph alone.
            hits.clear();
            q.find_all(p, hits);
            count += hits.size();
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = static_cast<double>(count);
    // Guards against timing a search that finds too little: both "e" benchmarks report an error at
    // 20000 matches or fewer, while other queries are not checked.
    if (std::string_view(query) == "e" && count <= 20000)
        state.SkipWithError("expected more than 20000 matches of \"e\"");
}

void BM_SearchE(benchmark::State& state) { search_document(state, false, "e"); }
void BM_SearchEFolded(benchmark::State& state) { search_document(state, true, "e"); }
void BM_SearchWordFolded(benchmark::State& state) { search_document(state, true, "STRASSE"); }
BENCHMARK(BM_SearchE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEFolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWordFolded)->Unit(benchmark::kMillisecond);

void BM_GraphemeWalk(benchmark::State& state) {
    const auto doc = make_document(true);
    std::size_t clusters = 0;
    for (auto _ : state) {
        clusters = 0;
        for (const std::string& p : doc) {
            const TextRun run{p};
            // Each paragraph is a single run, so this times the walk itself and not the crossing
            // of run seams.
            GraphemeCursor c({&run, 1});
            while (c.next())
                ++clusters;
        }
        benchmark::DoNotOptimize(clusters);
    }
    state.counters["clusters"] = static_cast<double>(clusters);
}
BENCHMARK(BM_GraphemeWalk)->Unit(benchmark::kMillisecond);

void BM_NextWordWalk(benchmark::State& state) {
    const auto doc = make_document(true);
    // Only the first 200 paragraphs are walked; DOCUMENT_WORDS must stay large enough to yield
    // that many.
    std::vector<std::string> sample(doc.begin(), doc.begin() + 200);
    std::size_t steps = 0;
    for (auto _ : state) {
        steps = 0;
        for (const std::string& p : sample)
            for (auto at = next_word(p, 0); at; at = next_word(p, *at))
                ++steps;
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_NextWordWalk)->Unit(benchmark::kMillisecond);

void BM_SipHash13(benchmark::State& state) {
    const auto doc = make_document(false);
    std::uint64_t sum = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& p : doc) {
            sum += siphash13(0, 0, p);
            // Unlike the counters above, this is not reset in each iteration, because
            // SetBytesProcessed expects the total over all of them.
            bytes += p.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SipHash13)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv::unicode
