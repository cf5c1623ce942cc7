// The native typing stages in full, in process on the headless back end with the real clock,
// the strict gate profile and the system's spell checker: m13a (Classic Page typing) and m14
// (18 passes of human-cadence typing, minutes). Printed beside their bounds: the true-median
// ON−OFF deltas against +0.05 and +0.10 ms, and edit+layout p95 against 2 ms and against the key
// path alone (the engine's interactive dispatch, the view's sync and settle of the same keys
// in the same document, without the window, the interface or a frame).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/cadence/cadence.hpp"
#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/testing/in_process.hpp"
#include "core/markdown/read.hpp"
#include "platform/spell/spell.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

std::string run_stages() {
    AppEnvironment env;
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    return diagnostics::testing::run_self_test_in_process({"--self-test", "--only", "no-headless,m13a,m14"},
                                                          std::move(env));
}

std::vector<double> all_numbers(const std::string& text, const std::string& pattern) {
    std::vector<double> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(std::stod((*it)[1]));
    return found;
}

// p95 in milliseconds of the 80 keys of a pass typed through the engine and the view alone at
// the 50k-word scenario's typing target.
double key_path_p95_ms() {
    auto fixture = build_cadence_fixture(2);
    if (!fixture)
        return 0;
    EditorEngine engine(std::move(fixture->document));
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
    view.settle(engine.document());
    engine.dispatch(EditCommand::SetSelection{Selection::caret(fixture->target)});
    std::vector<double> times;
    for (std::size_t k = 0; k < CADENCE_KEYS; ++k) {
        EditCommand edit = std::get<KeyAction::Edit>(cadence_key_command(k).value).command;
        const auto t0 = std::chrono::steady_clock::now();
        DispatchOutcome outcome = engine.dispatch_interactive(std::move(edit), true);
        view.sync_dirty(engine.document(), outcome);
        view.settle(engine.document());
        view.ensure_caret_visible(engine.document(), engine.selection());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[(times.size() * 95 + 99) / 100 - 1];
}

extern "C" char** environ;

// Instructions per key of one pass's keys through the engine and the view, counted by callgrind
// around the typing alone; none when valgrind cannot run.
std::optional<double> callgrind_instructions_per_key() {
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("morv-cadence-callgrind-" + std::to_string(::getpid()) + ".out"))
                                .string();
    std::string valgrind = "valgrind", tool = "--tool=callgrind", toggle = "--toggle-collect=morv_type_cadence_pass",
                file = "--callgrind-out-file=" + out, quiet = "-q", program = MORV_CADENCE_KEYS;
    char* argv[] = {valgrind.data(), tool.data(), toggle.data(), file.data(), quiet.data(), program.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "valgrind", &files, nullptr, argv, environ) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&files);
    std::optional<double> per_key;
    std::ifstream in(out);
    for (std::string line; status == 0 && std::getline(in, line);)
        if (line.rfind("summary: ", 0) == 0)
            per_key = std::stod(line.substr(9)) / double(CADENCE_KEYS);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return per_key;
}

void BM_NativeTypingStages(benchmark::State& state) {
    std::string text;
    for (auto _ : state)
        text = run_stages();
    fmt::print("{}", text);
    const auto edit_p95 = all_numbers(text, "editLayout p95 ([0-9.]+) ms");
    const auto edit_deltas = all_numbers(text, "p50 delta: editLayout ([-+0-9.]+) ms");
    const auto queue_deltas = all_numbers(text, ", queue ([-+0-9.]+) ms \\(each");
    const auto present_deltas = all_numbers(text, "key\u2192present ([-+0-9.]+) ms \\(\u2264 \\+0.10\\)");
    const double worst_edit = edit_p95.empty() ? 0 : *std::max_element(edit_p95.begin(), edit_p95.end());
    const double peer = key_path_p95_ms();
    for (std::size_t s = 0; s < edit_deltas.size() && s < queue_deltas.size() && s < present_deltas.size(); ++s)
        fmt::print("m14 {}: true-median ON\u2212OFF editLayout {:+.3f} ms ({:.2f} of +0.05), queue {:+.3f} ms ({:.2f} of "
                   "+0.05), key\u2192present {:+.3f} ms ({:.2f} of +0.10)\n",
                   cadence_scenario_name(s), edit_deltas[s], edit_deltas[s] / 0.05, queue_deltas[s],
                   queue_deltas[s] / 0.05, present_deltas[s], present_deltas[s] / 0.10);
    fmt::print("edit+layout p95, worst pass {:.3f} ms: {:.2f}x the 2 ms bound, {:.2f}x the key path alone ({:.3f} ms)\n",
               worst_edit, worst_edit / 2.0, peer > 0 ? worst_edit / peer : 0.0, peer);
    if (auto per_key = callgrind_instructions_per_key())
        fmt::print("callgrind: {:.0f} instructions per key (edit+layout of one cadence pass at the 50k-word target)\n",
                   *per_key);
    else
        fmt::print("callgrind: valgrind did not run\n");
    state.counters["worst_edit_p95_ms"] = worst_edit;
}
BENCHMARK(BM_NativeTypingStages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
