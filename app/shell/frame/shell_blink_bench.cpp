// The CPU time of one caret-blink frame against one full frame of the same window (the frame
// after typing a character), on the headless back end with whatever GPU the run has (lavapipe
// here). A blink changes one small thing, so it should not rebuild the scene of the blocks or
// the interface's layers (goal: a blink frame costs at most 0.2 of a full frame).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/fixture/fixture.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/entry.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/window/windows.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the editor headless on the large fixture and hands its window to `body`.
void with_window(const std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)>& body) {
    AppEnvironment env;
    env.headless = true;
    env.err = std::tmpfile();
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        auto id = open_new_window(app, loop, parse_markdown(std::string(LARGE_FIXTURE)), std::nullopt);
        if (id)
            body(app, loop, *app.find(*id));
        loop.exit();
    };
    std::vector<std::string> args;
    app_main(args, env);
    std::fclose(env.err);
}

void BM_BlinkFrameAgainstFullFrame(benchmark::State& state) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& window) {
        (void)render_window_frame(app, loop, window);  // warm: atlases, scene caches
        auto& device = window.surface.gpu->device;
        (void)device.wait_idle();
        double blink = 0, full = 0;
        std::int64_t frames = 0;
        for (auto _ : state) {
            // A full frame: a typed character, then its frame.
            double t0 = cpu_seconds();
            apply_edit_command(window, EditCommand::InsertText{"x"}, true, true, loop.now(), DispatchMode::Plain);
            (void)render_window_frame(app, loop, window);
            // Each frame's GPU work is counted in its own time.
            (void)device.wait_idle();
            double t1 = cpu_seconds();
            // A blink frame: only the caret's phase changed.
            window.restart_caret(loop.now() - CARET_BLINK);
            window.blink_caret(loop.now());
            (void)render_window_frame(app, loop, window);
            (void)device.wait_idle();
            double t2 = cpu_seconds();
            full += t1 - t0;
            blink += t2 - t1;
            ++frames;
        }
        if (frames > 0) {
            state.counters["full_frame_cpu_ms"] = full / double(frames) * 1e3;
            state.counters["blink_frame_cpu_ms"] = blink / double(frames) * 1e3;
            state.counters["ratio"] = full > 0 ? blink / full : 0;
            std::printf("blink frame / full frame (CPU time): %.3f (goal <= 0.2)\n", full > 0 ? blink / full : 0);
        }
    });
}
BENCHMARK(BM_BlinkFrameAgainstFullFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv

BENCHMARK_MAIN();
