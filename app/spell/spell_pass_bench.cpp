// The spelling passes' costs, each against a peer in the same run with the ratio printed: one
// build step over a screen of prose against one ICU word segmentation of the same text, and a
// keystroke (edit, view update, settling, underline projection) with spelling on against off.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/spell/passes.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "platform/unicode/words.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using Clock = std::chrono::steady_clock;

Document prose(std::size_t paragraphs) {
    static const char* const WORDS[] = {"the", "reciept", "is", "on", "desk,", "and", "we", "seperate", "piles",
                                        "by",  "hand.",   "a",  "long", "sentence", "of", "prose", "teh"};
    std::vector<BlockKind> kinds;
    std::size_t k = 0;
    for (std::size_t p = 0; p < paragraphs; ++p) {
        std::string text;
        for (int w = 0; w < 60; ++w) {
            text += WORDS[k++ % std::size(WORDS)];
            text += ' ';
        }
        kinds.push_back(BlockKind::Paragraph{rt(text)});
    }
    return Document::from_kinds(false, std::move(kinds));
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_BuildStepAgainstSegmentation(benchmark::State& state) {
    const Document doc = prose(40);
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 800, 900}, 1);
    view.set_spellcheck(true);
    view.settle(doc);
    auto script = std::make_shared<FakeCheckerScript>();
    SpellService service(std::nullopt, std::make_unique<FakeChecker>(script));
    // The text one step covers, joined, for the peer.
    std::string screen;
    {
        std::vector<SpellField> fields;
        view.spell_fields(doc, fields, SPELL_MARGIN);
        for (const SpellField& f : fields)
            screen += doc.block(f.block)->kind.rich(f.sub)->text().substr(f.start, f.end - f.start);
    }
    double ours = 0, peer = 0;
    for (auto _ : state) {
        TabSpellState tab;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(build_spell_request(TabId{1}, tab, service, view, doc));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(unicode::word_segments(screen));
        const auto t2 = Clock::now();
        spell_queue_drop(service, SpellQueueScope::All, TabId{});
        ours += seconds(t1 - t0);
        peer += seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_us"] = ours / n * 1e6;
    state.counters["icu_words_us"] = peer / n * 1e6;
    state.counters["ratio"] = ours / peer;  // goal: at most 2
    state.counters["bytes"] = static_cast<double>(screen.size());
}
BENCHMARK(BM_BuildStepAgainstSegmentation)->Unit(benchmark::kMicrosecond);

// One keystroke as a frame sees it: the edit, the view's update and settling, and the
// underline pieces of the screen.
double keystrokes(bool spelling, int keys) {
    EditorEngine engine(prose(40));
    EditorView view = view_of(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 800, 900}, 1);
    view.set_spellcheck(spelling);
    view.settle(engine.document());
    if (spelling)
        for (const Block& b : engine.document().blocks())
            view.set_spelling(engine.document(), b.id, SubTarget::body(), view.spell_stamp(b.id), {{4, 11}, {48, 56}});
    const BlockId target = engine.document().blocks()[3].id;
    put_caret(engine, TextPoint{target, SubTarget::body(), 100, Affinity::Downstream});
    const auto t0 = Clock::now();
    for (int i = 0; i < keys; ++i) {
        view.sync_dirty(engine.document(), type(engine, "x"));
        view.settle(engine.document());
        benchmark::DoNotOptimize(view.visible_spelling_rects(engine.document(), engine.selection()));
    }
    return seconds(Clock::now() - t0);
}

void BM_KeystrokeSpellingOnAgainstOff(benchmark::State& state) {
    constexpr int KEYS = 40;
    double on = 0, off = 0;
    for (auto _ : state) {
        off += keystrokes(false, KEYS);
        on += keystrokes(true, KEYS);
    }
    const double n = static_cast<double>(state.iterations()) * KEYS;
    state.counters["on_us"] = on / n * 1e6;
    state.counters["off_us"] = off / n * 1e6;
    state.counters["ratio"] = on / off;  // goal: at most 1.05
}
BENCHMARK(BM_KeystrokeSpellingOnAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace morv
