// Any Markdown, read as a document and shown in Classic Page mode on A4 or Letter in a viewport
// chosen from the input (zero-sized and not-a-number ones included), settled in steps of a
// budget chosen from the input:
// - the plan becomes exact and equals a one-shot pagination of the same units;
// - every page piece is finite and lies inside its block (to the sixteenth a page is cut in);
// - every block's first point has a finite canvas position.
//
// fuzz-seeds: markdown
// fuzz-options: -max_len=4096
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/markdown/read.hpp"
#include "testing/fuzz/fuzz_input.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"

namespace morv {
namespace {

text::FontCollection& fonts() {
    static text::FontCollection f = builtin_font_context();
    return f;
}

std::uint64_t mix(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint64_t h = mix(input);
    static constexpr float SIZES[] = {0, 300, 800, std::numeric_limits<float>::quiet_NaN(), 1200, 1, 2000, 640};
    const Document doc = parse_markdown(input);
    EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(fonts()));
    view.set_geometry(doc, Rect{0, 0, SIZES[h % 8], SIZES[(h >> 3) % 8]}, (h >> 6) & 1 ? 2.f : 1.f);
    view.set_layout_mode(doc, LayoutMode::Classic);
    view.set_paper_size(doc, (h >> 7) & 1 ? pagination::PaperSize::Letter : pagination::PaperSize::A4);
    view.settle(doc);
    const std::size_t budget = 1 + (h >> 8) % 12;
    for (int steps = 0; view.settle_pages_step(doc, budget); ++steps)
        if (steps > 100000)
            fuzz::broken("settling ends", input, "");
    if (!view.pagination_matches_exact(doc))
        fuzz::broken("the settled plan is the one-shot plan", input, "");
    view.scroll_to(view.max_scroll() / 2);
    view.settle(doc);
    for (const Placement& p : view.visible_blocks()) {
        const CachedBlockLayout* layout = view.layout_of(view.display_id_at(p.index));
        if (!std::isfinite(p.top) || !std::isfinite(p.scale) || !(p.scale > 0) || !(p.y_from < p.y_to) || !layout ||
            p.y_to > layout->height + 1.f / 16)
            fuzz::broken("a page piece is finite and inside its block", input,
                         std::to_string(p.index) + " " + std::to_string(p.top) + " " + std::to_string(p.scale) + " " +
                             std::to_string(p.y_from) + " " + std::to_string(p.y_to) + " " +
                             (layout ? std::to_string(layout->height) : std::string("no layout")));
    }
    for (std::size_t i = 0; i < view.height_index().len(); ++i) {
        const auto y = view.page_point_y(doc, i, 0);
        if (!y || !std::isfinite(*y))
            fuzz::broken("every block has a place on the pages", input, "");
    }
    return 0;
}
