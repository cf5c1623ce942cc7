// Typing while an export copies and runs: the p95 of one key's handling (the key event through
// the shell, then the view's settle) in the large fixture while a PDF export of it is under way,
// beside the same keys with no export (goal: at most 1.1×), and the longest copy slice against
// its 0.5 ms bound. The two are measured in alternating rounds of one run, an export and a quiet
// stretch of as many bursts (each in turn first), so that both see the same machine; each burst
// types letters and then deletes them, so every key meets the same document. Beside the wall time, the main
// thread's own CPU time per key: what the export costs the key's work, apart from the other
// processes that take the processors of a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/entry.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/testing/key_presses.hpp"
#include "bench/fixture/fixture.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;

// Exports (rounds), each with a quiet stretch.
constexpr int ROUNDS = 20;
// A burst: this many letters a millisecond apart, then as many backspaces; then a pause in which
// the copy can finish (an edit restarts it 70 ms after the last change).
constexpr int BURST_LETTERS = 3;
constexpr auto KEY_GAP = std::chrono::milliseconds(1);
constexpr auto BURST_PAUSE = std::chrono::milliseconds(120);
// Unmeasured bursts first, which warm the layout and the caches up.
constexpr int WARM_UP_BURSTS = 10;

double percentile_us(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

// One key's wall time and the main thread's CPU time in it.
struct KeyTime {
    double wall_us = 0, cpu_us = 0;
};

struct Samples {
    std::vector<double> wall, cpu;
    void add(KeyTime t) {
        wall.push_back(t.wall_us);
        cpu.push_back(t.cpu_us);
    }
    void append(Samples& more) {
        wall.insert(wall.end(), more.wall.begin(), more.wall.end());
        cpu.insert(cpu.end(), more.cpu.begin(), more.cpu.end());
        more = {};
    }
};

struct Figures {
    Samples quiet, exporting;
    std::vector<double> round_ratios;  // p95 exporting / p95 quiet of each round
    double longest_slice_us = 0;
    bool exported = false;
};

double thread_cpu_us() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// One key through the shell and the settle after it.
KeyTime type_key(EditorApp& app, window::EventLoop& loop, EditorWindow& w, const window::KeyboardInput& key) {
    const double cpu0 = thread_cpu_us();
    const auto t0 = Clock::now();
    const WindowId id = w.window.id();
    app_window_event(app, loop, id, key);
    w.active().view().settle(w.active().engine().document());
    const auto t1 = Clock::now();
    return {std::chrono::duration<double, std::micro>(t1 - t0).count(), thread_cpu_us() - cpu0};
}

// Types the bursts, one key per call when its time has come.
class Typist {
public:
    // The key typed, when one was due.
    std::optional<KeyTime> step(EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const auto now = Clock::now();
        if (now < next_)
            return std::nullopt;
        const int at = key_ % (2 * BURST_LETTERS);
        const KeyTime t = type_key(app, loop, w,
                                   at < BURST_LETTERS ? testing::letter(char('a' + at))
                                                      : testing::named(keysym::BACKSPACE));
        ++key_;
        next_ = now + (burst_done() ? BURST_PAUSE : KEY_GAP);
        return t;
    }
    bool burst_done() const { return key_ % (2 * BURST_LETTERS) == 0; }
    int bursts() const { return key_ / (2 * BURST_LETTERS); }

private:
    int key_ = 0;
    Clock::time_point next_{};
};

Figures measure(const stdfs::path& folder) {
    const stdfs::path source = folder / "large.md";
    std::FILE* f = std::fopen(source.c_str(), "wb");
    std::fwrite(LARGE_FIXTURE.data(), 1, LARGE_FIXTURE.size(), f);
    std::fclose(f);

    Figures out;
    AppEnvironment env;
    env.headless = true;
    // The real clock: the export yields to typing by the time of the last key, as in a window.
    env.headless_options.virtual_clock = false;
    env.err = std::tmpfile();
    for (int i = 0; i < ROUNDS; ++i)
        env.dialog_script->push(dialogs::ScriptedAnswer::path(folder / fmt::format("large-{}.pdf", i)));
    // Even rounds export first, odd ones start with the quiet stretch (as many bursts as the last
    // export took), so that neither set of keys always follows the other.
    enum class Phase { WarmUp, Start, Exporting, Quiet, Done } phase = Phase::WarmUp;
    int round = 0, phase_from = 0, export_bursts = 0;
    Typist typist;
    Samples round_busy, round_quiet;
    // The round is over: its keys join the figures; false after the last one.
    auto close_round = [&] {
        if (!round_busy.wall.empty() && !round_quiet.wall.empty())
            out.round_ratios.push_back(percentile_us(round_busy.wall, 0.95) / percentile_us(round_quiet.wall, 0.95));
        out.exporting.append(round_busy);
        out.quiet.append(round_quiet);
        return ++round < ROUNDS;
    };
    auto next_round = [&] {
        phase_from = typist.bursts();
        phase = round % 2 == 0 ? Phase::Start : Phase::Quiet;
    };
    auto step = [&](EditorApp& app, window::EventLoop& loop) {
        if (loop.exiting() || app.windows.empty())
            return;
        EditorWindow& w = app.windows.begin()->second;
        EditorTab& tab = w.active();
        switch (phase) {
        case Phase::WarmUp:
            (void)typist.step(app, loop, w);
            if (typist.burst_done() && typist.bursts() == WARM_UP_BURSTS)
                next_round();
            break;
        case Phase::Start:
            execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::ExportPdf{}}}), loop.now());
            phase = Phase::Exporting;
            phase_from = typist.bursts();
            break;
        case Phase::Exporting: {
            auto& job = tab.exports.job();
            if (!job && typist.burst_done()) {
                out.exported = tab.notice && tab.notice->title.starts_with("Exported");
                if (!out.exported)
                    fmt::print("export ended with: {}\n", tab.notice ? tab.notice->title : "no notice");
                export_bursts = typist.bursts() - phase_from;
                const bool quiet_was_first = round % 2 == 1;
                if (!out.exported || (quiet_was_first && !close_round())) {
                    phase = Phase::Done;
                    loop.exit();
                    return;
                }
                if (quiet_was_first) {
                    next_round();
                } else {
                    phase = Phase::Quiet;
                    phase_from = typist.bursts();
                }
                break;
            }
            if (auto* copy = job ? std::get_if<ExportJobState::Collecting>(&job->stage) : nullptr;
                copy && !copy->blocks.empty()) {
                // The next slice as the idle step will run it, timed.
                const auto t0 = Clock::now();
                (void)advance_export_jobs(app, w, copy->next_slice);
                out.longest_slice_us = std::max(
                    out.longest_slice_us, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            const bool exporting = job && (std::holds_alternative<ExportJobState::Running>(job->stage) ||
                                           std::holds_alternative<ExportJobState::Collecting>(job->stage));
            // Keys of a burst the export outlasted are not counted either way.
            if (auto t = typist.step(app, loop, w); t && exporting)
                round_busy.add(*t);
            break;
        }
        case Phase::Quiet:
            if (auto t = typist.step(app, loop, w))
                round_quiet.add(*t);
            if (typist.burst_done() && typist.bursts() - phase_from >= export_bursts) {
                if (round % 2 == 1) {
                    phase = Phase::Start;
                } else if (close_round()) {
                    next_round();
                } else {
                    phase = Phase::Done;
                    loop.exit();
                    return;
                }
            }
            break;
        case Phase::Done: return;
        }
        loop.set_control_flow(window::ControlFlow::wait_until(loop.now() + std::chrono::milliseconds(1)));
    };
    env.on_launched = step;
    env.on_about_to_wait = step;
    std::vector<std::string> args{source.string()};
    app_main(args, env);
    std::fclose(env.err);
    return out;
}

