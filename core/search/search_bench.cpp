// Find over a generated 50,000-word document of paragraphs, headings and list items, alone and
// beside std::string_view::find over the same text: timed alternately (BM_SearchRatio), and
// counted in instructions under `valgrind --tool=callgrind` (BM_SearchInstructions), which a
// loaded machine does not disturb.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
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

// The fields' texts joined, each ended by a line break: what the peer searches.
std::string joined_text(const Document& document) {
    std::string joined;
    for (const Block& block : document.blocks())
        for (std::size_t i = 0; i < block.kind.field_count(); ++i)
            if (std::optional<FieldRef> f = block.kind.field(block.kind.sub_at(i)); f && f->rich())
                joined += f->rich()->text() + "\n";
    return joined;
}

std::size_t count_with_find(std::string_view joined) {
    std::size_t found = 0;
    for (std::size_t at = joined.find('e'); at != std::string_view::npos; at = joined.find('e', at + 1))
        ++found;
    return found;
}

// The same search beside std::string_view::find counting "e" over the fields' texts joined,
// timed alternately: `ratio` is the search's time over find's (the goal is 3 or less).
void BM_SearchRatio(benchmark::State& state) {
    const Document document = make_document();
    const std::string joined = joined_text(document);
    const bool case_sensitive = state.range(0) != 0;
    double ours = 0, theirs = 0;
    std::size_t matches = 0, found = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        matches = search::search(document, "e", case_sensitive).size();
        auto t1 = std::chrono::steady_clock::now();
        found = count_with_find(joined);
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

// ---- instructions, under callgrind ----

// The one function whose instructions callgrind collects (--toggle-collect).
[[gnu::noinline]] std::size_t morv_measured_search(const Document& document, const std::string& joined,
                                                   std::string_view side) {
    if (side == "find")
        return count_with_find(joined);
    return search::search(document, "e", side == "sensitive").size();
}

// One `--search-once SIDE` run: "insensitive", "sensitive" or "find".
int search_once(std::string_view side) {
    const Document document = make_document();
    const std::string joined = joined_text(document);
    benchmark::DoNotOptimize(morv_measured_search(document, joined, side));
    return 0;
}

// The instructions callgrind counted in one run of this program, or -1.
double callgrind_instructions(const char* side) {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("morv-callgrind-" + std::to_string(::getpid()))).string();
    const std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + out +
                                " '--toggle-collect=*morv_measured_search*' /proc/" + std::to_string(::getpid()) +
                                "/exe --search-once " + side + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::string line;
    double total = -1;
    while (std::getline(in, line))
        if (line.starts_with("summary:") || line.starts_with("totals:"))
            total = std::stod(line.substr(line.find(':') + 1));
    std::filesystem::remove(out);
    return status == 0 ? total : -1;
}

// Instructions of one search for "e" (case-insensitive and case-sensitive) and of find over the
// joined text; `ratio_*` is ours over find's.
void BM_SearchInstructions(benchmark::State& state) {
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("valgrind is not installed");
        return;
    }
    double insensitive = -1, sensitive = -1, find = -1;
    for (auto _ : state) {
        insensitive = callgrind_instructions("insensitive");
        sensitive = callgrind_instructions("sensitive");
        find = callgrind_instructions("find");
    }
    if (insensitive < 0 || sensitive < 0 || find <= 0) {
        state.SkipWithError("valgrind failed");
        return;
    }
    state.counters["insensitive"] = insensitive;
    state.counters["sensitive"] = sensitive;
    state.counters["find"] = find;
    state.counters["ratio_insensitive"] = insensitive / find;
    state.counters["ratio_sensitive"] = sensitive / find;
}
BENCHMARK(BM_SearchInstructions)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace morv

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--search-once")
        return morv::search_once(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
