// Stacked combining marks: however tall a stack of marks above and below its base, the glyphs
// of a block paint inside that block's own band, never over the blocks around it.
#include <gtest/gtest.h>

#include <cmath>

#include "base/utf8.hpp"
#include "view/editor/testing/view_fixture.hpp"
#include "view/scene/scene.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Letters each carrying `depth` marks above and `depth` below.
std::string stacked(std::size_t letters, std::size_t depth) {
    std::string out;
    for (std::size_t i = 0; i < letters; ++i) {
        out += static_cast<char>('a' + i % 26);
        // The marks follow their base letter directly, so they all attach to it. At depth 40 both
        // lists wrap: m = 21 gives U+0300 again and m = 26 gives U+0316 again.
        for (std::size_t m = 0; m < depth; ++m) {
            utf8::append(out, char32_t(0x0300 + m % 0x15));  // above: grave … U+0314
            utf8::append(out, char32_t(0x0316 + m % 0x1A));  // below: U+0316 … U+032F
        }
    }
    return out;
}

// A block's vertical extent in device pixels, the unit of the instances it is compared with.
struct Band {
    float top, bottom;
};

TEST(CombiningMarks, StackedMarksStayInsideTheirBlocksBand) {
    for (float dpr : {1.f, 2.f})
        for (std::size_t depth : {4u, 40u}) {
            SCOPED_TRACE(std::to_string(dpr) + " " + std::to_string(depth));
            Document doc = Document::from_kinds(
                false, {BlockKind::Paragraph{RichText::plain("The paragraph above.")},
                        BlockKind::Paragraph{RichText::plain(stacked(12, depth))},
                        BlockKind::Paragraph{RichText::plain("The paragraph below.")}});
            EditorView view = view_of(doc);
            view.set_geometry(doc, Rect{0, 0, 800, 600}, dpr);
            view.settle(doc);
            Painter painter;
            std::vector<gpu::Instance> out;
            const Selection selection =
                Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
            // The frame is measured in device pixels, the view in points: 800 × 600 becomes 1600 ×
            // 1200 at dpr 2.
            const SceneFrame frame{0, 0, static_cast<std::uint32_t>(800 * dpr), static_cast<std::uint32_t>(600 * dpr),
                                   true, {}};
            painter.atlas.begin_frame();
            bool built = false;
            for (int tries = 0; tries < 4 && !built; ++tries) {
                const auto full = build_scene(out, painter.atlas, painter.upload, painter.fonts, view, doc, selection, frame);
                if (!full)
                    built = true;
                else
                    painter.atlas.apply_full(*full, painter.upload);
            }
            // Stops here when no attempt succeeded, since `out` would not hold a finished frame.
            ASSERT_TRUE(built);

            std::vector<Band> bands;
            for (const Placement& p : view.visible_blocks()) {
                const CachedBlockLayout* layout = view.layout_of(view.display_id_at(p.index));
                ASSERT_NE(layout, nullptr);
                // The top is rounded to a whole pixel and the bottom rounded up from there: a top
                // of 10.4 and a height of 30.3 at scale 1 and dpr 2 give 21 and 82.
                const float top = std::round(static_cast<float>(p.top) * dpr);
                bands.push_back({top, std::ceil(top + layout->height * p.scale * dpr)});
            }
            // All three paragraphs must be visible, or bands[1] would not be the stacked one.
            ASSERT_EQ(bands.size(), 3u);
            std::size_t glyphs = 0, in_middle = 0;
            for (const gpu::Instance& g : out) {
                if (g.kind < 1 || g.kind > 3)
                    continue;
                ++glyphs;
                const float top = g.pos[1], bottom = g.pos[1] + g.size[1];
                bool inside = false;
                // A glyph has to fit whole into a single band; one that crosses from one block
                // into the next fits neither. The 0.01 absorbs float rounding.
                for (const Band& b : bands)
                    inside |= top >= b.top - 0.01f && bottom <= b.bottom + 0.01f;
                EXPECT_TRUE(inside) << "a glyph from " << top << " to " << bottom;
                // Twelve letters at depth 4 carry 96 marks, and the check below wants more than 48
                // glyphs here; at depth 40 it is 960 marks and more than 480.
                in_middle += top >= bands[1].top && bottom <= bands[1].bottom;
            }
            // The marks are drawn, cut to the band rather than dropped.
            EXPECT_GT(in_middle, 12 * 2 * depth / 2);
            // Some glyphs must lie outside the middle band, which shows that the neighbours' text
            // was drawn as well.
            EXPECT_GT(glyphs, in_middle);
        }
}

}  // namespace
}  // namespace morv
