// Right-to-left paragraphs in the view: for every caret position, a click at the middle of the
// caret the view draws puts the caret back at that same place, across direction boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/text/breaks.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

const SharedFonts& shared() {
    static const SharedFonts fonts;  // Hebrew and Arabic come from the installed fonts
    return fonts;
}

TEST(BidiCaret, AClickOnTheDrawnCaretPutsItBackThere) {
    const std::string paragraphs[] = {
        "שלום עולם, this is English inside Hebrew, ועוד מילים 123 456 אחריהן ועוד טקסט ארוך.",
        "مرحبا بالعالم Hello World ١٢٣ و abc-def نص عربي (test) آخر وكلمات أخرى هنا.",
        "مرحبا بالعالم Hello World ١٢٣ و abc-def نص عربي (test) آخر.",
    };
    std::vector<BlockKind> kinds;
    for (const std::string& p : paragraphs)
        kinds.push_back(BlockKind::Paragraph{RichText::plain(p)});
    const Document doc = Document::from_kinds(false, std::move(kinds));
    // Columns of 184 to 364 points, a step of 4 apart, and one wide column.
    std::vector<float> widths;
    for (float w = 240; w <= 420; w += 4)
        widths.push_back(w);
    widths.push_back(900);
    for (float width : widths) {
        EditorView view = EditorView::with_layout(doc, TextLayout::from_fonts(shared().fonts()));
        view.set_geometry(doc, Rect{0, 0, width, 4000}, 2);
        view.settle(doc);
        std::size_t checked = 0;
        for (std::size_t b = 0; b < doc.blocks().size(); ++b)
            for (std::size_t off : text::grapheme_boundaries(paragraphs[b])) {
                const TextPoint point{doc.blocks()[b].id, SubTarget::body(), off, Affinity::Downstream};
                const auto drawn = view.caret_viewport_rect(doc, Selection::caret(point));
                ASSERT_TRUE(drawn) << "width " << width << " block " << b << " offset " << off;
                const auto hit = view.hit_test(doc, false, drawn->x + drawn->width / 2, drawn->y + drawn->height / 2);
                ASSERT_TRUE(hit && hit->as<HitTarget::Text>()) << off;
                const TextPoint clicked = hit->as<HitTarget::Text>()->point;
                const auto again = view.caret_viewport_rect(doc, Selection::caret(clicked));
                ASSERT_TRUE(again);
                EXPECT_EQ(clicked.block, point.block);
                EXPECT_TRUE(std::abs(again->x - drawn->x) < 0.5f && again->y == drawn->y)
                    << "width " << width << " block " << b << " offset " << off << " drawn at " << drawn->x << ","
                    << drawn->y << "; the click gave " << clicked.offset << " drawn at " << again->x << ","
                    << again->y;
                ++checked;
            }
        EXPECT_GT(checked, 200u);
    }
}

}  // namespace
}  // namespace morv
