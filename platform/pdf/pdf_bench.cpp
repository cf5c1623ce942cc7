// The writer's cost: a 200-page document in three variable faces at two instances each, and the
// subsetting of one instance. Each runs beside a named peer in the same run and reports the
// ratio (peer time over ours; below 1 means ours costs more):
//   - the document with checked instancing beside the same document with the subsetter's
//     instances taken unchecked ("unchecked_subsetter");
//   - one instance (pinned, subset and checked against the scaler) beside HarfBuzz's plain
//     subsetting of the same glyphs with nothing pinned ("hb_subset_plain").
#include <benchmark/benchmark.h>

#include <hb-subset.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/pdf/detail/outlines.hpp"
#include "platform/pdf/detail/subset.hpp"
#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using text::FamilyName;

constexpr int PAGES = 200;
// With 200 pages this makes 8000 draw_text() calls per document, far more than the distinct shaped
// lines, so most of the text repeats glyphs already drawn.
constexpr int LINES_PER_PAGE = 40;

const char* const LINES[] = {
    "The harbour survey counted forty-two moorings along the north pier.",
    "Tides rose 3.4 m at dawn; the ferry kept to its 07:15 departure.",
    "Notes on attention: quiet rooms, short sessions, fewer notifications.",
    "Figure 12 compares focused minutes by setting across six sessions.",
    "Questions remain about sampling, weather and the observers' habits.",
    "A quieter workspace gave steadier results than the shared evening room.",
};

struct Line {
    // The run's glyph ranges index into `text`, so the two have to travel together; draw_text()
    // rejects ranges beyond its end.
    testing::ShapedRun run;
    std::string text;
};

// Lines shaped once in Inter, IBM Plex Sans and Inter Italic, each at weights 400 and 700.
const std::vector<Line>& shaped_lines() {
    // Built on the first call and kept for the life of the process, which lets both benchmarks
    // share the shaping work.
    static const std::vector<Line> lines = [] {
        std::vector<Line> out;
        text::LayoutBuilder builder(testing::test_fonts());
        struct Style {
            const char* family;
            bool italic;
        };
        // Three styles, two weights and six lines give 36 layouts. A layout may yield several
        // runs, and each of them keeps a copy of the full source line.
        for (Style style : {Style{"Inter", false}, Style{"IBM Plex Sans", false}, Style{"Inter", true}})
            for (float weight : {400.f, 700.f})
                for (const char* line : LINES) {
                    auto layout = testing::lay_out(builder, line, {FamilyName::named(style.family)}, 14,
                                                   {text::prop::Weight{weight}, text::prop::Italic{style.italic}});
                    for (auto& run : testing::shaped_runs(layout, 72, 0))
                        out.push_back({std::move(run), line});
                }
        return out;
    }();
    return lines;
}

// Builds and finishes one complete document and returns its size in bytes. The instancing mode is
// the sole input, so two calls differ in nothing else.
std::size_t write_document(Instancing instancing) {
    const auto& lines = shaped_lines();
    Document doc({.instancing = instancing});
    doc.set_metadata("Benchmark", "Morv");
    std::size_t next = 0;
    for (int p = 0; p < PAGES; ++p) {
        Page& page = doc.begin_page(A4);
        for (int l = 0; l < LINES_PER_PAGE; ++l) {
            // Cycles through the shaped lines across page breaks, which brings in each face and
            // weight instead of restarting with the first on every page.
            const Line& line = lines[next++ % lines.size()];
            // Called for each line, not once per instance; after an instance's first use this
            // measures the lookup that returns its existing id.
            auto font = doc.embed_font(line.run.face.data(), line.run.face.index(), line.run.variations);
            if (!font)
                std::abort();
            // A copy, because the shaped lines are shared: shifting them in place would add up
            // over pages and iterations.
            std::vector<TextGlyph> glyphs = line.run.glyphs;
            for (auto& g : glyphs)
                g.y += 80.f + 24.f * float(l);
            (void)page.draw_text({*font, line.run.size, Color{}, line.text, glyphs});
        }
        doc.finish_page();
    }
    auto bytes = doc.finish();
    // Three faces at two weights make six instances. Any other count means ids were not shared or
    // a face was not used, and the timing would describe a different document.
    if (!bytes || doc.font_count() != 6)
        std::abort();
    return bytes->size();
}

