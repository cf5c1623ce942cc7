// `make bench`'s share of the latency and export benchmarks: the built program's `--bench` and
// its m13b and m16 stages in a window under Xvfb (1920 × 1200, a session bus of their own, two
// lavapipe threads), with the gate profile `make bench` sets (strict). Beside their figures, peers
// measured in the same run: the key path without the GPU (the typed burst of edit_burst.hpp) for
// editLayout, an off-screen frame of the same document and size for key→present; and the
// instructions per key of that burst under callgrind, a figure free of timing noise. A gate line
// of the program that fails makes the last benchmark fail the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/latency/edit_burst.hpp"
#include "app/latency/latency_report.hpp"
#include "app/shell/window/windows.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/renderer/capture.hpp"
#include "view/renderer/renderer.hpp"

extern char** environ;

namespace morv::latency {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;

bool g_failed = false;

struct Ran {
    int status = -1;
    std::string out;
};

// The program under its own X server and session bus; its standard output.
Ran run_in_window(const std::vector<std::string>& args) {
    const fs::path out = fs::temp_directory_path() / fmt::format("morv-latency-bench-{}.out", getpid());
    const fs::path err = fs::temp_directory_path() / fmt::format("morv-latency-bench-{}.err", getpid());
    std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", "dbus-run-session", "--",
                                     MORV_APP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("DISPLAY=") && !std::string_view(*e).starts_with("LP_NUM_THREADS="))
            env.emplace_back(*e);
    env.push_back("LP_NUM_THREADS=2");
    std::vector<char*> args_c, env_c;
    for (auto& a : argv)
        args_c.push_back(a.data());
    args_c.push_back(nullptr);
    for (auto& e : env)
        env_c.push_back(e.data());
    env_c.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Ran ran;
    if (posix_spawnp(&pid, argv[0].c_str(), &files, nullptr, args_c.data(), env_c.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&files);
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    ran.out = read(out);
    // The X server's and the session bus's chatter is shown only when the run failed.
    if (ran.status != 0)
        ran.out += read(err);
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(err, ec);
    return ran;
}

double ms(nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

double p95_ms(std::vector<nanoseconds> samples) {
    const Percentiles p = duration_percentiles(std::move(samples));
    return p.p95 ? ms(*p.p95) : 0;
}

// The largest p95 of a column over the report's rows ("p50/p95" or "p50/p95/max" texts, `from_end`
// counted from the row's end).
double worst_p95(const std::string& report, std::size_t from_end) {
    double worst = 0;
    std::istringstream lines(report);
    bool rows = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Fixture / position")) {
            rows = true;
            continue;
        }
        if (!rows || line.starts_with("  "))
            continue;
        if (line.starts_with("Gates: "))
            break;
        std::vector<std::string> tokens;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            tokens.push_back(w);
        if (tokens.size() < from_end)
            continue;
        const std::string& cell = tokens[tokens.size() - from_end];
        const auto slash = cell.find('/');
        if (slash != std::string::npos)
            worst = std::max(worst, std::atof(cell.c_str() + slash + 1));
    }
    return worst;
}

void note_verdict(const Ran& ran, std::string_view what) {
    if (ran.status != 0) {
        g_failed = true;
        std::fprintf(stderr, "%.*s failed (status %d):\n%s", int(what.size()), what.data(), ran.status,
                     ran.out.c_str());
    }
}

// The key path without the GPU: the same burst, timed per key.
double peer_key_path_p95_ms() {
    EditorTab tab = edit_burst_tab();
    std::vector<nanoseconds> times;
    type_edit_burst(tab, EDIT_BURST_KEYS, &times);
    return p95_ms(times);
}

