// One spelling pass of the shell over the visible part of the large fixture, on the headless
// back end: the shell's share (its scheduling steps, building each request, mapping and
// installing each answer) timed in the same run as the checker's own share, the same words
// asked straight of the Enchant dictionary one call each, as spell_bench asks them. The answers
// given back are the misspellings the dictionary found. Goal: the shell's share stays a tenth
// of the checker's (ratio at most 0.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/entry.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/windows.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "platform/spell/testing/enchant_peer.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct PassCost {
    double shell = 0, enchant = 0;
    std::size_t requests = 0, words = 0, misspelled = 0;
};

// One whole pass from a fresh start: scheduling steps until the visible fields are all checked,
// each request answered at once with the dictionary's verdicts.
void one_pass(EditorApp& app, window::EventLoop& loop, EditorWindow& window, testing::FakeCheckerScript& script,
              spell::testing::EnchantPeer& peer, PassCost& cost) {
    EditorTab& tab = window.active();
    reset_tab_spelling(tab.spelling, tab.view());
    tab.spelling.snapshot.reset();  // arms the pass as a change would
    for (int step = 0; step < 100000; ++step) {
        window.redraw_answered();  // as if each frame had been drawn
        const std::size_t before = script.requests.size();
        auto t0 = Clock::now();
        const std::optional<Instant> deadline = schedule_spell_checks(app, loop.now());
        cost.shell += seconds(Clock::now() - t0);
        if (script.requests.size() > before) {
            const std::vector<spell::testing::PeerWord> words = spell::testing::EnchantPeer::words(script.requests.back().text);
            std::vector<spell::Misspelling> found;
            t0 = Clock::now();
            for (const spell::testing::PeerWord& w : words)
                if (peer.misspelled(w.text))
                    found.push_back({w.unit_start, w.unit_length});
            cost.enchant += seconds(Clock::now() - t0);
            ++cost.requests;
            cost.words += words.size();
            cost.misspelled += found.size();
            AppEvent::Spelling reply{SpellResultsEvent{std::move(found), true, app.spell->in_flight()->id, std::nullopt}};
            t0 = Clock::now();
            handle_spelling_reply(app, std::move(reply));
            cost.shell += seconds(Clock::now() - t0);
            continue;
        }
        if (!deadline)
            return;
        if (*deadline > loop.now())
            loop.advance_clock(*deadline - loop.now());
    }
}

void BM_ShellShareOfAPassAgainstEnchant(benchmark::State& state) {
    spell::testing::EnchantPeer peer;
    if (!peer.ready()) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    auto script = std::make_shared<testing::FakeCheckerScript>();
    AppEnvironment env;
    env.headless = true;
    env.err = std::tmpfile();
    env.spell_checker = [script] { return std::make_unique<testing::FakeChecker>(script); };
    PassCost cost;
    std::size_t shown = 0;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        auto id = open_new_window(app, loop, parse_markdown(std::string(LARGE_FIXTURE)), std::nullopt);
        if (!id) {
            state.SkipWithError("no window");
            loop.exit();
            return;
        }
        EditorWindow& window = *app.find(*id);
        app.set_active_window(*id);
        (void)render_window_frame(app, loop, window);  // lays the window out
        set_tab_spellcheck(window, true);
        one_pass(app, loop, window, *script, peer, cost);  // warm: the dictionary, the caches
        cost = PassCost{};
        for (auto _ : state)
            one_pass(app, loop, window, *script, peer, cost);
        for (const auto& [block, spelling] : window.active().view().spelling().results)
            for (const FieldSpell& f : spelling.fields)
                shown += f.ranges.size();
        loop.exit();
    };
    std::vector<std::string> args;
    app_main(args, env);
    std::fclose(env.err);
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || cost.enchant == 0)
        return;
    state.counters["shell_us"] = cost.shell / n * 1e6;
    state.counters["enchant_us"] = cost.enchant / n * 1e6;
    state.counters["ratio"] = cost.shell / cost.enchant;
    state.counters["requests"] = static_cast<double>(cost.requests) / n;
    state.counters["words"] = static_cast<double>(cost.words) / n;
    state.counters["misspelled"] = static_cast<double>(cost.misspelled) / n;
    state.counters["underlined"] = static_cast<double>(shown);
    std::printf("shell's share / direct Enchant calls: %.3f (goal <= 0.1)\n", cost.shell / cost.enchant);
}
BENCHMARK(BM_ShellShareOfAPassAgainstEnchant)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
