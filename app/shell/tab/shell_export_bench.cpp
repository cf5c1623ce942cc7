// Typing while an export copies and runs: the p95 of one key's handling (the key event through
// the shell, then the view's settle) in the large fixture while a PDF export of it is under way,
// six times over, beside the same keys with no export (goal: at most 1.1×), and the longest copy
// slice against its 0.5 ms bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

double p95_us(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

struct Figures {
    std::vector<double> quiet, exporting;  // µs per key
    double longest_slice_us = 0;
    bool exported = false;
};

// One key through the shell and the settle after it, in µs.
double type_key(EditorApp& app, window::EventLoop& loop, EditorWindow& w, char c) {
    const auto t0 = Clock::now();
    const WindowId id = w.window.id();
    app_window_event(app, loop, id, testing::letter(c));
    w.active().view().settle(w.active().engine().document());
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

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
    // Six exports one after another, so that as many keys fall inside exports as outside.
    constexpr int EXPORTS = 6;
    for (int i = 0; i < EXPORTS; ++i)
        env.dialog_script->push(dialogs::ScriptedAnswer::path(folder / fmt::format("large-{}.pdf", i)));
    int exports_done = 0;
    enum class Phase { Quiet, Start, Exporting, Done } phase = Phase::Quiet;
    int quiet_keys = 0;
    Clock::time_point next_key{};
    auto step = [&](EditorApp& app, window::EventLoop& loop) {
        if (loop.exiting() || app.windows.empty())
            return;
        EditorWindow& w = app.windows.begin()->second;
        EditorTab& tab = w.active();
        switch (phase) {
        case Phase::Quiet: {
            // The first keys warm the layout and the caches up; the same bursts as below.
            const auto real_now = Clock::now();
            if (real_now < next_key)
                break;
            const double us = type_key(app, loop, w, 'a' + char(quiet_keys % 26));
            if (quiet_keys >= 20)
                out.quiet.push_back(us);
            ++quiet_keys;
            next_key = real_now + (quiet_keys % 5 == 0 ? std::chrono::milliseconds(150) : std::chrono::milliseconds(1));
            if (quiet_keys == 120)
                phase = Phase::Start;
            break;
        }
        case Phase::Start:
            execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::ExportPdf{}}}), loop.now());
            phase = Phase::Exporting;
            break;
        case Phase::Exporting: {
            auto& job = tab.exports.job();
            if (!job) {
                out.exported = tab.notice && tab.notice->title.starts_with("Exported");
                if (!out.exported)
                    fmt::print("export ended with: {}\n", tab.notice ? tab.notice->title : "no notice");
                if (!out.exported || ++exports_done == EXPORTS) {
                    phase = Phase::Done;
                    loop.exit();
                    return;
                }
                phase = Phase::Start;
                break;
            }
            if (auto* copy = std::get_if<ExportJobState::Collecting>(&job->stage); copy && !copy->blocks.empty()) {
                // The next slice as the idle step will run it, timed.
                const auto t0 = Clock::now();
                (void)advance_export_jobs(app, w, copy->next_slice);
                out.longest_slice_us = std::max(
                    out.longest_slice_us, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            // Bursts of five keys a millisecond apart, then 150 ms in which the copy can finish
            // (an edit restarts it 70 ms after the last change).
            const auto real_now = Clock::now();
            if (real_now >= next_key && (std::holds_alternative<ExportJobState::Running>(job->stage) ||
                                         std::holds_alternative<ExportJobState::Collecting>(job->stage))) {
                out.exporting.push_back(type_key(app, loop, w, 'a' + char(out.exporting.size() % 26)));
                next_key = real_now + (out.exporting.size() % 5 == 0 ? std::chrono::milliseconds(150)
                                                                      : std::chrono::milliseconds(1));
            }
            break;
        }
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
    fmt::print("quiet keys {}, keys while exporting {}, exported {}\n", f.quiet.size(), f.exporting.size(), f.exported);
    if (!f.exported || f.exporting.empty()) {
        state.SkipWithError("the export did not finish while keys were typed");
        return;
    }
    const double quiet = p95_us(f.quiet), busy = p95_us(f.exporting);
    state.counters["p95_quiet_us"] = quiet;
    state.counters["p95_exporting_us"] = busy;
    state.counters["keys_while_exporting"] = double(f.exporting.size());
    state.counters["ratio"] = quiet > 0 ? busy / quiet : 0;  // goal: at most 1.1
    state.counters["longest_slice_us"] = f.longest_slice_us;  // bound: 500
    fmt::print("typing while exporting: p95 {:.1f} µs against {:.1f} µs with no export, ratio {:.2f} (goal 1.1); "
               "longest copy slice {:.1f} µs (bound 500)\n",
               busy, quiet, quiet > 0 ? busy / quiet : 0, f.longest_slice_us);
}
BENCHMARK(BM_TypingWhileExporting)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace morv
