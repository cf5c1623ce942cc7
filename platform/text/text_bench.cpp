// Shaping and breaking cost: a 1 MB paragraph at several sizes (linear growth) and a typical
// 200-byte paragraph.
//
// BM_KeystrokeInParagraph: a letter typed into a paragraph of 300, 500 and 800 bytes by a builder
// that laid the text out before (as the view's builder has), against the same text laid out by
// a new builder (the peer; made before the clock starts). A new letter each time, so that no
// earlier result of this text can be taken whole; the letter is taken back untimed. Prints each
// length's median and the keystroke ÷ fresh ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/text/text.hpp"

using namespace morv::text;

namespace {

FontCollection& fonts() {
    static FontCollection f = [] {
        FontCollection c(true);
        register_builtin_fonts(c);
        return c;
    }();
    return f;
}

std::string prose(std::size_t bytes) {
    const std::string words =
        "The editor lays every paragraph out as shaped text, breaking lines at the column width, "
        "with marks, links and inline code in their own styles; naïve café façade — “quotes” … ";
    std::string out;
    while (out.size() < bytes)
        out += words;
    out.resize(bytes);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
        out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
        out.pop_back();
    return out;
}

Layout lay(LayoutBuilder& b, const std::string& text) {
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(FamilyName::Kind::SansSerif),
                                   FamilyName::generic(FamilyName::Kind::Emoji)}});
    b.push_default(prop::Size{16});
    b.push_default(prop::Variation{tag("opsz"), 17});
    b.push_default(prop::Feature{tag("liga"), 0});
    b.push_default(prop::LineHeight{26});
    b.set_emergency_breaks(true);
    if (text.size() > 40) {
        b.push(prop::Weight{700}, 4, 10);
        b.push(prop::Italic{}, 20, 30);
    }
    return b.build(680.f, Alignment::Start);
}

void BM_Paragraph(benchmark::State& state) {
    LayoutBuilder b(fonts());
    auto text = prose(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lay(b, text).height());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.SetComplexityN(state.range(0));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double timed_us(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_KeystrokeInParagraph(benchmark::State& state) {
    constexpr std::array<std::size_t, 3> LENGTHS{300, 500, 800};
    struct Typing {
        std::string text;
        LayoutBuilder builder{fonts()};
        std::vector<double> key, fresh;
    };
    std::array<Typing, 3> typing;
    for (std::size_t i = 0; i < LENGTHS.size(); ++i) {
        typing[i].text = prose(LENGTHS[i]);
        lay(typing[i].builder, typing[i].text);
    }
    std::size_t n = 0;
    for (auto _ : state) {
        const char letter = char('a' + n++ % 26);
        for (Typing& t : typing) {
            std::size_t at = t.text.size() / 2 + n % 7;
            while ((static_cast<unsigned char>(t.text[at]) & 0xC0) == 0x80)
                ++at;
            t.text.insert(at, 1, letter);
            t.key.push_back(timed_us([&] { benchmark::DoNotOptimize(lay(t.builder, t.text).height()); }));
            LayoutBuilder fresh(fonts());
            t.fresh.push_back(timed_us([&] { benchmark::DoNotOptimize(lay(fresh, t.text).height()); }));
            t.text.erase(at, 1);
            lay(t.builder, t.text);
        }
    }
    for (std::size_t i = 0; i < LENGTHS.size(); ++i) {
        const std::string name = std::to_string(LENGTHS[i]) + "B";
        const double key = median(typing[i].key), fresh = median(typing[i].fresh);
        state.counters["key_us_" + name] = key;
        state.counters["fresh_us_" + name] = fresh;
        state.counters["ratio_" + name] = fresh > 0 ? key / fresh : 0;
    }
}

}  // namespace

BENCHMARK(BM_KeystrokeInParagraph)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paragraph)->Arg(200)->Name("BM_TypicalParagraph200B");
BENCHMARK(BM_Paragraph)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