void BM_TypingWhileExporting(benchmark::State& state) {
    const stdfs::path folder = stdfs::temp_directory_path() / fmt::format("morv-export-bench-{}", ::getpid());
    stdfs::create_directories(folder);
    Figures f;
    for (auto _ : state)
        f = measure(folder);
    std::error_code ec;
    stdfs::remove_all(folder, ec);
    fmt::print("quiet keys {}, keys while exporting {}, rounds {}, exported {}\n", f.quiet.wall.size(),
               f.exporting.wall.size(), f.round_ratios.size(), f.exported);
    if (!f.exported || f.exporting.wall.empty() || f.quiet.wall.empty()) {
        state.SkipWithError("the export did not finish while keys were typed");
        return;
    }
    const double quiet = percentile_us(f.quiet.wall, 0.95), busy = percentile_us(f.exporting.wall, 0.95);
    const double ratio = busy / quiet;
    const double median_quiet = percentile_us(f.quiet.wall, 0.5), median_busy = percentile_us(f.exporting.wall, 0.5);
    const double cpu_quiet = percentile_us(f.quiet.cpu, 0.95), cpu_busy = percentile_us(f.exporting.cpu, 0.95);
    state.counters["p95_quiet_us"] = quiet;
    state.counters["p95_exporting_us"] = busy;
    state.counters["keys_while_exporting"] = double(f.exporting.wall.size());
    state.counters["ratio"] = ratio;  // goal: at most 1.1
    state.counters["median_ratio"] = median_busy / median_quiet;
    state.counters["cpu_ratio"] = cpu_busy / cpu_quiet;
    state.counters["longest_slice_us"] = f.longest_slice_us;  // bound: 500
    fmt::print("typing while exporting: p95 {:.1f} µs against {:.1f} µs with no export, ratio {:.2f} (goal 1.1); "
               "median {:.1f} against {:.1f} µs; rounds' ratios from {:.2f} to {:.2f}, middle {:.2f}; "
               "the main thread's CPU time p95 {:.1f} against {:.1f} µs, ratio {:.2f}; "
               "longest copy slice {:.1f} µs (bound 500)\n",
               busy, quiet, ratio, median_busy, median_quiet, percentile_us(f.round_ratios, 0),
               percentile_us(f.round_ratios, 1), percentile_us(f.round_ratios, 0.5), cpu_busy, cpu_quiet,
               cpu_busy / cpu_quiet, f.longest_slice_us);
}
BENCHMARK(BM_TypingWhileExporting)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace morv
