// Each capture command's time per scene beside the peer: one bare render_offscreen frame of the
// release plan at the command's usual scene size with its read-back, no interface and no file.
// Goal: at most 2 times the bare frame per scene.
//
// Two figures per command. `process/…` runs the built morv-app into a fresh folder as a user
// does: start-up, fonts, the GPU's shader compiles, every scene and the exports of m13b, m16 and
// m21, divided by the scene count (`ratio_per_scene_over_bare_frame`). `scenes/…` is the scene
// set-up's share: the same command called in this process (warm fonts), less its GPU start
// (`gpu_open_ms`, paid once per command) and its exports with the Word read-back (`exports_ms`),
// divided by the scene count (`ratio_scene_share_over_bare_frame`). The share keeps the making
// of the command's frame targets, which the peer's frame finds made: `targets_ms` shows it and
// `ratio_less_targets` the share without it. For
// scale, `png_save_ms` is save_png of the bare frame (every scene writes one, encoded beside
// the next scene's work; only the last one is waited for).
//
// Both sides are medians: the command's of its iterations, the bare frame's of the frames
// drawn after each of them. The first frame after a command pays for what the command left
// behind (the Word read-back's tools, freed memory): after m16 it took two to three times the
// frames after it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/diagnostics/developer_modes.hpp"
#include "core/markdown/read.hpp"
#include "platform/image/image.hpp"

extern char** environ;

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Bare frames drawn after each run of the command.
constexpr int PEER_FRAMES = 5;

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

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

// The peer: the release plan settled at the command's scene size, drawn bare.
struct BareFrame {
    explicit BareFrame(const Command& command)
        : command(command), engine(parse_markdown(release_plan_fixture())), view(EditorView::create(engine.document())) {
        view.set_geometry(engine.document(), Rect{0, 0, command.width / 2.0f, command.height / 2.0f}, 2);
        view.settle(engine.document());
        draw();
    }
    void draw() {
        if (!render_offscreen(shared_gpu(), view, engine, command.width, command.height, true, nullptr))
            std::abort();
    }
    // PEER_FRAMES frames, each one's seconds added to `samples`.
    void sample(std::vector<double>& samples) {
        for (int i = 0; i < PEER_FRAMES; ++i) {
            const auto t0 = Clock::now();
            draw();
            samples.push_back(seconds(Clock::now() - t0));
        }
    }
    Command command;
    EditorEngine engine;
    EditorView view;
};

void BM_CaptureSet(benchmark::State& state, Command command) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    OffscreenGpu& gpu = shared_gpu();
    BareFrame bare(command);
    EditorEngine& engine = bare.engine;
    EditorView& view = bare.view;
    auto pixels = render_offscreen(gpu, view, engine, command.width, command.height, true, nullptr);
    if (!pixels)
        std::abort();
    const stdfs::path folder = stdfs::temp_directory_path() / ("morv-capture-sets-bench-" + std::to_string(::getpid()));
    std::vector<double> ours, peer, png;
    for (auto _ : state) {
        std::error_code ignored;
        stdfs::remove_all(folder, ignored);
        const auto t0 = Clock::now();
        const bool ok = run_program(command.option, folder);
        const auto t1 = Clock::now();
        bare.sample(peer);
        const auto t2 = Clock::now();
        stdfs::create_directories(folder, ignored);
        const bool saved = bool(gpu::save_png(folder / "bare.png", command.width, command.height, *pixels));
        const auto t3 = Clock::now();
        if (!ok || !saved) {
            state.SkipWithError("the capture command failed");
            break;
        }
        state.SetIterationTime(seconds(t1 - t0));
        ours.push_back(seconds(t1 - t0));
        png.push_back(seconds(t3 - t2));
    }
    std::error_code ignored;
    stdfs::remove_all(folder, ignored);
    const double per_scene = median(ours) / command.scenes, bare_frame = median(peer);
    state.counters["per_scene_ms"] = 1e3 * per_scene;
    state.counters["peer_bare_frame_ms"] = 1e3 * bare_frame;
    state.counters["ratio_per_scene_over_bare_frame"] = bare_frame > 0 ? per_scene / bare_frame : 0;
    state.counters["png_save_ms"] = 1e3 * median(png);
    state.SetLabel("goal ratio <= 2");
}

