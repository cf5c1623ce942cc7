// The m11 stage's full run in process on the headless back end with the real clock, the Enchant
// checker and the strict gate profile, beside a bare run of the same submissions the spelling
// submission benchmark times (the service submitting one fixture paragraph, its answer finished
// before the next): the stage's steady bridge p95 and p99 against their 150 and 250 µs bounds and
// against the bare submission's, and the median ON−OFF editLayout delta against +0.05 ms.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/testing/in_process.hpp"
#include "app/shell/entry.hpp"
#include "app/spell/service.hpp"

namespace morv {
namespace {

// What the stage printed.
std::string run_stage() {
    AppEnvironment env;
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    return diagnostics::testing::run_self_test_in_process({"--self-test", "--only", "no-headless,m11"},
                                                          std::move(env));
}

// The bare submissions: p95 and p99 in microseconds of 400 submissions after the first.
std::pair<double, double> bare_submissions() {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<SpellResultsEvent> events;
    SpellProxy proxy = [&](SpellResultsEvent e) {
        {
            std::lock_guard g(lock);
            events.push_back(std::move(e));
        }
        arrived.notify_all();
        return true;
    };
    SpellService service{proxy, std::make_unique<spell::EnchantChecker>()};
    const std::string text = "The reciept is on the desk, and we seperate the piles by hand.";
    SpellRequest prototype;
    prototype.chunk = *spell_mask_ranges(RichText::plain(text).runs, 0, text.size());
    TabSpellState state;
    SpellSnapshot snapshot;
    state.snapshot = snapshot;
    state.deadline = SpellClock::now();
    std::vector<double> micros;
    for (int i = 0; i < 401; ++i) {
        SpellRequest r = prototype;
        r.id = service.take_request_id();
        service.enqueue(std::move(r));
        const auto t0 = std::chrono::steady_clock::now();
        spell_submit(service, TabId{}, state, snapshot, true, SpellClock::now());
        const auto t1 = std::chrono::steady_clock::now();
        if (!service.in_flight())
            std::abort();
        std::unique_lock g(lock);
        arrived.wait(g, [&] { return !events.empty(); });
        SpellResultsEvent e = std::move(events.front());
        events.pop_front();
        g.unlock();
        finish_spell_request(service, e);
        if (i > 0)
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    auto rank = [&](std::size_t q) { return micros[(micros.size() * q + 99) / 100 - 1]; };
    return {rank(95), rank(99)};
}

double number_after(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern)))
        return std::stod(match[1]);
    return -1;
}

void BM_SpellingStage(benchmark::State& state) {
    // The stage's checker writes its personal lists into a folder of this run.
    char folder[] = "/tmp/morv-spelling-bench-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("MORV_GATE_PROFILE", "strict", 1);
    std::string text;
    for (auto _ : state)
        text = run_stage();
    const auto [bare_p95, bare_p99] = bare_submissions();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    const double p95 = number_after(text, "full bridge entry: cold [^;]*; steady p95 ([0-9.]+) ");
    const double p99 = number_after(text, "full bridge entry: cold [^;]*; steady p95 [0-9.]+ \u00b5s / p99 ([0-9.]+) ");
    const double delta = number_after(text, "median delta ON\u2212OFF: editLayout ([-+0-9.]+) ms raw");
    state.counters["bridge_p95_us"] = p95;
    state.counters["bridge_p99_us"] = p99;
    state.counters["median_delta_ms"] = delta;
    fmt::print("{}", text);
    fmt::print("m11 steady bridge p95 {:.1f} \u00b5s: {:.2f}x the 150 \u00b5s bound, {:.2f}x the bare submission "
               "({:.1f} \u00b5s)\n",
               p95, p95 / 150, bare_p95 > 0 ? p95 / bare_p95 : 0.0, bare_p95);
    fmt::print("m11 steady bridge p99 {:.1f} \u00b5s: {:.2f}x the 250 \u00b5s bound, {:.2f}x the bare submission "
               "({:.1f} \u00b5s)\n",
               p99, p99 / 250, bare_p99 > 0 ? p99 / bare_p99 : 0.0, bare_p99);
    fmt::print("m11 median ON\u2212OFF editLayout delta {:+.3f} ms against the +0.050 ms bound ({})\n", delta,
               delta <= 0.05 ? "within" : "over");
}
BENCHMARK(BM_SpellingStage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
