// Reading clipboard HTML: 1 MB of real clipboard captures beside the Markdown paste of the same
// blocks (the other rich paste path), and the hostile table beside the bare tokenizer over it.
// Each pair runs in one loop and reports the ratio (peer time over ours; >= 1 means faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clipboard/testing/hostile_table.hpp"
#include "core/clipboard/html/html.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/document.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Times parse_html over two inputs, repeated clipboard captures and a hostile table. The captures
// and their Markdown form are built once in function-local statics and shared by the benchmarks.
// The Markdown is derived from the captures through parse_html itself, so both sides of that pair
// carry the same blocks. The ratio benchmarks time the two parsers back to back in each iteration,
// add up the slices and report the quotient of the sums.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& captures_html() {
    static const std::string html = [] {
        const std::string dir = std::string(MORV_CLIPBOARD_TESTING) + "/captures/";
        std::string one = read_file(dir + "browser_copy.html") + read_file(dir + "word_list.html");
        std::string all;
        // Whole copies are appended until the size reaches 1,000,000 bytes, so the last one may
        // run past it. A file that cannot be opened reads as an empty string; without the check on
        // `one`, two such files would keep this loop running forever.
        while (!one.empty() && all.size() < 1'000'000)
            all += one;
        return all;
    }();
    return html;
}

const std::string& captures_markdown() {
    static const std::string markdown = morv::serialize_markdown_canonical(
        morv::Document::from_kinds(false, morv::clipboard::parse_html(captures_html())));
    return markdown;
}

const std::string& hostile_table() { return morv::clipboard::testing::hostile_table_html(); }

std::size_t tokenize(std::string_view html) {
    morv::clipboard::Tokenizer tokenizer(html);
    std::size_t n = 0;
    while (tokenizer.next())
        ++n;
    return n;
}

void BM_ParseCapturesHtml(benchmark::State& state) {
    const std::string& html = captures_html();
    for (auto _ : state)
        benchmark::DoNotOptimize(morv::clipboard::parse_html(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ParseCapturesHtml)->Unit(benchmark::kMillisecond);

void BM_CapturesRatioToMarkdownPaste(benchmark::State& state) {
    const std::string& html = captures_html();
    // Fetched before the loop, because the first call parses and serializes all captures, which
    // must not fall into a timed slice.
    const std::string& markdown = captures_markdown();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(morv::clipboard::parse_html(html));
        // One clock reading ends our slice and starts the peer's. Each result is a temporary that
        // dies at the end of its statement, so freeing it counts for the parser that built it.
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(morv::parse_markdown(markdown));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["html_MB"] = static_cast<double>(html.size()) / 1e6;
    state.counters["markdown_MB"] = static_cast<double>(markdown.size()) / 1e6;
    // Sums of 30 ms for the peer and 20 ms for ours give 1.5.
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_CapturesRatioToMarkdownPaste)->Unit(benchmark::kMillisecond);

void BM_HostileTableRatioToTokenizer(benchmark::State& state) {
    const std::string& html = hostile_table();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(morv::clipboard::parse_html(html));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(tokenize(html));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_HostileTableRatioToTokenizer)->Unit(benchmark::kMillisecond);

}  // namespace
