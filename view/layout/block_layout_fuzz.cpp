// Any Markdown, read as a document and laid out block by block at a width and scale chosen from
// the input (bad ones included: 0, negative, NaN, huge; a column is never infinitely wide, since
// the view's comes from its viewport), every footnote also shown as a
// projected note, and, in one run of eight (as the input's hash says), a chart built from the
// input's lines with any 64-bit values:
// - every height and estimate is finite, every layout height positive;
// - every field of a layout names a field of its block (or of the note's source block) whose
//   text is the text shown;
// - every decoration and label position is finite.
//
// fuzz-seeds: markdown
//
// The entropic schedule is off: with it this target found fewer features in a minute, a tenth
// of its time going to the schedule's bookkeeping of rare features.
//
// fuzz-options: -max_len=160
// fuzz-options: -entropic=0
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "testing/fuzz/fuzz_input.hpp"
#include "view/chart.hpp"
#include "view/layout/height_estimate.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

// The fonts are loaded once; each run lays out with a front end of its own, so no run finds
// what an earlier one shaped (its coverage, and what it leaves allocated, are its own).
const text::FontCollection& fonts() {
    static const text::FontCollection collection = builtin_font_context();
    return collection;
}

std::uint64_t mix(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

void check_layout(const CachedBlockLayout& out, const BlockKind& source, std::string_view input, std::string_view what) {
    if (!std::isfinite(out.height) || out.height <= 0)
        fuzz::broken("a layout's height is finite and positive", input, what);
    for (const Decoration& d : out.decorations)
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.w) || !std::isfinite(d.h))
            fuzz::broken("decorations are finite", input, what);
    for (const Label& l : out.labels)
        if (!std::isfinite(l.x) || !std::isfinite(l.y))
            fuzz::broken("labels are placed at finite points", input, what);
    for (const Field& f : out.fields) {
        const std::optional<FieldRef> ref = source.field(f.sub);
        if (!ref || ref->no_text())
            fuzz::broken("a field names a field of its block", input, std::string(what) + " " + debug_string(f.sub));
        if (ref->text() != f.layout.text())
            fuzz::broken("a field shows the text of the field it names", input,
                         std::string(what) + " " + debug_string(f.sub));
    }
}

// Charts of up to eight points: seven and more drop the value labels, so eight reach both
// layouts; every further point is only more labels to shape.
constexpr std::size_t MAX_CHART_POINTS = 8;

Chart chart_from(std::string_view input, std::uint64_t h) {
    Chart chart;
    chart.kind = (h & 1) ? ChartKind::Line : ChartKind::Bar;
    std::size_t start = 0;
    while (start <= input.size() && chart.data.size() < MAX_CHART_POINTS) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        // Category labels are cut a character at a time until they fit: short ones keep a run
        // quick and still reach every cut.
        const std::string line = utf8::repair(input.substr(start, std::min<std::size_t>(end - start, 24)));
        const std::uint64_t bits = mix(line) ^ h;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!chart.title)
            chart.title = line;
        else
            chart.data.push_back(Datum{line, (h >> 3) & 1 ? value : double(std::int64_t(bits % 2001) - 1000)});
        start = end + 1;
    }
    return chart;
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint64_t h = mix(input);
    static constexpr float ODD_WIDTHS[] = {0, -5, std::numeric_limits<float>::quiet_NaN(), 1e30f, 1, 120, 2};
    static constexpr float SCALES[] = {1, 0.5f, 2, 1.75f, 0, std::numeric_limits<float>::quiet_NaN(), 0.04f, 3};
    const float width = (h >> 8) % 4 == 0 ? ODD_WIDTHS[(h >> 12) % 7] : float(20 + (h >> 16) % 1200);
    const float scale = SCALES[(h >> 40) % 8];

    const Document doc = parse_markdown(input);
    TextLayout layout = TextLayout::from_fonts(fonts());
    ShapeContext ctx;
    ctx.notes = &doc.notes();
    for (const Block& block : doc.blocks()) {
        if ((h >> 20) & 1)
            layout.column_widths = std::vector<float>{1, 2, 3};
        const CachedBlockLayout out = layout.shape(block.kind, FontChoice::HelveticaNeue, nullptr, ctx, width, scale);
        check_layout(out, block.kind, input, block.kind.name());
        const float estimate = estimate_block_height(block.kind, ImageStatus{}, width, scale);
        if (!std::isfinite(estimate) || estimate < 0)
            fuzz::broken("an estimate is finite", input, block.kind.name());
    }
    // Every definition as the view projects it.
    for (const FootnoteTarget& target : doc.notes().display_order()) {
        const Block* block = doc.block(target.block());
        const FootnoteDef* note = block ? block->kind.note(target.nested()) : nullptr;
        if (!note)
            continue;
        ctx.first_note = !ctx.first_note;
        const CachedBlockLayout out =
            layout.shape_footnote(*note, target, FontChoice::HelveticaNeue, nullptr, ctx, width, scale);
        check_layout(out, block->kind, input, "projected note");
    }
    // A chart in one run of eight: shaping its labels took two thirds of a run, more than the
    // blocks of most inputs, and an eighth of the inputs reach its layouts as surely.
    if ((h >> 44) % 8 != 0)
        return 0;
    layout.metrics = LayoutMetrics::for_scale(usable_scale(scale));
    CachedBlockLayout chart;
    chart.height = layout.chart(chart_from(input, h), chart, std::isnan(width) ? 1 : std::max(width, 1.f));
    check_layout(chart, BlockKind{}, input, "chart");
    return 0;
}
