// The software renderer against named peers, timed alternately in one run:
// - BM_FillRatio: raster_fill of the boxes of a page of text (every glyph's box and every shape
//   of the large fixture's first export page) against filling the same pixel boxes with the
//   colour, without coverage; `ratio` is ours over the plain fill (goal: at most 3).
// - BM_ChartPictureRatio and BM_FormulaPictureRatio: a chart picture and a display-formula
//   picture against `pdftoppm -r 192 -png` of the same primitives written once by the PDF
//   painter, cut to the picture's pixels and run as a process each time, as a user would.
//   `ratio` is our picture written to a PNG file over pdftoppm's run (goal: at most 1);
//   `ratio_in_memory` leaves the file out of ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/docx_export/raster/raster.hpp"
#include "app/docx_export/raster/testing/pdf_peer.hpp"
#include "app/docx_export/raster/testing/tools.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/walker.hpp"
#include "view/math/layout.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv {
namespace {

constexpr float A4_W = 793.7008f, A4_H = 1122.5198f;

const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Recorder {
    std::vector<ExportPrimitive> seen;
    void operator()(const ExportPrimitive& p) { seen.push_back(p); }
};

std::optional<ExportLayout> layout_of(const std::string& md) {
    return build_plain_export_layout(std::make_shared<const Document>(parse_markdown(md)), fonts(), {},
                                     FontChoice::Inter, 1.f);
}

// The rectangles of a page of text: glyph boxes and the shapes' boxes.
std::vector<ShapePrimitive> page_boxes() {
    auto layout = layout_of(std::string(LARGE_FIXTURE.substr(0, 20000)));
    Recorder r;
    paint_export_page(*layout, 0, true, r);
    std::vector<ShapePrimitive> boxes;
    auto add = [&](float x, float y, float w, float h) {
        ShapePrimitive s;
        s.values[0] = x, s.values[1] = y, s.values[2] = w, s.values[3] = h;
        s.color = Color{20, 20, 20, 255};
        boxes.push_back(s);
    };
    for (const auto& p : r.seen) {
        if (const auto* run = std::get_if<GlyphRun>(&p))
            for (const RunGlyph& g : run->glyphs)
                add(g.x, g.y - 0.75f * run->size, g.advance, run->size);
        else if (const auto* s = std::get_if<ShapePrimitive>(&p); s && !is_page_background(*s, A4_W, A4_H))
            s->shape == PrimitiveShape::Rect ? add(s->values[0], s->values[1], s->values[2], s->values[3])
                                             : add(s->values[1], s->values[2], s->values[3], s->values[4]);
    }
    return boxes;
}

// The peer: every pixel whose centre lies in the box takes the colour.
void plain_fill(RasterCanvas& canvas, const ShapePrimitive& s) {
    const float k = canvas.scale();
    const auto x0 = std::max<std::int64_t>(std::lround(s.values[0] * k), 0);
    const auto y0 = std::max<std::int64_t>(std::lround(s.values[1] * k), 0);
    const auto x1 = std::min<std::int64_t>(std::lround((s.values[0] + s.values[2]) * k), canvas.width());
    const auto y1 = std::min<std::int64_t>(std::lround((s.values[1] + s.values[3]) * k), canvas.height());
    const float r = s.color.r / 255.f, g = s.color.g / 255.f, b = s.color.b / 255.f;
    for (auto y = y0; y < y1; ++y)
        for (auto x = x0; x < x1; ++x)
            canvas.blend(std::uint32_t(x), std::uint32_t(y), r, g, b, 1);
}

void BM_FillRatio(benchmark::State& state) {
    const auto boxes = page_boxes();
    auto ours_canvas = RasterCanvas::create(1588, 2246, 0, 0, 2);
    auto peer_canvas = RasterCanvas::create(1588, 2246, 0, 0, 2);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& s : boxes)
            raster_fill(*ours_canvas, s, s.color);
        auto t1 = std::chrono::steady_clock::now();
        for (const auto& s : boxes)
            plain_fill(*peer_canvas, s);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ours_canvas->pixels().data());
        benchmark::DoNotOptimize(peer_canvas->pixels().data());
        ours += seconds(t0, t1);
        peer += seconds(t1, t2);
    }
    state.counters["boxes"] = double(boxes.size());
    state.counters["fill_ms"] = ours * 1e3 / double(state.iterations());
    state.counters["plain_ms"] = peer * 1e3 / double(state.iterations());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_FillRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