// An off-screen frame of the large fixture at the benchmark window's size, submitted and waited for.
double peer_bare_frame_p95_ms() {
    auto device = gpu::GpuDevice::open();
    if (!device)
        return 0;
    const LogicalSize size = default_window_size(1920, 1200);
    const auto width = static_cast<std::uint32_t>(size.width), height = static_cast<std::uint32_t>(size.height);
    EditorTab tab = edit_burst_tab();
    tab.view().set_geometry(tab.engine().document(), Rect{0, 0, float(width), float(height)}, 1);
    auto pipeline = GpuRenderer::create_pipeline(*device, gpu::GpuFormat::Rgba8Unorm);
    if (!pipeline)
        return 0;
    auto renderer = GpuRenderer::with_pipeline(*device, *pipeline);
    auto target = gpu::create_offscreen_target(*device, width, height);
    if (!renderer || !target)
        return 0;
    std::vector<nanoseconds> times;
    for (int i = 0; i < 31; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto frame = render_offscreen(*device, *renderer, *target, tab.view(), tab.engine().document(),
                                      tab.engine().selection(), true, nullptr, false);
        if (!frame)
            return 0;
        (void)device->wait(frame->submission);
        if (i > 0)  // the first frame lays out and uploads everything
            times.push_back(elapsed(t0, std::chrono::steady_clock::now()));
    }
    return p95_ms(times);
}

void BM_GpuLatencyBenchmark(benchmark::State& state) {
    Ran ran;
    for (auto _ : state)
        ran = run_in_window({"--bench"});
    note_verdict(ran, "--bench");
    const double edit = worst_p95(ran.out, 8), present = worst_p95(ran.out, 5);
    const double key_path = peer_key_path_p95_ms(), frame = peer_bare_frame_p95_ms();
    state.counters["editLayout_p95_ms"] = edit;
    state.counters["editLayout_bound_ms"] = 2.0;
    state.counters["peer_key_path_p95_ms"] = key_path;
    state.counters["editLayout_over_key_path"] = key_path > 0 ? edit / key_path : 0;
    state.counters["key_to_present_p95_ms"] = present;
    state.counters["key_to_present_bound_ms"] = 4.0;
    state.counters["peer_bare_frame_p95_ms"] = frame;
    state.counters["key_to_present_over_bare_frame"] = frame > 0 ? present / frame : 0;
    std::printf("%s", ran.out.c_str());
}
BENCHMARK(BM_GpuLatencyBenchmark)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ExportBenchmarkStages(benchmark::State& state) {
    Ran ran;
    for (auto _ : state)
        ran = run_in_window({"--self-test", "--only", "no-headless,m13b,m16"});
    note_verdict(ran, "the export benchmark stages");
    auto warm = [&](const char* label) {
        std::smatch m;
        const std::regex line(fmt::format("{} export: .* warm p95 ([0-9.]+) s", label));
        return std::regex_search(ran.out, m, line) ? std::atof(m[1].str().c_str()) : 0.0;
    };
    state.counters["m13b_warm_p95_s"] = warm("M13B");
    state.counters["m16_warm_p95_s"] = warm("M16");
    state.counters["warm_bound_s"] = 2.0;
    std::printf("%s", ran.out.c_str());
}
BENCHMARK(BM_ExportBenchmarkStages)->Iterations(1)->Unit(benchmark::kSecond);

// Instructions of edit+layout per key, counted by callgrind inside the burst only.
void BM_EditLayoutInstructionsPerKey(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / fmt::format("morv-callgrind-{}.out", getpid());
    const std::string command =
        fmt::format("valgrind --tool=callgrind --collect-atstart=no --toggle-collect=morv_edit_burst "
                    "--callgrind-out-file={} {} > /dev/null 2>&1",
                    out.string(), MORV_EDIT_BURST);
    int status = -1;
    for (auto _ : state)
        status = std::system(command.c_str());
    std::ifstream in(out);
    double instructions = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("totals: ") || line.starts_with("summary: "))
            instructions = std::atof(line.c_str() + line.find(' ') + 1);
    std::error_code ec;
    fs::remove(out, ec);
    if (status != 0 || instructions == 0)
        state.SkipWithError("callgrind did not run the burst");
    state.counters["edit_layout_instructions_per_key"] = instructions / double(EDIT_BURST_KEYS);
}
BENCHMARK(BM_EditLayoutInstructionsPerKey)->Iterations(1)->Unit(benchmark::kSecond);

// Last: a failed gate line of the program fails `make bench`.
void BM_Verdict(benchmark::State& state) {
    for (auto _ : state) {
    }
    if (g_failed) {
        std::fflush(stdout);
        std::_Exit(1);
    }
}
BENCHMARK(BM_Verdict)->Iterations(1);

}  // namespace
}  // namespace morv::latency
