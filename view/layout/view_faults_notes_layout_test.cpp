// The children of a note carry their parts: formulas, image boxes and table grids, moved into the
// note beside its gutter, nested notes' parts further in; and the note's block lists the local
// images inside it as its sources, so they load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "view/images/image_state.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

text::FontCollection& fonts() {
    static text::FontCollection f = builtin_font_context();
    return f;
}

FootnoteDef def(std::string label, std::vector<BlockKind> children) {
    FootnoteDef d = FootnoteDef::make(label, {});
    d.children = std::move(children);
    return d;
}

BlockKind table() {
    const Document parsed = parse_markdown("| Left | Right |\n|---|---|\n| one | two |\n");
    EXPECT_TRUE(parsed.blocks()[0].kind.is<K::Table>());
    return parsed.blocks()[0].kind;
}

TEST(NoteLayout, ChildrenCarryTheirFormulasImagesAndTables) {
    const K::FootnoteDefinition block{
        def("a", {K::Paragraph{RichText::plain("Text first.")}, K::MathBlock{"\\sum_{i=1}^n i^2"},
                  K::Image{"pictures/p.png", "", ""}, table(), K::Image{"https://example.org/r.png", "", ""},
                  K::FootnoteDefinition{def("b", {K::MathBlock{"x^2"}, K::Image{"q.png", "", ""}})}})};
    const Document doc = Document::from_kinds(false, {K::Paragraph{RichText::plain("no calls")}, block});
    ShapeContext ctx;
    ctx.notes = &doc.notes();
    TextLayout layout = TextLayout::from_fonts(fonts());
    const CachedBlockLayout out = layout.shape(block, FontChoice::HelveticaNeue, nullptr, ctx, 600, 1);
    EXPECT_FALSE(out.math || out.image_rect || out.table);
    ASSERT_EQ(out.note_math.size(), 2u);
    ASSERT_EQ(out.note_images.size(), 3u);
    ASSERT_EQ(out.note_tables.size(), 1u);
    EXPECT_EQ(out.note_images[0].source, "pictures/p.png");
    EXPECT_EQ(out.note_images[1].source, "https://example.org/r.png");
    EXPECT_EQ(out.note_images[2].source, "q.png");

    // Down the note in order, each below the text before it, all inside the note's height.
    const float text_bottom = out.fields[0].box.y + out.fields[0].box.h;
    const Rect sum = out.note_math[0].box, p = out.note_images[0].rect;
    EXPECT_GE(sum.y, text_bottom - 0.01f);
    EXPECT_GE(p.y, sum.y + sum.height - 0.01f);
    EXPECT_GE(out.note_tables[0].y, p.y + p.height - 0.01f);
    const Rect x2 = out.note_math[1].box, q = out.note_images[2].rect;
    EXPECT_GE(q.y, x2.y + x2.height - 0.01f);
    EXPECT_LE(q.y + q.height, out.height);
    // Beside the gutter, and the nested note's parts beside its own gutter too.
    EXPECT_GE(sum.x, out.fields[0].box.x - 0.01f);
    EXPECT_GT(x2.x, sum.x);
    EXPECT_GT(out.note_math[1].origin_x, x2.x);
    // The table's fields start where its grid does.
    const NoteTable& t = out.note_tables[0];
    bool cell = false;
    for (const Field& f : out.fields)
        cell |= std::abs(f.box.x - t.x) < 0.01f && std::abs(f.box.y - t.y) < 0.01f;
    EXPECT_TRUE(cell);

    // The block's image sources are the local images of its notes, nested ones included.
    EXPECT_EQ(block_image_sources(block), (std::vector<std::string>{"pictures/p.png", "q.png"}));
}

}  // namespace
}  // namespace morv
