// The idle step over ten windows with every deadline armed, per call, beside the same windows
// with nothing armed (the cost of walking them); and yield_to_typing when nothing changed,
// beside the one load and comparison it should cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/entry.hpp"
#include "app/shell/frame/idle.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;

// Runs the editor headless with ten windows, hands them to `body` armed or quiet, and ends.
void with_ten_windows(const std::function<void(EditorApp&, window::EventLoop&)>& body) {
    AppEnvironment env;
    env.headless = true;
    env.err = std::tmpfile();
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        for (int w = 1; w < 10; ++w)
            (void)open_new_window(app, loop, parse_markdown("A paragraph of text.\n\nAnother one.\n"), std::nullopt);
        body(app, loop);
        loop.exit();
    };
    std::vector<std::string> args;
    app_main(args, env);
    std::fclose(env.err);
}

void arm(EditorApp& app, window::EventLoop& loop, bool armed) {
    // Far enough ahead that nothing falls due while the benchmark runs.
    const Instant later = loop.now() + 1h;
    for (auto& [id, window] : app.windows) {
        while (window.tabs.size() < 3)
            window.tabs.insert(window.tabs.size(), EditorTab::create(parse_markdown("A paragraph of text.\n\nAnother one.\n")));
        window.set_focused(armed);
        window.request_redraw();  // a redraw is outstanding: the step asks for no more
        window.restart_caret(later - CARET_BLINK);
        window.set_notice_expiry(std::nullopt);
        if (armed)
            window.set_notice_expiry(later);
        window.chrome->drawer.open = armed;
        window.chrome->drawer.refresh_deadline.reset();
        if (armed)
            window.chrome->drawer.refresh_deadline = later;
        for (auto& tab : window.tabs) {
            tab.typing_deadline.reset();
            tab.followup_deadline.reset();
            tab.expire_status(Instant::max());
            tab.notice_expires_at.reset();
            if (!armed)
                continue;
            tab.typing_deadline = later;
            tab.followup_deadline = later;
            tab.show_status("Saved", later);
            tab.notice = EditorTab::Notice{"Exported", std::nullopt, false};
            tab.notice_expires_at = later;
        }
    }
}

using Clock = std::chrono::steady_clock;

double ns_per_call(Clock::duration d, std::int64_t calls) {
    return calls > 0 ? std::chrono::duration<double, std::nano>(d).count() / double(calls) : 0;
}

// Times `calls` runs of the peer after the benchmark's own loop and reports both and the ratio.
template <class F>
void report_peer(benchmark::State& state, Clock::duration own, F&& peer, const char* peer_name) {
    const std::int64_t calls = state.iterations();
    const auto t0 = Clock::now();
    for (std::int64_t i = 0; i < calls; ++i)
        peer();
    const double own_ns = ns_per_call(own, calls), peer_ns = ns_per_call(Clock::now() - t0, calls);
    state.counters["ns_per_call"] = own_ns;
    state.counters[peer_name] = peer_ns;
    state.counters["ratio"] = peer_ns > 0 ? own_ns / peer_ns : 0;
}

void BM_IdleStepTenWindows(benchmark::State& state) {
    with_ten_windows([&](EditorApp& app, window::EventLoop& loop) {
        arm(app, loop, true);
        const auto t0 = Clock::now();
        for (auto _ : state) {
            idle_step(app, loop);
            benchmark::DoNotOptimize(loop.control_flow());
        }
        const auto own = Clock::now() - t0;
        // The peer: the same windows with nothing to wait for.
        arm(app, loop, false);
        report_peer(state, own, [&] {
            idle_step(app, loop);
            benchmark::DoNotOptimize(loop.control_flow());
        }, "quiet_windows_ns");
    });
}
BENCHMARK(BM_IdleStepTenWindows);

void BM_YieldToTypingUnchanged(benchmark::State& state) {
    InputClock cell(InputClock::Clock::now());
    note_input_time(cell, InputClock::Clock::now());
    TypingYield yield{cell.last.load(), 0};
    const auto t0 = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(yield_to_typing(cell, yield));
    const auto own = Clock::now() - t0;
    // The peer: one relaxed load and one comparison.
    std::atomic<std::uint64_t> last{42};
    std::uint64_t seen = 42;
    report_peer(state, own, [&] {
        bool changed = last.load(std::memory_order_relaxed) != seen;
        benchmark::DoNotOptimize(changed);
    }, "load_compare_ns");
}
BENCHMARK(BM_YieldToTypingUnchanged);

}  // namespace
}  // namespace morv
