// Each capture command as the user runs it (the built morv-app into a fresh folder: start-up,
// the GPU, every scene's set-up, frame, read-back and PNG, and the exports of m13b, m16 and m21)
// divided by its scene count, beside the peer: one bare render_offscreen frame of the release
// plan at the command's usual scene size with its read-back, no interface and no file. Goal:
// at most 2 times the bare frame per scene. Printed as `ratio_per_scene_over_bare_frame`; for
// scale, `png_save_ms` is save_png of that frame on one thread (every scene writes one, encoded
// beside the next scene's work).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "core/markdown/read.hpp"

extern char** environ;

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Command {
    const char* option;
    int scenes;
    std::uint32_t width, height;  // the usual scene's pixels
};

constexpr Command COMMANDS[] = {
    {"--capture-m3", 16, 2200, 1600},   {"--capture-m4", 8, 2200, 1600},  {"--capture-m6", 2, 2200, 1920},
    {"--capture-m8", 8, 2560, 1640},    {"--capture-m9", 4, 2560, 1640},  {"--capture-m13b", 2, 2560, 1720},
    {"--capture-m16", 2, 2560, 1720},   {"--capture-m21", 5, 2360, 1840},
};

OffscreenGpu& shared_gpu() {
    static OffscreenGpu* gpu = [] {
        std::FILE* quiet = std::fopen("/dev/null", "w");
        auto opened = open_offscreen_gpu(quiet ? quiet : stderr);
        if (!opened)
            std::abort();
        return new OffscreenGpu(std::move(*opened));
    }();
    return *gpu;
}

// The program with its output to /dev/null; whether it exited 0.
bool run_program(const char* option, const stdfs::path& folder) {
    std::string program = MORV_APP_BINARY, opt = option, dir = folder.string();
    char* argv[] = {program.data(), opt.data(), dir.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv, environ) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&files);
    return status == 0;
}

void BM_CaptureSet(benchmark::State& state, Command command) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    OffscreenGpu& gpu = shared_gpu();
    EditorEngine engine(parse_markdown(release_plan_fixture()));
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, command.width / 2.0f, command.height / 2.0f}, 2);
    view.settle(engine.document());
    auto bare_frame = [&] {
        if (!render_offscreen(gpu, view, engine, command.width, command.height, true, nullptr))
            std::abort();
    };
    bare_frame();
    auto pixels = render_offscreen(gpu, view, engine, command.width, command.height, true, nullptr);
    if (!pixels)
        std::abort();
    const stdfs::path folder = stdfs::temp_directory_path() / ("morv-capture-sets-bench-" + std::to_string(::getpid()));
    Clock::duration ours{}, peer{}, png{};
    for (auto _ : state) {
        std::error_code ignored;
        stdfs::remove_all(folder, ignored);
        const auto t0 = Clock::now();
        const bool ok = run_program(command.option, folder);
        const auto t1 = Clock::now();
        bare_frame();
        const auto t2 = Clock::now();
        stdfs::create_directories(folder, ignored);
        const bool saved = bool(gpu::save_png(folder / "bare.png", command.width, command.height, *pixels));
        const auto t3 = Clock::now();
        if (!ok || !saved) {
            state.SkipWithError("the capture command failed");
            break;
        }
        state.SetIterationTime(seconds(t1 - t0));
        ours += t1 - t0;
        peer += t2 - t1;
        png += t3 - t2;
    }
    std::error_code ignored;
    stdfs::remove_all(folder, ignored);
    const double n = double(state.iterations());
    const double per_scene = seconds(ours) / n / command.scenes;
    state.counters["per_scene_ms"] = 1e3 * per_scene;
    state.counters["peer_bare_frame_ms"] = 1e3 * seconds(peer) / n;
    state.counters["ratio_per_scene_over_bare_frame"] = per_scene / (seconds(peer) / n);
    state.counters["png_save_ms"] = 1e3 * seconds(png) / n;
    state.SetLabel("goal ratio <= 2");
}

const bool registered = [] {
    for (const Command& command : COMMANDS)
        benchmark::RegisterBenchmark(command.option, BM_CaptureSet, command)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return true;
}();

}  // namespace
}  // namespace morv
