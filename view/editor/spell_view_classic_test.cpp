// Spelling on Classic pages: a paragraph continued over two pages is offered once, spanning both
// parts, and underlined on both; a table header repeated on a later page is not offered again;
// on a page scaled to 0.5 the underlines are scaled with it.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

constexpr double A4_H = 1122.5198;
constexpr double PITCH = A4_H + 24;

std::string prose(std::size_t words) {
    static constexpr const char* W[] = {"page", "margin", "paper", "sheet", "column", "line", "word", "break"};
    std::string s;
    for (std::size_t i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        s += W[(i * 7) % 8];
    }
    return s;
}

struct Paged {
    Document doc;
    EditorView view;

    explicit Paged(const std::string& markdown) : doc(parse_markdown(markdown)), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 1000, 800}, 1);
        view.set_layout_mode(doc, LayoutMode::Classic);
        view.set_spellcheck(true);
        view.settle(doc);
        while (view.settle_pages_step(doc, 8)) {
        }
        view.settle(doc);
    }
    BlockId id(std::size_t i) const { return doc.blocks()[i].id; }
    std::vector<Placement> pieces_of(std::size_t block) const {
        std::vector<Placement> out;
        for (const Placement& p : view.visible_blocks())
            if (p.index == block)
                out.push_back(p);
        return out;
    }
    Selection caret_at_end() const {
        const Block& last = doc.blocks().back();
        return Selection::caret(TextPoint{last.id, last.kind.last_sub(), 0, Affinity::Downstream});
    }
};

TEST(SpellViewClassic, AParagraphOverTwoPagesIsOfferedOnceAndUnderlinedOnBoth) {
    Paged p(prose(900) + "\n\n" + prose(50) + "\n");
    p.view.scroll_to(PITCH - 200);
    p.view.settle(p.doc);
    const auto pieces = p.pieces_of(0);
    ASSERT_EQ(pieces.size(), 2u) << "the paragraph is split between pages 1 and 2";
    std::vector<SpellField> fields;
    p.view.spell_fields(p.doc, fields, 200);
    std::size_t offered = 0;
    const SpellField* whole = nullptr;
    for (const SpellField& f : fields)
        if (f.block == p.id(0)) {
            ++offered;
            whole = &f;
        }
    ASSERT_EQ(offered, 1u);
    // It spans the bottom of page 1 and the top of page 2: the cut between the slices lies inside.
    const Field& field = p.view.layout_of(p.id(0))->fields.at(0);
    const auto cut_line = line_at_y(field.layout.lines(), pieces[0].y_to - field.origin_y);
    ASSERT_TRUE(cut_line);
    const std::size_t cut = field.layout.lines()[*cut_line].start;
    EXPECT_LT(whole->start, cut);
    EXPECT_GT(whole->end, cut);

    // One misspelling just before the cut and one just after it: both are drawn, one per page.
    const std::string text = p.doc.blocks()[0].kind.rich(SubTarget::body())->text();
    const std::size_t before = text.rfind(' ', cut - 2) + 1, after = cut;
    const std::size_t before_end = text.find(' ', before), after_end = text.find(' ', after);
    ASSERT_TRUE(p.view.set_spelling(p.doc, p.id(0), SubTarget::body(), p.view.spell_stamp(p.id(0)),
                                    {{before, before_end}, {after, after_end}}));
    const auto rects = p.view.visible_spelling_rects(p.doc, p.caret_at_end());
    ASSERT_EQ(rects.size(), 2u);
    const double first_end = pieces[0].top + pieces[0].scale * pieces[0].y_to;
    const double second_start = pieces[1].top + pieces[1].scale * pieces[1].y_from;
    ASSERT_LT(first_end, second_start) << "a gap between the pages";
    EXPECT_LT(rects[0].y, first_end);
    EXPECT_GT(rects[1].y, second_start);
}

TEST(SpellViewClassic, ARepeatedTableHeaderIsNotOfferedAgain) {
    std::string md = prose(500) + "\n\n| Head A | Head B |\n|---|---|\n";
    for (int i = 0; i < 80; ++i)
        md += "| row " + std::to_string(i) + " | " + prose(6) + " |\n";
    Paged p(md);
    // A page showing a repeated header.
    std::optional<Placement> header;
    for (std::uint64_t k = 1; k < p.view.page_count() && !header; ++k) {
        p.view.scroll_to((68 + k * PITCH) * p.view.classic().page_scale);
        p.view.settle(p.doc);
        for (const Placement& piece : p.view.visible_blocks())
            if (piece.repeated_header)
                header = piece;
    }
    ASSERT_TRUE(header);
    std::vector<SpellField> fields;
    p.view.spell_fields(p.doc, fields, 0);
    const BlockId table = p.id(1);
    for (const SpellField& f : fields) {
        if (f.block != table)
            continue;
        const auto* cell = std::get_if<SubTarget::TableCell>(&f.sub.value);
        ASSERT_TRUE(cell);
        EXPECT_NE(cell->row, 0u) << "the header row belongs to the table's first page";
    }
    // The rows of this page are offered, each cell once.
    std::size_t cells = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].block == table) {
            ++cells;
            for (std::size_t j = i + 1; j < fields.size(); ++j)
                EXPECT_FALSE(fields[j].block == table && fields[j].sub == fields[i].sub);
        }
    EXPECT_GT(cells, 0u);
}

TEST(SpellViewClassic, OnAPageScaledToAHalfTheUnderlinesAreScaledWithIt) {
    Paged p("The reciept is here.\n\nAnother paragraph.\n");
    std::vector<SpellField> fields;
    ASSERT_TRUE(p.view.set_spelling(p.doc, p.id(0), SubTarget::body(), p.view.spell_stamp(p.id(0)), {{4, 11}}));
    const auto full = p.view.visible_spelling_rects(p.doc, p.caret_at_end());
    ASSERT_EQ(full.size(), 1u);
    const float full_x = p.pieces_of(0).at(0).x;
    p.view.set_page_view(0.5f, 0);
    p.view.settle(p.doc);
    EXPECT_EQ(p.view.spelling_ranges(p.id(0), SubTarget::body()), (std::vector<SpellRange>{{4, 11}}));
    const auto half = p.view.visible_spelling_rects(p.doc, p.caret_at_end());
    ASSERT_EQ(half.size(), 1u);
    EXPECT_NEAR(half[0].width, full[0].width / 2, 0.01);
    EXPECT_NEAR(half[0].height, 2, 0.01);
    // The piece's own mapping: the block-local band times the scale from the piece's origin.
    const auto pieces = p.pieces_of(0);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FLOAT_EQ(pieces[0].scale, 0.5f);
    EXPECT_NEAR(half[0].x - pieces[0].x, (full[0].x - full_x) * 0.5f, 0.01);
    // The fields offered are the same bytes as at full size.
    p.view.spell_fields(p.doc, fields, 200);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0].block, p.id(0));
    EXPECT_EQ(fields[0].start, 0u);
}

}  // namespace
}  // namespace morv
