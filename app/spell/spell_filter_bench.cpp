// The exclusion filter over 16 KiB of prose with addresses, paths, code runs and identifiers,
// timed in the same run as the word segmentation it builds on (one ICU pass over the same
// text), with the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "app/spell/filter.hpp"
#include "platform/unicode/words.hpp"

namespace morv {
namespace {

constexpr std::size_t PROSE_BYTES = 16 * 1024;

// One field: plain prose runs with a code run every few sentences.
const std::vector<InlineRun>& prose() {
    static const std::vector<InlineRun> runs = [] {
        static const char* const WORDS[] = {
            "the", "reciept", "is", "on", "desk,", "and", "we", "seperate", "piles", "by", "hand.", "Mr", "NASA's",
            "writing", "docs/guide.md", "https://example.com/a?b=1", "snake_case_id", "HTTPServer", "(www.example.org),",
            "ann@example.com", "don\xE2\x80\x99t", "caf\xC3\xA9", "~/notes", "and/or", "2024", "I", "sentence"};
        std::mt19937 rng(16384);
        std::vector<InlineRun> out;
        std::string text;
        std::size_t total = 0;
        while (total + text.size() < PROSE_BYTES) {
            text += WORDS[rng() % std::size(WORDS)];
            text += ' ';
            if (rng() % 40 == 0) {
                total += text.size();
                out.push_back(InlineRun{std::move(text), MarkSet(), {}, {}});
                out.push_back(InlineRun{"x = y", MarkSet(MarkSet::CODE), {}, {}});
                total += 5;
                text.clear();
                text.push_back(' ');
            }
        }
        out.push_back(InlineRun{std::move(text), MarkSet(), {}, {}});
        return out;
    }();
    return runs;
}

std::size_t prose_length() {
    std::size_t n = 0;
    for (const InlineRun& r : prose())
        n += r.text.size();
    return n;
}

std::string joined() {
    std::string out;
    for (const InlineRun& r : prose())
        out += r.text;
    return out;
}

void BM_FilterProse(benchmark::State& state) {
    const std::size_t length = prose_length();
    std::size_t words = 0;
    for (auto _ : state) {
        const std::optional<FilteredText> f = spell_mask_ranges(prose(), 0, length);
        words = f ? f->words.size() : 0;
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = static_cast<double>(words);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_FilterProse)->Unit(benchmark::kMicrosecond);

// Ours over the segmentation alone (>= 1 would mean the filter is as fast as one ICU pass; the
// filter makes one such pass and a linear walk around it).
void BM_FilterRatio(benchmark::State& state) {
    const std::size_t length = prose_length();
    const std::string text = joined();
    double ours = 0, segmentation = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(spell_mask_ranges(prose(), 0, length));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(unicode::word_segments(text));
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        segmentation += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["filter_us"] = ours / n * 1e6;
    state.counters["segmentation_us"] = segmentation / n * 1e6;
    state.counters["ratio"] = segmentation / ours;
}
BENCHMARK(BM_FilterRatio)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