// The command in this process, less what it spent starting its GPU and exporting.
void BM_SceneShare(benchmark::State& state, Command command) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    (void)diagnostics::developer_modes();  // installs the view commands the program installs
    BareFrame bare(command);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet)
        std::abort();
    const stdfs::path folder =
        stdfs::temp_directory_path() / ("morv-capture-sets-share-" + std::to_string(::getpid()));
    auto run_command = [&] {
        std::error_code ignored;
        stdfs::remove_all(folder, ignored);
        auto done = run_capture_set(command.option, folder.string(), quiet);
        return done && *done;
    };
    if (!run_command()) {  // warms fonts and the fixtures' caches, as a second run would be
        state.SkipWithError("the capture command failed");
        std::fclose(quiet);
        return;
    }
    std::vector<double> share, gpu_open, exports, targets, peer;
    for (auto _ : state) {
        reset_capture_set_costs();
        const auto t0 = Clock::now();
        const bool ok = run_command();
        const auto t1 = Clock::now();
        bare.sample(peer);
        if (!ok) {
            state.SkipWithError("the capture command failed");
            break;
        }
        const CaptureSetCosts costs = capture_set_costs();
        const auto scenes = (t1 - t0) - costs.gpu_open - costs.exports;
        state.SetIterationTime(seconds(scenes));
        share.push_back(seconds(scenes));
        gpu_open.push_back(seconds(costs.gpu_open));
        exports.push_back(seconds(costs.exports));
        targets.push_back(seconds(costs.targets));
    }
    std::error_code ignored;
    stdfs::remove_all(folder, ignored);
    std::fclose(quiet);
    const double per_scene = median(share) / command.scenes, bare_frame = median(peer);
    state.counters["scene_share_ms"] = 1e3 * per_scene;
    state.counters["gpu_open_ms"] = 1e3 * median(gpu_open);
    state.counters["exports_ms"] = 1e3 * median(exports);
    state.counters["peer_bare_frame_ms"] = 1e3 * bare_frame;
    state.counters["ratio_scene_share_over_bare_frame"] = bare_frame > 0 ? per_scene / bare_frame : 0;
    state.counters["targets_ms"] = 1e3 * median(targets);
    state.counters["ratio_less_targets"] =
        bare_frame > 0 ? (per_scene - median(targets) / command.scenes) / bare_frame : 0;
    state.SetLabel("goal ratio <= 2");
}

// The floor of the export dialog commands: their scene drawn again and read back, warm, beside
// the bare frame of the same size, and the PNG file of one scene, which the command waits for
// at its end. Even a set-up that cost nothing would leave each scene this frame.
void BM_DialogSceneFrame(benchmark::State& state, capture_sets::ExportDialog dialog) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    OffscreenGpu& gpu = shared_gpu();
    const Command command{"", 2, 2560, 1720};
    BareFrame bare(command);
    auto window = capture_sets::export_dialog_scene(dialog, Theme::PaperLight);
    auto first = render_capture_window(gpu, *window);  // its glyphs and target, as a second scene finds them
    if (!first || window->pixel_width() != command.width || window->pixel_height() != command.height) {
        state.SkipWithError("the scene could not be drawn");
        return;
    }
    std::vector<double> scene, peer, png;
    for (auto _ : state) {
        for (int i = 0; i < PEER_FRAMES; ++i) {
            const auto t0 = Clock::now();
            auto pixels = render_capture_window(gpu, *window);
            const auto t1 = Clock::now();
            if (!pixels) {
                state.SkipWithError("the scene could not be drawn");
                return;
            }
            scene.push_back(seconds(t1 - t0));
            if (i == 0) {
                const auto t2 = Clock::now();
                auto encoded = image::encode_png(image::PixelView(command.width, command.height, *pixels),
                                                 {.filter = image::PngFilter::Up});
                if (!encoded) {
                    state.SkipWithError("the scene could not be encoded");
                    return;
                }
                png.push_back(seconds(Clock::now() - t2));
            }
        }
        bare.sample(peer);
        state.SetIterationTime(median(scene));
    }
    const double frame = median(scene), bare_frame = median(peer);
    state.counters["scene_frame_ms"] = 1e3 * frame;
    state.counters["peer_bare_frame_ms"] = 1e3 * bare_frame;
    state.counters["ratio_scene_frame_over_bare_frame"] = bare_frame > 0 ? frame / bare_frame : 0;
    state.counters["scene_png_ms"] = 1e3 * median(png);
    state.SetLabel("the frame alone, no set-up");
}

const bool registered = [] {
    for (const Command& command : COMMANDS) {
        benchmark::RegisterBenchmark((std::string("process/") + command.option).c_str(), BM_CaptureSet, command)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("scenes/") + command.option).c_str(), BM_SceneShare, command)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RegisterBenchmark("floor/--capture-m13b", BM_DialogSceneFrame, capture_sets::ExportDialog::Pdf)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("floor/--capture-m16", BM_DialogSceneFrame, capture_sets::ExportDialog::Word)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

}  // namespace
}  // namespace morv
