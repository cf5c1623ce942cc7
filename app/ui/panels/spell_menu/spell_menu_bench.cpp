// The spelling menu's costs, each against a peer in the same run with the ratio printed: from a
// right-click to the menu's rows (the context at the point with its guesses, the menu and its
// rows) against the checker's suggest call alone, and EditorView::misspelled_at against the
// plain hit test at the same point.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/spell/passes.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "app/ui/widgets/tool_button.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A screen of prose with every "reciept" stored as misspelled, and a point on one of them.
struct Screen {
    Document doc;
    EditorView view;
    float x = 0, y = 0;

    // The ranges are found once in text() and stored on every block, which relies on the
    // paragraphs all holding that same text. Three "prose " words of six characters come first, so
    // the first range is 18 to 25.
    Screen() : doc(paragraphs(30, text())), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 900}, 1);
        view.set_spellcheck(true);
        view.settle(doc);
        std::vector<SpellRange> ranges;
        for (std::size_t at = text().find("reciept"); at != std::string::npos; at = text().find("reciept", at + 1))
            ranges.push_back({at, at + 7});
        for (const Block& b : doc.blocks())
            view.set_spelling(doc, b.id, SubTarget::body(), view.spell_stamp(b.id), ranges);
        // The third paragraph's first misspelling.
        const BlockId block = doc.blocks()[2].id;
        const Selection word{TextPoint{block, SubTarget::body(), ranges[0].start, Affinity::Downstream},
                             TextPoint{block, SubTarget::body(), ranges[0].end, Affinity::Downstream}, std::nullopt,
                             std::nullopt};
        const Rect r = view.selection_viewport_rect(doc, word).value_or(Rect{});
        // The middle of the word's rectangle keeps the point away from the word's edges, where
        // rounding could select a neighbour.
        x = r.x + r.width / 2;
        y = r.y + r.height / 2;
    }
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and every Screen uses the same words.
    static const std::string& text() {
        static const std::string s = [] {
            std::string t;
            for (int i = 0; i < 60; ++i)
                t += i % 7 == 3 ? "reciept " : "prose ";
            return t;
        }();
        return s;
    }
};

void BM_RightClickToRowsAgainstSuggest(benchmark::State& state) {
    Screen s;
    SpellService service([](SpellResultsEvent) { return true; }, std::make_unique<spell::EnchantChecker>());
    TabSpellState tab;
    // Asking once before the loop checks for the dictionary and keeps this first call out of the
    // timings. After SkipWithError the loop runs no iterations.
    if (!spell_guesses(service, "reciept", std::nullopt))
        state.SkipWithError("no en_US dictionary");
    double ours = 0, peer = 0;
    // Doubles as the check that a menu was built: it stays 0 when no iteration finds a context at
    // the point.
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::optional<SpellContext> context = spell_context_at(service, s.view, s.doc, tab, s.x, s.y);
        if (context) {
            // The tab, window, version and generation keep their zero defaults, since nothing
            // timed here compares them.
            ui::SpellTarget target{context->word, context->block, context->sub, context->start, context->end};
            // Moving the guesses out is fine because the context is made anew in each iteration.
            const ui::SpellMenu menu = ui::new_spell_menu(std::move(target), std::move(*context->guesses),
                                                          context->can_learn, context->anchor);
            rows = ui::spelling_menu_rows(menu.suggestions.size(), menu.can_learn).size();
        }
        // Ends the first interval and starts the second, so both sides are timed back to back in
        // the same iteration. The menu and target are already destroyed here, so their cleanup
        // counts towards the first.
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(spell_guesses(service, "reciept", tab.tag));
        const auto t2 = Clock::now();
        ours += seconds(t1 - t0);
        peer += seconds(t2 - t1);
    }
    if (rows == 0)
        state.SkipWithError("no menu at the point");
    // The totals are in seconds; dividing by the iterations and multiplying by 1e6 gives
    // microseconds per call, so 0.5 s over 1000 iterations reads 500. The ratio needs no division
    // because both totals cover the same iterations.
    const double n = static_cast<double>(state.iterations());
    state.counters["menu_us"] = ours / n * 1e6;
    state.counters["suggest_us"] = peer / n * 1e6;
    state.counters["ratio"] = ours / peer;  // goal: at most 1.1
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RightClickToRowsAgainstSuggest)->Unit(benchmark::kMicrosecond);

void BM_MisspelledAtAgainstHitTest(benchmark::State& state) {
    Screen s;
    double ours = 0, peer = 0;
    bool found = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::optional<SpellHit> hit = s.view.misspelled_at(s.doc, s.x, s.y);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(s.view.hit_test(s.doc, false, s.x, s.y));
        const auto t2 = Clock::now();
        // A single miss makes this false for good, and the run is then reported as an error
        // instead of giving figures for a point without a misspelling.
        found &= hit.has_value();
        // Placed after t2 so that keeping the result alive costs neither side any time.
        benchmark::DoNotOptimize(hit);
        ours += seconds(t1 - t0);
        peer += seconds(t2 - t1);
    }
    if (!found)
        state.SkipWithError("no misspelling at the point");
    const double n = static_cast<double>(state.iterations());
    state.counters["misspelled_at_us"] = ours / n * 1e6;
    state.counters["hit_test_us"] = peer / n * 1e6;
    state.counters["ratio"] = ours / peer;  // goal: at most 2
}
BENCHMARK(BM_MisspelledAtAgainstHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
