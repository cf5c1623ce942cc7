// The front end's cost over what it wraps. `build_text_layout` of a typical 200-byte paragraph
// with marks and a link runs beside the text layer shaping the same bytes with the same default
// properties and no runs; a formula-cache hit runs beside a plain string-keyed hash map lookup.
// Each reports the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "view/layout/shaping.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const SharedFonts& shared() {
    static const SharedFonts fonts;
    return fonts;
}

InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = {}) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), {}};
}

// About 200 bytes: bold, italic, inline code, a link and a struck word among plain text.
std::vector<InlineRun> paragraph() {
    return {run("The editor lays every paragraph out as "), run("shaped text", MarkSet::BOLD),
            run(", breaking lines at the column width, with "), run("marks", MarkSet::ITALIC), run(", "),
            run("links", 0, "https://example.org/docs"), run(" and "), run("inline code", MarkSet::CODE),
            run(" in their own "), run("styles", MarkSet::STRIKE),
            run(". Typing lays the edited block out again on every key.")};
}

void BM_BuildTextLayout(benchmark::State& state) {
    text::LayoutBuilder ours_scratch(shared().fonts());
    text::LayoutBuilder peer_scratch(shared().fonts());
    const std::vector<InlineRun> runs = paragraph();
    std::string text;
    for (auto& r : runs)
        text += r.text;
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(
            build_text_layout(ours_scratch, text, runs, {}, BODY_STYLE, 680.f, text::Alignment::Start).height());
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(
            build_text_layout(peer_scratch, text, {}, {}, BODY_STYLE, 680.f, text::Alignment::Start).height());
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
    }
    state.counters["bytes"] = double(text.size());
    state.counters["ratio_over_unstyled"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_BuildTextLayout);

void BM_FormulaCacheHit(benchmark::State& state) {
    auto layout = TextLayout::from_fonts(builtin_font_context());
    std::vector<std::string> formulas;
    std::unordered_map<std::string, std::shared_ptr<const MathLayout>> peer_map;
    for (int i = 0; i < 400; ++i) {
        formulas.push_back("\\sum_{k=0}^{" + std::to_string(i) + "} \\frac{x^k}{k!}");
        peer_map.emplace(formulas.back(), layout.cached_formula(formulas.back(), false, 16.96f));
    }
    Clock::duration ours{}, peer{};
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& tex = formulas[i++ % formulas.size()];
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(layout.cached_formula(tex, false, 16.96f));
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(peer_map.find(tex)->second);
        const Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
    }
    state.counters["ratio_over_string_map"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_FormulaCacheHit);

}  // namespace
}  // namespace morv
