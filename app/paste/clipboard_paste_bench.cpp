// Pasting: the hostile table HTML through rich_paste_command and dispatch at the end of "Intro
// paragraph.", beside the HTML reader alone over the same text; and 10,000 plain lines pasted
// into a paragraph, beside opening the same lines as a document (parse_markdown and a new
// engine). Each pair runs in one loop and reports the ratio (peer time over ours; >= 1 means
// faster), as the median of five repetitions. The layout of the result is the view's part and
// is measured with the view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/clipboard/testing/hostile_table.hpp"
#include "app/paste/paste.hpp"
#include "core/clipboard/html/html.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using morv::BlockKind;

const std::string& hostile_table() { return morv::clipboard::testing::hostile_table_html(); }

const std::string& ten_thousand_lines() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < 10000; ++i)
            s += "Line " + std::to_string(i) + " of pasted plain text, long enough to wrap once or twice.\n";
        return s;
    }();
    return text;
}

morv::EditorEngine intro_outro() {
    morv::EditorEngine engine(morv::Document::from_kinds(
        false, {BlockKind::Paragraph{morv::RichText::plain("Intro paragraph.")},
                BlockKind::Paragraph{morv::RichText::plain("Outro paragraph.")}}));
    morv::TextPoint end{morv::BlockId{1}, morv::SubTarget::body(), 16, morv::Affinity::Downstream};
    engine.dispatch(morv::EditCommand::SetSelection{morv::Selection::caret(end)});
    return engine;
}

void BM_HostileTablePasteRatioToReader(benchmark::State& state) {
    const std::string& html = hostile_table();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        morv::EditorEngine engine = intro_outro();
        auto t0 = Clock::now();
        std::optional<morv::EditCommand> command =
            morv::rich_paste_command(engine.document(), engine.selection(), false, html, std::nullopt);
        benchmark::DoNotOptimize(engine.dispatch(std::move(*command)));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(morv::clipboard::parse_html(html));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ms_per_paste"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_HostileTablePasteRatioToReader)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TenThousandLinesRatioToOpening(benchmark::State& state) {
    const std::string& text = ten_thousand_lines();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        morv::EditorEngine engine = intro_outro();
        auto t0 = Clock::now();
        std::optional<morv::EditCommand> command =
            morv::rich_paste_command(engine.document(), engine.selection(), false, std::nullopt, text);
        benchmark::DoNotOptimize(engine.dispatch(std::move(*command)));
        auto t1 = Clock::now();
        morv::EditorEngine opened(morv::parse_markdown(text));
        benchmark::DoNotOptimize(opened.document().blocks().size());
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ms_per_paste"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_TenThousandLinesRatioToOpening)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
