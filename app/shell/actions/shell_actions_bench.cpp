// A font_scale change across three windows of four large-fixture tabs, through the window-action
// step (the queued change, the preferences, every tab's view and each window's settle), beside
// the peer: set_zoom on the same views and settle of each window's active view, called directly.
// Each iteration switches the scale between 150 % and 100 %, so every view reflows every time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/entry.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the editor headless with three windows of four large-fixture tabs and hands them over.
void with_three_windows(const std::function<void(EditorApp&, window::EventLoop&)>& body) {
    AppEnvironment env;
    env.headless = true;
    env.err = std::tmpfile();
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        for (int w = 1; w < 3; ++w)
            (void)open_new_window(app, loop, parse_markdown(std::string(LARGE_FIXTURE)), std::nullopt);
        for (auto& [_, window] : app.windows) {
            // The launch's empty document becomes a fixture too.
            if (window.active().engine().document().blocks().size() == 1)
                replace_tab_document(window.active(), parse_markdown(std::string(LARGE_FIXTURE)));
            while (window.tabs.size() < 4)
                append_tab(window, EditorTab::create(parse_markdown(std::string(LARGE_FIXTURE)), *app.settings),
                           loop.now());
            window.active().view().settle(window.active().engine().document());
        }
        body(app, loop);
        loop.exit();
    };
    std::vector<std::string> args;
    app_main(args, env);
    std::fclose(env.err);
}

void BM_FontScaleAcrossWindows(benchmark::State& state) {
    with_three_windows([&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& first = app.windows.begin()->second;
        const WindowId id = first.window.id();
        std::uint32_t percent = 100;
        Clock::duration shell{}, direct{};
        for (auto _ : state) {
            percent = percent == 100 ? 150 : 100;
            const auto t0 = Clock::now();
            first.actions.post({ShellAction::ChangeSetting{ui::SettingChange::of(ui::SettingChange::Kind::FontScale, percent)}});
            process_window_actions(app, loop, id);
            const auto t1 = Clock::now();
            // The peer on the same views, to the other scale and back to where the step left them.
            for (const float scale : {1.2f, percent / 100.0f}) {
                for (auto& [_, window] : app.windows)
                    for (EditorTab& tab : window.tabs)
                        tab.view().set_zoom(tab.engine().document(), scale);
                for (auto& [_, window] : app.windows)
                    window.active().view().settle(window.active().engine().document());
            }
            direct += (Clock::now() - t1) / 2;
            shell += t1 - t0;
        }
        const double n = double(state.iterations());
        const double shell_ms = std::chrono::duration<double, std::milli>(shell).count() / n;
        const double direct_ms = std::chrono::duration<double, std::milli>(direct).count() / n;
        state.counters["shell_ms"] = shell_ms;
        state.counters["set_zoom_settle_ms"] = direct_ms;
        state.counters["ratio"] = direct_ms > 0 ? shell_ms / direct_ms : 0;  // goal: at most 1.1
        std::size_t tabs = 0;
        for (auto& [_, window] : app.windows)
            tabs += window.tabs.size();
        if (tabs != 12)
            state.SkipWithError("expected three windows of four tabs");
    });
}
BENCHMARK(BM_FontScaleAcrossWindows)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace morv
