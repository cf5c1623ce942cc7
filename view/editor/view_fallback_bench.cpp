// The first settle of a view whose paragraph no built-in face covers: 6,000 distinct CJK
// characters that all fall back to an installed font, against the peer, the same settle of a
// 6,000-character Latin paragraph the built-in faces draw. Each iteration starts from a fresh
// font context, so the system fallback's caches are cold as in a new process; the ratio (goal:
// at most 3) is reported beside the two times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/utf8.hpp"
#include "core/model/document.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 6,000 characters: distinct ideographs from U+4E00 with an ideographic full stop after every
// 40th, or Latin words of the same length.
std::string cjk_paragraph() {
    std::string out;
    for (char32_t i = 0; i < 6000; ++i)
        utf8::append(out, i % 40 == 39 ? char32_t(0x3002) : char32_t(0x4E00 + i));
    return out;
}

std::string latin_paragraph() {
    std::string out;
    const std::string words = "The quick brown fox jumps over the lazy dog while typing. ";
    while (out.size() < 6000)
        out += words;
    out.resize(6000);
    return out;
}

Clock::duration first_settle(const std::string& text) {
    const Document doc =
        Document::from_kinds(false, {BlockKind::Paragraph{RichText::plain(text)}});
    const SharedFonts fonts;  // cold system font caches
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(fonts.fonts()));
    view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
    const Clock::time_point t0 = Clock::now();
    view.settle(doc);
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(view.height_index().total_height());
    return t1 - t0;
}

void BM_FirstSettleWithSystemFallback(benchmark::State& state) {
    const std::string cjk = cjk_paragraph(), latin = latin_paragraph();
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        ours += first_settle(cjk);
        peer += first_settle(latin);
    }
    const double n = double(state.iterations());
    state.counters["cjk_ms"] = 1000 * seconds(ours) / n;
    state.counters["latin_ms"] = 1000 * seconds(peer) / n;
    state.counters["ratio_over_latin"] = seconds(ours) / seconds(peer);
}
BENCHMARK(BM_FirstSettleWithSystemFallback)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morv
