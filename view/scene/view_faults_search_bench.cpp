// A frame with search hits beside the same frame without them (the peer), in one run, for three
// documents where a one-letter query matches far more than one screen shows: a 120 KB code
// block, a 39 × 256 table and a 3 MB paragraph, each viewed in its middle. `ratio` is the frame
// with hits over the frame without; the goal is at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/markdown/read.hpp"
#include "core/search/search.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

std::string code_block() {
    std::string s = "```\n";
    for (int i = 0; s.size() < 120'000; ++i)
        s += "    let value_" + std::to_string(i) + " = parse(data, alpha + beta);\n";
    return s + "```\n";
}

std::string table() {
    std::string s = "|";
    for (int c = 0; c < 39; ++c)
        s += " head " + std::to_string(c) + " |";
    s += "\n|";
    for (int c = 0; c < 39; ++c)
        s += " --- |";
    s += "\n";
    for (int r = 0; r < 256; ++r) {
        s += "|";
        for (int c = 0; c < 39; ++c)
            s += " cat " + std::to_string(r) + " |";
        s += "\n";
    }
    return s;
}

std::string paragraph() {
    std::string s;
    s.reserve(3'000'100);
    while (s.size() < 3'000'000)
        s += "the brown fox jumps over the lazy dog and goes on to the open road ";
    return s + "\n";
}

struct Frame {
    Document doc;
    EditorView view;
    std::vector<search::SearchMatch> matches;
    MemoryAtlasUpload upload{2048, 1024};
    GlyphAtlas atlas{2048, 1024, 16384};
    AtlasFonts fonts;
    std::vector<gpu::Instance> out;
    Selection selection;
    SceneFrame frame{0, 0, 2200, 1600, true, {}};

    Frame(std::string markdown, std::string_view query)
        : doc(parse_markdown(markdown)),
          view(EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()))) {
        view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
        view.settle(doc);
        view.scroll_to(view.max_scroll() / 2);
        view.settle(doc);
        selection = Selection::caret(TextPoint{doc.blocks()[0].id, doc.blocks()[0].kind.sub_at(0), 0, Affinity::Downstream});
        matches = search::search(doc, query, false);
        build();  // glyphs and bakes made once; what follows copies them
    }
    double build() {
        const auto t0 = Clock::now();
        atlas.begin_frame();
        while (auto full = build_scene(out, atlas, upload, fonts, view, doc, selection, frame))
            atlas.apply_full(*full, upload);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

void compare(benchmark::State& state, std::string markdown, std::string_view query) {
    Frame f(std::move(markdown), query);
    double with = 0, without = 0;
    std::size_t hit_instances = 0, plain_instances = 0;
    for (auto _ : state) {
        // The state persists from frame to frame; only a new query replaces it, so each side is
        // timed on its second frame.
        f.view.set_search_highlights(f.matches, f.matches.size() / 2);
        f.build();
        with += f.build();
        hit_instances = f.out.size();
        f.view.clear_search_highlights();
        f.build();
        without += f.build();
        plain_instances = f.out.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["matches"] = static_cast<double>(f.matches.size());
    state.counters["hit_rects"] = static_cast<double>(hit_instances - plain_instances);
    state.counters["with_us"] = with / n * 1e6;
    state.counters["without_us"] = without / n * 1e6;
    state.counters["ratio"] = with / without;
}

void BM_SearchFrame_CodeBlock120KB(benchmark::State& state) { compare(state, code_block(), "a"); }
void BM_SearchFrame_Table39x256(benchmark::State& state) { compare(state, table(), "a"); }
void BM_SearchFrame_Paragraph3MB(benchmark::State& state) { compare(state, paragraph(), "o"); }
BENCHMARK(BM_SearchFrame_CodeBlock120KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFrame_Table39x256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFrame_Paragraph3MB)->Unit(benchmark::kMicrosecond)->Iterations(2);

}  // namespace
}  // namespace morv
