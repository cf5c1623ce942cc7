// Shaping and breaking cost: a 1 MB paragraph at several sizes (linear growth) and a typical
// 200-byte paragraph.
#include <benchmark/benchmark.h>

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

void lay(LayoutBuilder& b, const std::string& text) {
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
    auto layout = b.build(680.f, Alignment::Start);
    benchmark::DoNotOptimize(layout.height());
}

void BM_Paragraph(benchmark::State& state) {
    LayoutBuilder b(fonts());
    auto text = prose(std::size_t(state.range(0)));
    for (auto _ : state)
        lay(b, text);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Paragraph)->Arg(200)->Name("BM_TypicalParagraph200B");
BENCHMARK(BM_Paragraph)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
