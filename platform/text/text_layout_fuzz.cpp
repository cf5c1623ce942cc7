// libFuzzer target for paragraph layout over any text a field can hold (the input up to its first
// NUL, repaired to UTF-8; the rest picks the width, alignment, styled ranges and inline boxes):
// the lines cover the text in order, runs and clusters stay inside it with their glyphs, and at
// every grapheme boundary (and on both sides of every box) the caret is finite and on a line, and
// hit-testing it, or any point, gives such a boundary inside the text.
//
// fuzz-options: -max_len=1024
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/utf8.hpp"
#include "platform/text/text.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

using namespace morv::text;
using morv::fuzz::broken;

// Turns the fuzzer's bytes into a text and a set of layout choices, builds one layout and checks
// its invariants. The entry point splits the input at the first NUL, draws styles, boxes, width
// and alignment from the rest, and hands the layout to check_layout with the same choice stream,
// which then supplies the points to hit-test. Structure is checked before carets, since a caret's
// line is judged against the list of lines. Each draw consumes input, so adding or moving one
// changes what existing inputs produce.
bool finite(float v) { return std::isfinite(v); }

void check_layout(std::string_view input, const std::string& text, const Layout& layout, morv::fuzz::Choices& c) {
    auto lines = layout.lines();
    // An empty text must still have a line, from 0 to 0.
    if (lines.empty() || lines.front().start != 0 || lines.back().end != text.size())
        broken("the lines cover the text", input);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // Each line starts exactly where the one before ended, leaving neither gap nor overlap.
        // Equal tops, and a top equal to its bottom, are allowed because the line height drawn can
        // be 0.
        if (l.start > l.end || (i > 0 && l.start != lines[i - 1].end) || !finite(l.top) || !finite(l.bottom) ||
            l.top > l.bottom || (i > 0 && l.top < lines[i - 1].top))
            broken("lines follow each other down the text", input, "line " + std::to_string(i));
        for (const LineItem& item : l.items)
            if (item.kind == LineItem::Kind::Run ? item.index >= layout.runs().size() : item.index >= layout.boxes().size())
                broken("line items name runs and boxes that exist", input);
    }
    for (const GlyphRun& run : layout.runs()) {
        if (run.start > run.end || run.end > text.size() || !finite(run.x) || !finite(run.advance))
            broken("runs lie inside the text", input);
        for (const Cluster& cl : run.clusters)
            if (cl.start < run.start || cl.end > run.end || cl.start > cl.end ||
                std::size_t(cl.glyph_start) + cl.glyph_count > run.glyphs.size())
                broken("clusters lie inside their run, with their glyphs", input);
    }
    // Grapheme boundaries, and both sides of every box (its U+FFFC is a cluster of its own).
    std::vector<std::size_t> boundaries = grapheme_boundaries(text);
    for (const PlacedBox& box : layout.boxes())
        boundaries.insert(boundaries.end(), {box.position, box.end});
    // Box edges can repeat grapheme boundaries, and both unique and the binary search below need
    // sorted offsets.
    std::ranges::sort(boundaries);
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    auto on_boundary = [&](std::size_t offset) { return std::ranges::binary_search(boundaries, offset); };
    for (std::size_t off : boundaries) {
        for (Affinity aff : {Affinity::Downstream, Affinity::Upstream}) {
            CaretGeometry g = layout.caret(Cursor{off, aff});
            if (!finite(g.x) || !finite(g.top) || !finite(g.bottom) || g.line >= lines.size())
                broken("the caret at a boundary is finite and on a line", input, "offset " + std::to_string(off));
            // The cursor need not return to off, since several offsets can share one place; it
            // must only land on a boundary.
            Cursor back = layout.cursor_at_point(g.x, (g.top + g.bottom) / 2);
            if (back.offset > text.size() || !on_boundary(back.offset))
                broken("hit-testing a caret gives a boundary", input,
                       "offset " + std::to_string(off) + " came back as " + std::to_string(back.offset));
        }
    }
    for (int n = 0; n < 8; ++n) {
        // A byte of 0 to 255 gives x from -512 to 1528 and y from -128 to 892, so points above and
        // left of the text are included.
        float x = float(int(c.byte()) - 64) * 8, y = float(int(c.byte()) - 32) * 4;
        Cursor hit = layout.cursor_at_point(x, y);
        if (hit.offset > text.size() || !on_boundary(hit.offset))
            broken("hit-testing any point gives a boundary", input, std::to_string(x) + ", " + std::to_string(y));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FontCollection fonts = [] {
        FontCollection f(true);
        register_builtin_fonts(f);
        return f;
    }();
    // The fonts are loaded once and the builder is reused, so each layout also runs after whatever
    // the previous input left in the builder.
    static LayoutBuilder builder(fonts);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL the whole input is text and the choices are empty. For "ab", NUL and one more
    // byte, the text is "ab" and one byte is left for choices.
    std::size_t nul = input.find('\0');
    std::string text = morv::utf8::repair(input.substr(0, nul));
    morv::fuzz::Choices c(nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1));

    builder.begin(text);
    static const char* families[] = {"Inter", "IBM Plex Mono", "EB Garamond", "Nunito Sans"};
    builder.push_default(prop::Families{{FamilyName::named(families[c.below(4)]),
                                         FamilyName::generic(FamilyName::Kind::SansSerif),
                                         FamilyName::generic(FamilyName::Kind::Emoji)}});
    builder.push_default(prop::Size{float(4 + c.below(40))});
    builder.push_default(prop::LineHeight{float(c.below(60))});
    for (std::size_t n = c.below(4); n > 0; --n) {
        // For a text of 5 bytes a and b reach 6, one past the end, and either may be the larger.
        // Ranges that are empty, reversed or cut through a character are thus tried as well.
        std::size_t a = c.below(text.size() + 2), b = c.below(text.size() + 2);
        switch (c.below(4)) {
            case 0: builder.push(prop::Weight{float(100 + c.below(9) * 100)}, a, b); break;
            case 1: builder.push(prop::Italic{}, a, b); break;
            case 2: builder.push(prop::Size{float(c.below(80))}, a, b); break;
            default: builder.push(prop::Feature{tag("liga"), 0}, a, b); break;
        }
    }
    // U+FFFC takes three bytes in UTF-8, hence the step of 3. The braces fix the order of the
    // draws, so an input replays the same way.
    for (std::size_t at = text.find("\xEF\xBF\xBC"); at != std::string::npos; at = text.find("\xEF\xBF\xBC", at + 3))
        builder.add_inline_box(InlineBox{at, at, float(c.below(200)), float(c.below(100)),
                                         c.flag() ? BoxPlacement::Baseline : BoxPlacement::Centred, std::nullopt});
    builder.set_emergency_breaks(c.flag());
    static const Alignment alignments[] = {Alignment::Start, Alignment::End, Alignment::Left,
                                           Alignment::Centre, Alignment::Right, Alignment::Justify};
    Alignment alignment = alignments[c.below(6)];
    std::optional<float> width;
    // A set flag leaves the width out; otherwise it is 0 to 599, and 0 is a case worth reaching.
    if (!c.flag())
        width = float(c.below(600));
    Layout layout = builder.build(width, alignment);
    check_layout(input, text, layout, c);
    return 0;
}
