// The palette's rows for a two-letter query with ten recent documents, beside a plain substring
// filter over the same titles; the find bar's refresh for "e" on a document shaped like the large
// fixture, beside the bare search it runs. Each pair runs in one loop and prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "core/markdown/read.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/model/document.hpp"
#include "core/search/search.hpp"

namespace morv::ui {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> ten_recent() {
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i)
        out.push_back(fmt::format("project notes {} — draft.md", i));
    return out;
}

// Sets the flags that command_enabled consults. Both sides of the palette benchmark get this same
// context, so they choose from the same commands.
CommandContext rich_context() {
    CommandContext c;
    c.tab_count = 2;
    c.has_document = true;
    c.rich_text = true;
    c.can_undo = true;
    c.has_selection = true;
    return c;
}

// The peer: every offered row's title lower-cased and searched for the query, no ranking.
std::size_t substring_filter(std::string_view query, const CommandContext& context,
                             const std::vector<std::string>& recent) {
    // Counts matches without building rows, so the peer's time is close to the bare cost of
    // lower-casing and searching.
    std::size_t n = 0;
    const std::string q = palette_lower(query);
    for (const CommandSpec& spec : COMMAND_TABLE)
        if (spec.in_palette && command_enabled(context, spec.command) &&
            palette_lower(spec.title).find(q) != std::string::npos)
            ++n;
    for (const std::string& label : recent)
        n += palette_lower(label).find(q) != std::string::npos;
    return n;
}

// Both sides run in each iteration, so changes in machine speed affect them alike. The library's
// own time covers the pair; the counters give each side separately.
void BM_PaletteRows(benchmark::State& state) {
    const auto recent = ten_recent();
    const CommandContext context = rich_context();
    double ours = 0, peer = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto r = palette_rows("ta", context, recent);
        // Keeps the optimiser from dropping the rows as unused; the call lies inside the timed
        // span.
        benchmark::DoNotOptimize(r);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(substring_filter("ta", context, recent));
        const auto t2 = Clock::now();
        // Read after the last clock call, so it adds to neither side.
        rows = r.size();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["palette_rows_us"] = ours / n * 1e6;
    state.counters["substring_filter_us"] = peer / n * 1e6;
    // A ratio of the two sums, so the iteration count cancels out; 2 means the palette took twice
    // the peer's time.
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_PaletteRows)->Unit(benchmark::kMicrosecond);

// Compares the bar's refresh with the search alone, so what the ratio shows above 1 is the bar's
// own work on top of searching.
void BM_FindRefresh(benchmark::State& state) {
    // Parsed once before the loop, so parsing is in neither time.
    const Document document = parse_markdown(std::string(morv::LARGE_FIXTURE));
    const BlockId first = document.blocks()[0].id;
    // Anchor and focus are the same point, the start of the first block, which makes a caret and
    // not a range. The document must have at least one block.
    const Selection caret{TextPoint{first, {}, 0, Affinity::Downstream}, TextPoint{first, {}, 0, Affinity::Downstream},
                          std::nullopt, std::nullopt};
    FindBar bar;
    // The query is set on the bar directly, without going through the chrome, and stays the same
    // for all iterations.
    bar.query.set_text("e");
    double ours = 0, peer = 0;
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(refresh_find_matches(bar, document, caret, true));
        const auto t1 = Clock::now();
        auto bare = search::search(document, "e", false);
        benchmark::DoNotOptimize(bare);
        const auto t2 = Clock::now();
        matches = bar.matches.size();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["matches"] = double(matches);
    state.counters["refresh_ms"] = ours / n * 1e3;
    state.counters["search_ms"] = peer / n * 1e3;
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_FindRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv::ui
