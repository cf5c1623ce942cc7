// Reading a chart body of 24 points, as the drawer does again on caret moves. The peer, in the
// same run, is the least any reader does: cutting the same body into lines and reading each
// line's number after its last comma with std::from_chars. "ratio_over_split" is our time over
// the peer's (goal: at most 3); "parse_us" should stay within 10 µs, 1 % of a keystroke's 1 ms.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <string>

#include "view/chart.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

std::string body_of_24() {
    std::string body = "type: line\ntitle: \"Monthly sales\"\n";
    const char* const regions[] = {"North", "South", "East", "West"};
    for (int i = 0; i < 24; ++i)
        body += std::string(regions[i % 4]) + " " + std::to_string(2001 + i / 4) + ", " + std::to_string(100 + 37 * i) +
                "." + std::to_string(i % 10) + "\n";
    return body;
}

double split_and_read(std::string_view body) {
    double sum = 0;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find('\n', at);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view line = body.substr(at, end - at);
        if (const std::size_t comma = line.rfind(','); comma != std::string_view::npos) {
            std::string_view number = line.substr(comma + 1);
            while (!number.empty() && number.front() == ' ')
                number.remove_prefix(1);
            double v = 0;
            std::from_chars(number.data(), number.data() + number.size(), v);
            sum += v;
        }
        at = end + 1;
    }
    return sum;
}

void BM_ChartBodyOf24Points(benchmark::State& state) {
    const std::string body = body_of_24();
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < 100; ++k) {
            std::optional<Chart> chart = chart::parse("chart", body);
            benchmark::DoNotOptimize(chart);
        }
        const Clock::time_point t1 = Clock::now();
        for (int k = 0; k < 100; ++k) {
            double sum = split_and_read(body);
            benchmark::DoNotOptimize(sum);
        }
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
    }
    const double n = 100.0 * double(state.iterations());
    state.counters["points"] = double(chart::parse("chart", body)->data.size());
    state.counters["parse_us"] = us(ours) / n;
    state.counters["split_us"] = us(peer) / n;
    state.counters["ratio_over_split"] = us(ours) / us(peer);
}
BENCHMARK(BM_ChartBodyOf24Points)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
