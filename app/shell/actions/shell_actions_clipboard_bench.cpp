// Paste of the hostile 10,000-cell HTML table through the shell: the clipboard's read, its answer
// as the loop's event, paste_answer, apply_edit_command and the view's settle, beside
// rich_paste_command alone on the same document and HTML (the part no paste can skip). Reports
// both times and the ratio (ours over the peer's; the goal is at most 1.5, and under 25 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/clipboard/testing/hostile_table.hpp"
#include "app/paste/paste.hpp"
#include "app/shell/actions/clipboard.hpp"
#include "app/shell/entry.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

const std::string& hostile_table() { return clipboard::testing::hostile_table_html(); }

// The first paragraph is 16 characters long, so offset 16, used for both carets below, is its end.
constexpr const char* DOCUMENT = "Intro paragraph.\n\nOutro paragraph.\n";

// Puts the caret at the end of the first paragraph. The block id is read from the live document,
// because each replacement brings a newly parsed one.
void caret_after_intro(EditorTab& tab) {
    const Document& d = tab.engine().document();
    tab.engine().dispatch(EditCommand::SetSelection{
        Selection::caret(TextPoint{d.blocks()[0].id, SubTarget::body(), 16, Affinity::Downstream})});
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The measuring loop runs inside the launch callback, where the app and its window exist. app_main
// returns after loop.exit(), so the objects captured by reference outlive their use.
void BM_HostileTablePasteThroughTheShell(benchmark::State& state) {
    auto owner = std::make_shared<clipboard::MemoryOwner>();
    owner->offer({{"text/html", hostile_table()}, {"UTF8_STRING", "table"}});
    AppEnvironment env;
    env.headless = true;
    env.err = std::tmpfile();
    env.clipboard_owner = owner;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& window = app.windows.begin()->second;
        Clock::duration ours{}, peer{};
        for (auto _ : state) {
            state.PauseTiming();
            EditorTab& tab = window.active();
            // A fresh document each time keeps pastes from piling up. Parsing, first layout and
            // caret placement happen while the timer is paused.
            tab.replace_document(parse_markdown(DOCUMENT));
            tab.view().settle(tab.engine().document());
            caret_after_intro(tab);
            // Made after the replacement and the caret move, so it carries the id and revision of
            // the document the answer will meet.
            const PasteTicket ticket{tab.id(), tab.engine().document().revision(), PasteKind::Paste};
            std::optional<clipboard::ReadAnswer> got;
            state.ResumeTiming();

            const auto t0 = Clock::now();
            clipboard::SystemClipboard& clip = *window_clipboard(app, window);
            clip.read(paste_read_request(tab.engine(), PasteKind::Paste),
                      [&](clipboard::ReadAnswer answer) { got = std::move(answer); });
            // Delivers the answer to the callback, which fills got. It must run before the next
            // line dereferences got.
            clip.dispatch_pending();
            app_user_event(app, loop, AppEvent{AppEvent::ClipboardAnswer{ticket, std::move(*got)}});
            // Layout of the pasted table is part of the measured time.
            window.active().view().settle(window.active().engine().document());
            // Own clocks keep the two parts apart; the library's timer covers both resumed
            // stretches together.
            ours += Clock::now() - t0;

            state.PauseTiming();
            // A bare engine without window or view, given the same text and caret.
            EditorEngine alone(parse_markdown(DOCUMENT));
            const Document& d = alone.document();
            alone.dispatch(EditCommand::SetSelection{
                Selection::caret(TextPoint{d.blocks()[0].id, SubTarget::body(), 16, Affinity::Downstream})});
            state.ResumeTiming();
            const auto t1 = Clock::now();
            auto command = rich_paste_command(alone.document(), alone.selection(), false, hostile_table(), "table");
            // Keeps the otherwise unused command from being optimised away. It is built but not
            // dispatched, so the peer time excludes applying it.
            benchmark::DoNotOptimize(command);
            peer += Clock::now() - t1;
        }
        const double n = double(std::max<std::int64_t>(1, state.iterations()));
        state.counters["shell_ms"] = ms(ours) / n;
        state.counters["rich_paste_command_ms"] = ms(peer) / n;
        // A peer time of zero gives ratio 0 instead of a division by zero; 30 ms over 20 ms gives
        // 1.5.
        state.counters["ratio"] = ms(peer) > 0 ? ms(ours) / ms(peer) : 0;
        std::printf("hostile table paste through the shell: %.2f ms, rich_paste_command alone %.2f ms, "
                    "ratio %.2f (goal <= 1.5, and under 25 ms)\n",
                    ms(ours) / n, ms(peer) / n, ms(peer) > 0 ? ms(ours) / ms(peer) : 0);
        loop.exit();
    };
    std::vector<std::string> args;
    app_main(args, env);
    std::fclose(env.err);
}
// With a fixed count the library does not rerun the function, and the app launch in it, to find
// one.
BENCHMARK(BM_HostileTablePasteThroughTheShell)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace morv
