// Right-to-left paragraphs with left-to-right words and numbers in them: at every caret position
// (every grapheme boundary, both affinities at a wrap) a click where the caret is drawn lands on
// an offset whose caret is drawn at that same place, direction boundaries included.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

// Runs mixed-direction strings through one reused builder at five widths, then takes each cursor
// to its drawn caret, to a click there and back to a caret. The two carets are compared by place,
// not by offset, because two offsets can share one place where the direction changes.
const char* const FIXTURE[] = {
    "שלום עולם, this is English inside Hebrew, ועוד מילים 123 456 אחריהן.",
    "הספר \"The Art of Computer Programming\" נכתב בשנת 1968 (כרך 1), ומאז 3.14 עותקים.",
    "مرحبا بالعالم Hello World ١٢٣ و abc-def نص عربي (test) آخر.",
    "abc שלום def עולם ghi 12 ab34 אבג.",
};

TEST(BidiClicks, EveryCaretPositionRoundTripsThroughDrawingAndClicking) {
    FontCollection fonts(true);
    register_builtin_fonts(fonts);
    LayoutBuilder b(fonts);
    std::size_t checked = 0, boundaries = 0;
    for (const char* text : FIXTURE)
        for (float width : {90.f, 120.f, 180.f, 260.f, 2000.f}) {
            b.begin(text);
            b.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(Kind::SansSerif)}});
            b.push_default(prop::Size{16});
            b.push_default(prop::LineHeight{26});
            b.set_emergency_breaks(true);
            const Layout layout = b.build(width, Alignment::Start);
            EXPECT_TRUE(layout.unresolved().empty());
            const auto lines = layout.lines();
            for (std::size_t off : grapheme_boundaries(text))
                for (Affinity aff : {Affinity::Downstream, Affinity::Upstream}) {
                    const Cursor c{off, aff};
                    const CaretGeometry drawn = layout.caret(c);
                    // At a soft wrap one offset both ends a line and starts the next, so the
                    // upstream caret is a place of its own. Elsewhere, the last line and hard
                    // breaks included, the upstream pass is skipped.
                    const bool wrap = drawn.line + 1 < lines.size() && lines[drawn.line].end == off &&
                                      lines[drawn.line].break_kind != BreakKind::Hard;
                    if (aff == Affinity::Upstream && !wrap)
                        continue;
                    // Half way down the caret keeps the click off the line's edges: a caret from
                    // 30 to 46 is clicked at 38.
                    const Cursor clicked = layout.cursor_at_point(drawn.x, (drawn.top + drawn.bottom) / 2);
                    const CaretGeometry again = layout.caret(clicked);
                    EXPECT_TRUE(again.x == drawn.x && again.line == drawn.line)
                        << "\"" << text << "\" width " << width << " offset " << off << " drawn at " << drawn.x
                        << " on line " << drawn.line << ", clicked " << clicked.offset << " drawn at " << again.x
                        << " on line " << again.line;
                    // A click that gives a different cursor is no failure by itself; it is only
                    // counted for the printed summary.
                    boundaries += clicked != c;
                    ++checked;
                }
        }
    // Keeps the test from passing on loops that skip nearly everything: 4 texts at 5 widths make
    // 20 layouts, so the floor is an average of 60 positions in each.
    EXPECT_GT(checked, 1200u);
    std::printf("caret positions checked: %zu, of which %zu click to another offset drawn at the same place\n",
                checked, boundaries);
}

}  // namespace
