// Projecting a screen of underlines against range_rects alone over the same fields and ranges,
// and a repeated frame (cached geometry) against the first (built), each ratio printed.
#include <benchmark/benchmark.h>

#include <chrono>

#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using Clock = std::chrono::steady_clock;

// One laid out editor with spelling results already filed, ready to be projected. doc is declared
// before view because members are initialised in that order and the view is made from the
// document.
struct Screen {
    Document doc;
    EditorView view;
    Selection caret;

    Screen() : doc(paragraphs(40, words())), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 900}, 1);
        view.set_spellcheck(true);
        view.settle(doc);
        std::vector<SpellRange> ranges;
        // Ranges are placed by offset, without looking at the words. The text is 16 · 32 = 512
        // bytes, so at runs from 0 to 480 and gives thirteen ranges of seven bytes, in ascending
        // order and without overlap.
        for (std::size_t at = 0; at + 8 < words().size(); at += 40)
            ranges.push_back({at, at + 7});
        for (const Block& b : doc.blocks())
            view.set_spelling(doc, b.id, SubTarget::body(), view.spell_stamp(b.id), ranges);
        caret = Selection::caret(TextPoint{doc.blocks().back().id, SubTarget::body(), 0, Affinity::Downstream});
    }
    static const std::string& words() {
        // Built once on the first call. Later calls return the same string, so calling it in a
        // loop condition costs no rebuild.
        static const std::string text = [] {
            std::string s;
            for (int i = 0; i < 80; ++i)
                s += i % 5 ? "prose " : "reciept ";
            return s;
        }();
        return text;
    }
    // range_rects alone over every visible field's ranges.
    std::size_t bands() const {
        std::size_t n = 0;
        std::vector<std::vector<RangeBand>> out;
        for (const Placement& p : view.visible_blocks()) {
            // Spelling results are looked up by block id and layouts by display id. A block that
            // lacks either is skipped.
            const BlockId id = view.block_id_at(doc, p.index);
            const auto it = view.spelling().results.find(id);
            const CachedBlockLayout* layout = view.layout_of(view.display_id_at(p.index));
            if (it == view.spelling().results.end() || !layout)
                continue;
            for (const FieldSpell& f : it->second.fields)
                for (const Field& field : layout->fields)
                    if (field.sub == f.sub) {
                        // Cleared for each field, so that n counts only the bands of this call.
                        out.clear();
                        EditorView::range_rects(field, 0, field.layout.lines().size(), f.ranges, out);
                        for (const auto& v : out)
                            n += v.size();
                    }
        }
        return n;
    }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ProjectionAgainstRangeRects(benchmark::State& state) {
    double first = 0, repeated = 0, peer = 0;
    bool peer_first = false;
    for (auto _ : state) {
        // A new screen each time, so the first projection has no cached geometry to reuse.
        // Building it falls outside the clock readings, which is why the results are given as
        // counters and not read from the benchmark's own time.
        Screen s;
        // Whichever runs first meets the fresh layout in cold caches: the order alternates.
        auto time_peer = [&] {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(s.bands());
            peer += seconds(Clock::now() - t0);
        };
        if (peer_first)
            time_peer();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(s.view.visible_spelling_rects(s.doc, s.caret));
        const auto t1 = Clock::now();
        // The same call with nothing changed in between, so this one measures the cached path.
        benchmark::DoNotOptimize(s.view.visible_spelling_rects(s.doc, s.caret));
        const auto t2 = Clock::now();
        if (!peer_first)
            time_peer();
        peer_first = !peer_first;
        first += seconds(t1 - t0);
        repeated += seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_us"] = first / n * 1e6;
    state.counters["repeated_us"] = repeated / n * 1e6;
    state.counters["range_rects_us"] = peer / n * 1e6;
    state.counters["first_over_range_rects"] = first / peer;  // goal: at most 1.2
    state.counters["repeated_over_first"] = repeated / first;  // goal: at most 0.1
}
// An even, fixed count lets the peer run first in exactly 100 iterations and last in the other
// 100.
BENCHMARK(BM_ProjectionAgainstRangeRects)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace morv
