// save_hot_exit_session's part on the main thread, beside its peer in the same loop: ten windows
// of five large-fixture drafts, one of them edited, against serialising that one document. The
// drafts that did not change cost lookups only, so the ratio's goal is 1.2 at most.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/entry.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int WINDOWS = 10, TABS = 5;

void BM_SaveHotExitSessionOneEditedOfFifty(benchmark::State& state) {
    fs::ScratchFolder home;
    const char* old_home = std::getenv("HOME");
    const std::optional<std::string> kept_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    std::FILE* quiet = std::fopen("/dev/null", "w");
    AppEnvironment env;
    env.headless = true;
    env.headless_support_folder = true;
    env.out = quiet;
    env.err = quiet;
    double ours = 0, peer = 0;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        const Document fixture = parse_markdown(LARGE_FIXTURE);
        for (int w = 0; w < WINDOWS; ++w) {
            auto id = w == 0 ? std::optional(app.window_order.front())
                             : std::optional(*open_new_window(app, loop, fixture, std::nullopt));
            EditorWindow& window = *app.find(*id);
            if (w == 0)
                load_document_into_active_tab(window, fixture, std::nullopt, std::nullopt, loop.now());
            for (int t = 1; t < TABS; ++t) {
                EditorTab tab = EditorTab::create(fixture, *app.settings);
                (void)bind_tab_session(app, tab);
                append_tab(window, std::move(tab), loop.now());
            }
        }
        // Every draft written once; from then on only the edited one is new.
        if (auto first = save_hot_exit_session(app, std::nullopt, true); !first)
            state.SkipWithError(first.error().text.c_str());
        EditorWindow& edited = *app.find(app.window_order.back());
        for (auto _ : state) {
            apply_edit_command(edited, EditCommand::InsertText{"x"}, false, true, loop.now(), DispatchMode::Plain);
            const auto t0 = Clock::now();
            auto sent = save_hot_exit_session(app, std::nullopt, false);
            const auto t1 = Clock::now();
            if (!sent)
                state.SkipWithError(sent.error().text.c_str());
            std::string text = serialize_markdown(edited.active().engine().document());
            const auto t2 = Clock::now();
            benchmark::DoNotOptimize(text.data());
            ours += std::chrono::duration<double>(t1 - t0).count();
            peer += std::chrono::duration<double>(t2 - t1).count();
            // The saver writes the draft before the next round (nothing new: lookups only).
            state.PauseTiming();
            (void)save_hot_exit_session(app, std::nullopt, true);
            state.ResumeTiming();
        }
        loop.exit();
    };
    (void)run_app(LaunchMode{LaunchMode::Normal{}}, Clock::now(), env);
    const double n = double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["save_ms"] = ours / n * 1e3;
    state.counters["serialize_ms"] = peer / n * 1e3;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    std::fclose(quiet);
    if (kept_home)
        setenv("HOME", kept_home->c_str(), 1);
    else
        unsetenv("HOME");
}
BENCHMARK(BM_SaveHotExitSessionOneEditedOfFifty)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace morv