void BM_Document200Pages(benchmark::State& state) {
    // Forces the shaping before the clock starts; otherwise the first checked document would pay
    // for it.
    shaped_lines();
    double ours = 0, peer = 0;
    std::size_t size = 0;
    for (auto _ : state) {
        // Both variants run in each iteration and are timed by hand, since the framework's own
        // time covers the two together. The counters hold the separate figures.
        auto t0 = std::chrono::steady_clock::now();
        size = write_document(Instancing::Checked);
        auto t1 = std::chrono::steady_clock::now();
        write_document(Instancing::Subsetter);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    // Totals are in seconds, so dividing by the iterations and multiplying by 1e3 gives mean
    // milliseconds. The ratio needs no division: 2.4 s against 3.0 s gives 0.8.
    double n = double(state.iterations());
    state.counters["morv_ms"] = ours / n * 1e3;
    state.counters["unchecked_subsetter_ms"] = peer / n * 1e3;
    state.counters["ratio"] = peer / ours;
    state.counters["file_kB"] = double(size) / 1e3;
}
// A fixed count keeps the run short, as one iteration writes two whole documents.
BENCHMARK(BM_Document200Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

struct InstanceInput {
    text::FontData data;
    std::vector<std::uint32_t> glyphs;
    // `pins` names each axis by tag for the subsetter, while `values` holds the same coordinates
    // untagged for the outline check. The two must change together.
    std::vector<detail::AxisPin> pins;
    std::vector<float> values;
};

// The glyphs of every line of Inter at weight 700, the instance they were shaped at.
InstanceInput inter_bold() {
    InstanceInput in;
    for (const Line& line : shaped_lines()) {
        bool bold = false;
        for (auto v : line.run.variations)
            bold = bold || (v.tag == text::tag("wght") && v.value == 700);
        // The italic is a separate face whose glyph ids mean nothing in the upright one, so its
        // lines are left out along with the other families and weights.
        if (line.run.face.family() != "Inter" || line.run.face.italic() || !bold)
            continue;
        in.data = line.run.face.data();
        for (const auto& g : line.run.glyphs)
            in.glyphs.push_back(g.id);
    }
    // std::unique removes neighbouring duplicates only, hence the sort before it. Each glyph then
    // counts once in the subset and in the reported number.
    std::sort(in.glyphs.begin(), in.glyphs.end());
    in.glyphs.erase(std::unique(in.glyphs.begin(), in.glyphs.end()), in.glyphs.end());
    // The optical size of 14 equals the size the lines were laid out at, and 700 is the weight
    // selected above.
    in.pins = {{HB_TAG('o', 'p', 's', 'z'), 14}, {HB_TAG('w', 'g', 'h', 't'), 700}};
    in.values = {14, 700};
    return in;
}

void BM_SubsetPerInstance(benchmark::State& state) {
    auto in = inter_bold();
    auto bytes = in.data.bytes();
    // Read-only mode lets HarfBuzz refer to the font bytes without copying them, so `in` has to
    // outlive the face.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    // Drops just this function's reference; the face holds its own on the blob.
    hb_blob_destroy(blob);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto instance = detail::subset_font(face, in.pins, in.glyphs);
        // The outline comparison lies inside the timed part on purpose of the measure: the
        // instance counts as done once it is checked. A mismatch ends the run.
        if (!instance || !detail::outlines_match(bytes, 0, in.values, *instance, in.glyphs))
            std::abort();
        auto t1 = std::chrono::steady_clock::now();
        // The input is created and filled inside the timed part too, as the set-up belongs to the
        // peer's cost. No axis is pinned, so the variations stay in its result.
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        for (auto g : in.glyphs)
            hb_set_add(hb_subset_input_glyph_set(input), g);
        hb_face_t* plain = hb_subset_or_fail(face, input);
        // Asking for the blob makes HarfBuzz assemble the subset tables into one font file, which
        // puts finished bytes on both sides of the comparison.
        hb_blob_t* out = hb_face_reference_blob(plain);
        benchmark::DoNotOptimize(hb_blob_get_length(out));
        hb_blob_destroy(out);
        hb_face_destroy(plain);
        hb_subset_input_destroy(input);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    // The source face is shared by both sides and by all iterations, so it is released after the
    // loop, outside the timings.
    hb_face_destroy(face);
    double n = double(state.iterations());
    state.counters["morv_instance_ms"] = ours / n * 1e3;
    state.counters["hb_subset_plain_ms"] = peer / n * 1e3;
    state.counters["ratio"] = peer / ours;
    state.counters["glyphs"] = double(in.glyphs.size());
}
// No iteration count is given here, so the library picks one that gives a steady time.
BENCHMARK(BM_SubsetPerInstance)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv::pdf
