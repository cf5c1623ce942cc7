// The page breaker over a long document: `paginate_all` of 100,000 units, and one `advance`
// that fills one page. Each runs beside a named peer in the same run, a greedy breaker that only
// sums rounded heights until a page is full (no breakpoints, no keep-with-next, no fragments),
// and reports the ratio of the two: what the real rules cost over the least any breaker pays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "view/pagination/pagination.hpp"

namespace morv::pagination {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t UNITS = 100000;

// A document's mix: paragraphs of a few lines, headings before some of them, now and then a
// table or an image.
std::vector<BreakUnit> long_document() {
    std::mt19937_64 rng(7);
    std::vector<BreakUnit> units;
    units.reserve(UNITS);
    while (units.size() < UNITS) {
        const std::uint64_t pick = rng() % 20;
        if (pick < 3) {
            units.push_back(BreakUnit(UnitKind::Heading, {}, 0, 36, 12, 4));
        } else if (pick == 3) {
            units.push_back(BreakUnit(UnitKind::Atomic, {}, 0, 80.0f + static_cast<float>(rng() % 400), 8, 8));
        } else if (pick == 4) {
            std::vector<float> rows;
            const int count = 2 + static_cast<int>(rng() % 20);
            for (int r = 2; r < count; ++r)
                rows.push_back(28.0f * static_cast<float>(r) + 1);
            const float inner[] = {29};
            units.push_back(BreakUnit::table(rows, inner, 28.0f * static_cast<float>(count) + 8, 8, 29));
        } else {
            std::vector<float> boundaries;
            const int lines = 1 + static_cast<int>(rng() % 12);
            for (int k = 1; k < lines; ++k)
                boundaries.push_back(6 + 22.4f * static_cast<float>(k));
            units.push_back(BreakUnit::flow(boundaries, 6 + 22.4f * static_cast<float>(lines) + 10, 6, 10));
        }
    }
    return units;
}

const std::vector<BreakUnit>& document() {
    static const std::vector<BreakUnit> units = long_document();
    return units;
}

// The peer: greedy pages by rounded heights, one page from `first`; returns where the next
// page starts.
std::size_t greedy_page(std::span<const BreakUnit> units, std::size_t first, std::int64_t limit) {
    std::int64_t used = 0;
    std::size_t i = first;
    while (i < units.size()) {
        const std::int64_t height = round16(units[i].height());
        if (used + height > limit && i > first)
            break;
        used += height;
        ++i;
    }
    return i;
}

std::size_t greedy_all(std::span<const BreakUnit> units, std::int64_t limit) {
    std::size_t pages = 1;
    for (std::size_t i = greedy_page(units, 0, limit); i < units.size(); i = greedy_page(units, i, limit))
        ++pages;
    return pages;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PaginateAll(benchmark::State& state) {
    const PageSetup setup;
    const std::int64_t limit = content_limit(setup);
    Clock::duration ours{}, peer{};
    std::size_t pages = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const std::vector<Page> result = paginate_all(setup, document());
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(greedy_all(document(), limit));
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
        pages = result.size();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["units/s"] =
        benchmark::Counter(static_cast<double>(UNITS) * static_cast<double>(state.iterations()) / seconds(ours));
    state.counters["ratio_over_greedy"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_PaginateAll)->Unit(benchmark::kMillisecond);

// One page from the middle of the document, through a source that is always ready.
class Ready final : public UnitSource {
public:
    UnitReply unit(std::uint64_t index) override {
        return index < document().size() ? UnitReply::ready(document()[index]) : UnitReply::none();
    }
};

void BM_AdvanceOnePage(benchmark::State& state) {
    const PageSetup setup;
    const std::int64_t limit = content_limit(setup);
    const std::vector<Page> pages = paginate_all(setup, document());
    Ready source;
    Clock::duration ours{}, peer{};
    std::size_t p = pages.size() / 2;
    for (auto _ : state) {
        const UnitPosition start = pages[p].start;
        const Clock::time_point t0 = Clock::now();
        PageWork work(start, setup);
        benchmark::DoNotOptimize(work.advance(source));
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(greedy_page(document(), start.unit, limit));
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
        p = p + 1 < pages.size() ? p + 1 : pages.size() / 2;
    }
    state.counters["ratio_over_greedy"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_AdvanceOnePage);

}  // namespace
}  // namespace morv::pagination