const char* CHART = "type: bar\ntitle: \"Quarterly sales\"\nNorth: 10\nSouth: 12\nEast: 7\nWest: 15\n";
const char* FORMULA = "\\sum_{i=0}^{n} \\frac{x_i^2}{\\sqrt{1 + y_i}} = \\int_0^1 f(t)\\,dt";

// Times `picture()` in memory and written to a file, and pdftoppm over `pdf` cut to `box`,
// alternately.
template <class Picture>
void time_against_pdftoppm(benchmark::State& state, const std::string& pdf, const raster_testing::PixelBox& box,
                           Picture&& picture) {
    using namespace raster_testing;
    ScratchFolder folder;
    const std::string pdf_path = (folder / "peer.pdf").string(), png_path = (folder / "ours.png").string();
    write_bytes(pdf_path, pdf);
    const auto args = pdftoppm_args(pdf_path, box, (folder / "peer").string());
    double ours = 0, written = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto drawn = picture();
        auto t1 = std::chrono::steady_clock::now();
        if (drawn)
            write_bytes(png_path, as_chars(drawn->png));
        auto t2 = std::chrono::steady_clock::now();
        const auto run = run_tool(folder, args);
        auto t3 = std::chrono::steady_clock::now();
        if (!drawn || run.status != 0) {
            state.SkipWithError("a picture or pdftoppm failed");
            return;
        }
        ours += seconds(t0, t1);
        written += seconds(t0, t2);
        peer += seconds(t2, t3);
    }
    const double n = double(state.iterations());
    state.counters["picture_ms"] = ours * 1e3 / n;
    state.counters["picture_png_ms"] = written * 1e3 / n;
    state.counters["pdftoppm_ms"] = peer * 1e3 / n;
    state.counters["ratio"] = written / peer;
    state.counters["ratio_in_memory"] = ours / peer;
}

void BM_ChartPictureRatio(benchmark::State& state) {
    const auto page = chart_picture_page("chart", CHART, fonts(), {});
    BoundsSink bounds(page->width, page->height);
    paint_export_page(page->layout, 0, false, bounds);
    const auto g = raster_geometry(*bounds.bounds());
    const auto pdf = raster_testing::pdf_of_walk(page->width, page->height,
                                                 [&](auto& sink) { paint_export_page(page->layout, 0, false, sink); });
    if (!g || !pdf) {
        state.SkipWithError("the chart's PDF could not be written");
        return;
    }
    const raster_testing::PixelBox box{std::int64_t(g->origin_x * RASTER_SCALE),
                                       std::int64_t(g->origin_y * RASTER_SCALE), g->pixels_wide, g->pixels_high};
    time_against_pdftoppm(state, *pdf, box, [] { return render_chart_png("chart", CHART, fonts(), {}); });
}
BENCHMARK(BM_ChartPictureRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FormulaPictureRatio(benchmark::State& state) {
    auto host = layout_of("x\n");
    const auto math = layout_formula(FORMULA, 16, true);
    const auto shown = docx_raster_image(FORMULA, true, 16);
    if (!host || !math || !shown) {
        state.SkipWithError("the formula could not be laid out");
        return;
    }
    const auto pdf = raster_testing::pdf_of_walk(shown->width, shown->height, [&](auto& sink) {
        WalkContext walk(sink, *host);
        emit_math(walk, *math, 6, 6, 1);  // the display picture's white margin
    });
    if (!pdf) {
        state.SkipWithError("the formula's PDF could not be written");
        return;
    }
    const raster_testing::PixelBox box{0, 0, std::int64_t(shown->width * RASTER_SCALE),
                                       std::int64_t(shown->height * RASTER_SCALE)};
    time_against_pdftoppm(state, *pdf, box, [] { return docx_raster_image(FORMULA, true, 16); });
}
BENCHMARK(BM_FormulaPictureRatio)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace morv
