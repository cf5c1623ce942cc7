// build_scene of a full 1100 × 800 viewport of the large-fixture document at display scale 2:
// the first frame (every visible block baked) and a frame after a 40-point scroll (copies only).
// The peer is settling the same view, which every frame does first.
//
// BM_PasteTableThenDraw: a 100 × 100 table pasted over a paragraph in the middle of the same
// document, laid out (sync_dirty and settle) and drawn (build_scene), beside the same paste of
// 100 paragraphs of the same cell texts; it prints both times, their ratio and the 25 ms goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"

#include "core/markdown/read.hpp"
#include "bench/fixture/fixture.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

struct Bench {
    Document doc = parse_markdown(std::string(LARGE_FIXTURE));
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(testing::builtin_fonts()));
    MemoryAtlasUpload upload{2048, 1024};
    GlyphAtlas atlas{2048, 1024, 16384};
    AtlasFonts fonts;
    std::vector<gpu::Instance> out;
    Selection selection;
    SceneFrame frame{0, 0, 2200, 1600, true, {}};

    Bench() {
        view.set_geometry(doc, Rect{0, 0, 1100, 800}, 2);
        view.scroll_to(view.max_scroll() / 2);
        view.settle(doc);
        selection = Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    }
    void build() {
        atlas.begin_frame();
        while (auto full = build_scene(out, atlas, upload, fonts, view, doc, selection, frame))
            atlas.apply_full(*full, upload);
    }
};

void BM_FirstFrame(benchmark::State& state) {
    Bench b;
    b.build();  // glyphs rasterised once; the bakes are what is measured
    for (auto _ : state) {
        b.view.set_theme(b.view.theme() == Theme::PaperLight ? Theme::WarmSepia : Theme::PaperLight);
        b.build();
    }
    state.counters["instances"] = static_cast<double>(b.out.size());
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameAfterAScroll(benchmark::State& state) {
    Bench b;
    b.build();
    double step = 40;
    for (auto _ : state) {
        b.view.scroll_to(b.view.scroll() + step);
        step = -step;
        b.view.settle(b.doc);
        b.build();
    }
    state.counters["instances"] = static_cast<double>(b.out.size());
}
BENCHMARK(BM_FrameAfterAScroll)->Unit(benchmark::kMicrosecond);

void BM_SettlePeer(benchmark::State& state) {
    Bench b;
    double step = 40;
    for (auto _ : state) {
        b.view.scroll_to(b.view.scroll() + step);
        step = -step;
        b.view.settle(b.doc);
    }
}
BENCHMARK(BM_SettlePeer)->Unit(benchmark::kMicrosecond);

// A view of the document scrolled to a paragraph in the middle, with its frame drawn. paste()
// pastes `fragment` there, lays it out and draws the frame, timed; then undoes it, untimed.
struct PasteSession {
    EditorEngine engine{parse_markdown(std::string(LARGE_FIXTURE))};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    MemoryAtlasUpload upload{2048, 1024};
    GlyphAtlas atlas{2048, 1024, 16384};
    AtlasFonts fonts;
    std::vector<gpu::Instance> out;
    SceneFrame frame{0, 0, 2200, 1600, true, {}};

    PasteSession() {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        const auto& blocks = engine.document().blocks();
        std::size_t i = blocks.size() / 2;
        while (!blocks[i].kind.is<BlockKind::Paragraph>())
            ++i;
        view.scroll_to(view.height_index().top_at(i));
        view.settle(engine.document());
        engine.dispatch(EditCommand::SetSelection{
            Selection::caret(TextPoint{blocks[i].id, SubTarget::body(), 0, Affinity::Downstream})});
        draw();
    }
    void draw() {
        atlas.begin_frame();
        while (auto full = build_scene(out, atlas, upload, fonts, view, engine.document(), engine.selection(), frame))
            atlas.apply_full(*full, upload);
    }
    // Milliseconds from the pasted document to its drawn frame.
    double paste(const std::vector<BlockKind>& fragment) {
        const DispatchOutcome in = engine.dispatch(EditCommand::Paste{fragment});
        const auto t0 = std::chrono::steady_clock::now();
        view.sync_dirty(engine.document(), in);
        view.settle(engine.document());
        draw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        view.sync_dirty(engine.document(), engine.dispatch(EditCommand::Undo{}));
        view.settle(engine.document());
        draw();
        return ms;
    }
};

double median_of(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::ranges::sort(v);
    return v[v.size() / 2];
}

std::string cell_text(std::size_t r, std::size_t c) { return "cell " + std::to_string(r * 100 + c); }

void BM_PasteTableThenDraw(benchmark::State& state) {
    TableData table = TableData::empty(100, 100);
    for (std::size_t c = 0; c < 100; ++c)
        table.header[c] = RichText::plain(cell_text(0, c));
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < 100; ++c)
            table.rows[r][c] = RichText::plain(cell_text(r + 1, c));
    // The peer: 100 paragraphs, each a row's cells as one line.
    std::vector<BlockKind> paragraphs;
    for (std::size_t r = 0; r < 100; ++r) {
        std::string line;
        for (std::size_t c = 0; c < 100; ++c)
            line += (c ? " " : "") + cell_text(r, c);
        paragraphs.push_back(BlockKind::Paragraph{RichText::plain(line)});
    }
    const std::vector<BlockKind> pasted_table{BlockKind::Table{table}};
    PasteSession with_table, with_paragraphs;
    std::vector<double> tables, peers;
    for (auto _ : state) {
        tables.push_back(with_table.paste(pasted_table));
        peers.push_back(with_paragraphs.paste(paragraphs));
    }
    const double table_ms = median_of(tables), paragraphs_ms = median_of(peers);
    state.counters["table_ms"] = table_ms;
    state.counters["paragraphs_ms"] = paragraphs_ms;
    state.counters["table_over_paragraphs"] = paragraphs_ms > 0 ? table_ms / paragraphs_ms : 0;
    state.counters["goal_ms"] = 25;
}
BENCHMARK(BM_PasteTableThenDraw)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
