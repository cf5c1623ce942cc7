// The cost of block layout on a keystroke.
//
// A 200-byte paragraph laid out as a block runs beside its peer, the same text shaped directly
// by the text engine in the body style at the same width: the ratio is what the block layout
// (field hashing, the reuse key, the record) adds over shaping.
//
// A 100-item list that just had an item inserted is laid out again with its previous layout (the
// 100 unchanged items reused, one shaped) beside the same list laid out from nothing: both times
// are printed, and the ratio is what the reuse pool saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "view/layout/shaping.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;
using K = BlockKind;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

const SharedFonts& shared() {
    static const SharedFonts fonts;
    return fonts;
}

constexpr float WIDTH = 740;

std::string paragraph_text() {
    const std::string sentence = "Typing re-lays out the block that holds the caret, one field at a time. ";
    std::string text;
    while (text.size() < 200)
        text += sentence;
    text.resize(200);
    return text;
}

void BM_ParagraphBlock(benchmark::State& state) {
    TextLayout layout(shared());
    TextLayout peer(shared());
    const std::string text = paragraph_text();
    const K::Paragraph para{RichText::plain(text)};
    const InlineRun run{text, {}, {}, {}};
    TextStyle style = BODY_STYLE;
    style.line_height = 26;
    Clock::duration ours{}, engine{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        CachedBlockLayout laid = layout.shape(para, FontChoice::HelveticaNeue, nullptr, {}, WIDTH, 1);
        const Clock::time_point t1 = Clock::now();
        text::Layout shaped = build_text_layout(peer.scratch(), text, std::span(&run, 1), {}, style, WIDTH,
                                                text::Alignment::Start);
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(laid.height);
        benchmark::DoNotOptimize(shaped.height());
        ours += t1 - t0;
        engine += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["bytes"] = double(text.size());
    state.counters["block_us"] = us(ours) / n;
    state.counters["engine_us"] = us(engine) / n;
    state.counters["ratio_over_engine"] = us(ours) / us(engine);
}
BENCHMARK(BM_ParagraphBlock)->Unit(benchmark::kMicrosecond);

K::BulletList hundred_items() {
    K::BulletList list;
    for (int i = 0; i < 100; ++i)
        list.items.push_back(ListItem{std::uint8_t(i % 3),
                                      RichText::plain("Item " + std::to_string(i) + " of the long list, a line of text")});
    return list;
}

void BM_ListInsertReuse(benchmark::State& state) {
    TextLayout layout(shared());
    const K::BulletList before = hundred_items();
    K::BulletList after = before;
    after.items.insert(after.items.begin() + 50, ListItem{0, RichText::plain("A new item typed in the middle")});
    Clock::duration reuse{}, fresh{};
    std::uint64_t shaped_on_reuse = 0;
    for (auto _ : state) {
        // The previous layout is consumed by reuse; making it is not timed.
        state.PauseTiming();
        CachedBlockLayout previous = layout.shape(before, FontChoice::HelveticaNeue, nullptr, {}, WIDTH, 1);
        state.ResumeTiming();
        const std::uint64_t count = layout.shaping_count();
        const Clock::time_point t0 = Clock::now();
        CachedBlockLayout again = layout.shape(after, FontChoice::HelveticaNeue, &previous, {}, WIDTH, 1);
        const Clock::time_point t1 = Clock::now();
        shaped_on_reuse = layout.shaping_count() - count;
        CachedBlockLayout scratch = layout.shape(after, FontChoice::HelveticaNeue, nullptr, {}, WIDTH, 1);
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(again.height);
        benchmark::DoNotOptimize(scratch.height);
        reuse += t1 - t0;
        fresh += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["items"] = double(after.items.size());
    state.counters["shaped_on_reuse"] = double(shaped_on_reuse);
    state.counters["reuse_us"] = us(reuse) / n;
    state.counters["from_nothing_us"] = us(fresh) / n;
    state.counters["ratio_from_nothing_over_reuse"] = us(fresh) / us(reuse);
}
BENCHMARK(BM_ListInsertReuse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
