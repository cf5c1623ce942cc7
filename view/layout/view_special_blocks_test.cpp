// The edge cases of the blocks that are not plain text: code and raw text, tables, images and
// their placeholders, and display math.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "view/images/image_state.hpp"
#include "view/layout/block_builders.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

// GoogleTest constructs a new fixture for each test, so every test starts with a fresh TextLayout,
// while the font collection behind it is built once and shared. State set on the layout, such as a
// column width override, does not reach the next test.
class SpecialBlocks : public ::testing::Test {
protected:
    static text::FontCollection& fonts() {
        static text::FontCollection f = builtin_font_context();
        return f;
    }
    TextLayout layout = TextLayout::from_fonts(fonts());

    // Shapes one block with no previous layout to take anything from, so each result is computed
    // anew. The width is that of the whole block, in points that are already scaled: a scale of 2
    // enlarges the paddings and the text but not the 600.
    CachedBlockLayout shape(const BlockKind& kind, float width = 600, float scale = 1, const ShapeContext& ctx = {}) {
        return layout.shape(kind, FontChoice::HelveticaNeue, nullptr, ctx, width, scale);
    }
};

std::string text_of(const Label& label) { return std::string(label.layout.text()); }

// One entry for each run, in order and with repeats, so callers can test every run or look for a
// single colour.
std::vector<ColorRole> run_colors(const text::Layout& layout) {
    std::vector<ColorRole> out;
    for (const text::GlyphRun& run : layout.runs())
        out.push_back(Ink::from_brush(run.brush).color);
    return out;
}

// Relies on the syntax colours being consecutive roles from SYNTAX to SYNTAX_FUNCTION, both
// included. A syntax colour added outside that range would go unnoticed here.
bool has_syntax_color(const text::Layout& layout) {
    for (ColorRole c : run_colors(layout))
        if (c >= color_role::SYNTAX && c <= color_role::SYNTAX_FUNCTION)
            return true;
    return false;
}

// ---- code and raw text ----------------------------------------------------------------------

TEST_F(SpecialBlocks, CodeWithoutLanguageStartsAtThePaddingAndHasOneUnreusedField) {
    // Running at two scales shows that the paddings grow with the scale: 12 and 14 points become
    // 24 and 28.
    for (float s : {1.f, 2.f}) {
        CachedBlockLayout out = shape(K::CodeBlock{"", "let x = 1;"}, 600, s);
        ASSERT_EQ(out.fields.size(), 1u);
        const Field& f = out.fields[0];
        EXPECT_TRUE(out.labels.empty());
        EXPECT_FLOAT_EQ(f.origin_y, 12 * s);
        EXPECT_FLOAT_EQ(f.origin_x, 14 * s);
        // Code fields carry neither a hash nor a reuse key, in contrast to table cells, whose
        // reuse keys are checked further down.
        EXPECT_FALSE(f.key_hash);
        EXPECT_FALSE(f.reuse_key);
        EXPECT_EQ(f.sub, SubTarget::body());
        // The field's box is the whole block, behind it one shaded background.
        EXPECT_FLOAT_EQ(f.box.x, 0);
        EXPECT_FLOAT_EQ(f.box.w, 600);
        ASSERT_EQ(out.decorations.size(), 1u);
        EXPECT_EQ(out.decorations[0].color, color_role::SHADE);
        EXPECT_FALSE(out.decorations[0].above_text);
        EXPECT_FLOAT_EQ(out.decorations[0].h, f.box.h);
        // The gap of 14 below the block counts towards its height but lies outside the field's
        // box, so the shaded background does not cover it.
        EXPECT_FLOAT_EQ(out.height, f.box.h + 14 * s);
    }
}

TEST_F(SpecialBlocks, EmptyCodeIsOneLineTallPlusPaddingAndGap) {
    for (float s : {1.f, 1.5f, 3.f}) {
        CachedBlockLayout out = shape(K::CodeBlock{"", ""}, 600, s);
        // The line height is rounded while paddings and gap are not. At scale 1.5 that is 30 + 36
        // + 21 = 87, where 24 is the top and bottom padding of 12 each.
        EXPECT_FLOAT_EQ(out.height, std::round(20 * s) + 24 * s + 14 * s) << s;
    }
}

// The badge is placed from the right edge inwards and the code starts below it, so a block with a
// language is taller than the same code without one.
TEST_F(SpecialBlocks, LanguageBadgeSitsTopRightAndPushesTheCodeDown) {
    CachedBlockLayout out = shape(K::CodeBlock{"rust", "fn main() {}"}, 600, 1);
    ASSERT_EQ(out.labels.size(), 1u);
    EXPECT_EQ(text_of(out.labels[0]), "rust");
    // The badge comes first among the decorations, ahead of the background. It is marked as above
    // the text, unlike the background of a code block.
    const Decoration& badge = out.decorations.at(0);
    EXPECT_EQ(badge.color, color_role::PAPER);
    EXPECT_TRUE(badge.above_text);
    EXPECT_FLOAT_EQ(badge.y, 12);
    EXPECT_FLOAT_EQ(badge.x + badge.w, 600 - 14);
    EXPECT_FLOAT_EQ(out.labels[0].x, badge.x + 7);
    // The label counts as at least 16 points tall, and 2 points above and below make a badge of at
    // least 20.
    EXPECT_FLOAT_EQ(badge.h, 4 + std::max(out.labels[0].height(), 16.f));
    // Top padding, badge, then 6 points of space: with the smallest badge of 20 the code starts at
    // 38.
    EXPECT_FLOAT_EQ(out.fields[0].origin_y, 12 + badge.h + 6);
    // Highlighted: a keyword and a function in their syntax colours.
    EXPECT_TRUE(has_syntax_color(out.fields[0].layout));
}

// Aligning the badge to the right would put its left edge at 16 minus its width, outside the block
// for a wide label. The left edge therefore stops at the padding and the badge runs over on the
// right.
TEST_F(SpecialBlocks, ABadgeWiderThanTheBlockKeepsItsLeftEdgeAtThePadding) {
    // The badge wraps at the inner width; in a very narrow block even one character is wider.
    CachedBlockLayout out = shape(K::CodeBlock{"rust", "x"}, 30, 1);
    const Decoration& badge = out.decorations.at(0);
    // Makes sure the narrow case really occurs. The inner width is just 2 points, and if the badge
    // fitted into that, the checks below would prove nothing.
    ASSERT_GT(badge.w, 30 - 2 * 14);
    EXPECT_FLOAT_EQ(badge.x, 14);
    EXPECT_FLOAT_EQ(out.labels.at(0).x, 21);
    EXPECT_TRUE(std::isfinite(out.height));
}

TEST_F(SpecialBlocks, CodePastTheHighlightLimitKeepsItsInk) {
    std::string code;
    // The loop ends once the code is longer than the limit, so it goes over by at most one
    // repeated line. Code of exactly the limit would not be enough for this test.
    while (code.size() <= MAX_HIGHLIGHTED_BYTES)
        code += "fn f() { let s = \"x\"; }\n";
    CachedBlockLayout out = shape(K::CodeBlock{"rust", code}, 600, 1);
    for (ColorRole c : run_colors(out.fields.at(0).layout))
        EXPECT_EQ(c, color_role::INK);
    // Passing the limit costs the colours only; the text itself must not be cut.
    EXPECT_EQ(out.fields[0].layout.text(), code);
}

TEST_F(SpecialBlocks, RawTextIsOneFramedLabelWithItsInfoAsBadge) {
    struct Case {
        BlockKind kind;
        std::string badge, text;
    };
    // Each kind here falls back to showing its source. For embeds the badge repeats the info
    // string, including options such as type=bar; the footnote container has no info string and is
    // labelled "markdown".
    const Case cases[] = {
        {K::FencedEmbed{"raw-markdown", "<div>\n  x\n</div>"}, "raw-markdown", "<div>\n  x\n</div>"},
        // A chart whose body holds no data point is shown as its source.
        {K::FencedEmbed{"chart type=bar", "title: Sales\ndata: [one, two]"}, "chart type=bar", "title: Sales\ndata: [one, two]"},
        {K::FencedEmbed{"chart", "{\"series\": [[1, 2], [3, 4]]}"}, "chart", "{\"series\": [[1, 2], [3, 4]]}"},
        {K::FootnoteContainer{"- x\n\n  [^1]: y", {FootnoteDef::make("1", {})}}, "markdown", "- x\n\n  [^1]: y"},
    };
    for (const Case& c : cases) {
        CachedBlockLayout out = shape(c.kind, 500, 1);
        // The source is held in labels, not in fields, and is_chart has to stay false even when
        // the info string names a chart.
        EXPECT_TRUE(out.fields.empty());
        EXPECT_FALSE(out.is_chart);
        // The badge is the first label and the source the second; the checks below index them in
        // that order.
        ASSERT_EQ(out.labels.size(), 2u);
        EXPECT_EQ(text_of(out.labels[0]), c.badge);
        EXPECT_EQ(text_of(out.labels[1]), c.text);
        EXPECT_FLOAT_EQ(out.labels[1].x, 14);
        ASSERT_EQ(out.decorations.size(), 3u);  // badge, frame, fill
        // The frame and the fill come as two nested rectangles. The fill is inset by one point on
        // each side, which leaves a one-point border: 498 wide in a frame of 500.
        const Decoration& frame = out.decorations[1];
        const Decoration& fill = out.decorations[2];
        EXPECT_EQ(frame.color, color_role::BORDER);
        EXPECT_EQ(fill.color, color_role::SHADE);
        EXPECT_FLOAT_EQ(fill.x, 1);
        EXPECT_FLOAT_EQ(fill.w, 498);
        EXPECT_FLOAT_EQ(fill.h, frame.h - 2);
        EXPECT_FLOAT_EQ(out.height, frame.h + 14);
        // Counted from the top of the block: the offset of the source label, its height but at
        // least one line of 20, and a bottom padding of 12. Empty or very short source therefore
        // keeps the frame open.
        EXPECT_FLOAT_EQ(frame.h, 12 + out.labels[1].y + std::max(out.labels[1].height(), 20.f));
    }
}

TEST_F(SpecialBlocks, AChartWithDataIsLaidOutAsAChart) {
    for (float s : {1.f, 2.f}) {
        const CachedBlockLayout out = shape(K::FencedEmbed{"chart type=line", "title: Sales\ndata: [1, 2, 3]"}, 600, s);
        EXPECT_TRUE(out.is_chart);
        EXPECT_TRUE(out.fields.empty());
        // The chart height is rounded after scaling, then the gap is added: 262 at scale 1 and 524
        // at scale 2.
        EXPECT_FLOAT_EQ(out.height, std::round(248 * s) + 14 * s);
        // The flags are gathered over all labels because the test does not fix their order. The
        // title and the badge must turn up, the chart's source text must not.
        bool title = false, line_badge = false, source = false;
        for (const Label& l : out.labels) {
            title |= text_of(l) == "Sales";
            line_badge |= text_of(l) == "LINE";
            source |= text_of(l).find("data:") != std::string::npos;
        }
        EXPECT_TRUE(title);
        EXPECT_TRUE(line_badge);
        EXPECT_FALSE(source);
    }
    // An info string that only starts like "chart" is no chart, whatever its body.
    EXPECT_FALSE(shape(K::FencedEmbed{"charts", "data: [1, 2, 3]"}).is_chart);
}

// ---- tables ---------------------------------------------------------------------------------

TableData grid(std::vector<ColumnAlign> aligns, std::vector<std::string> header,
               std::vector<std::vector<std::string>> rows) {
    // Copies the strings as they come and does not pad or cut rows, so tests can build tables
    // whose rows, header and alignments differ in length.
    TableData t;
    t.alignments = std::move(aligns);
    for (auto& h : header)
        t.header.push_back(RichText::plain(h));
    for (auto& r : rows) {
        t.rows.emplace_back();
        for (auto& c : r)
            t.rows.back().push_back(RichText::plain(c));
    }
    return t;
}

TEST_F(SpecialBlocks, TableGridCellsRulesAndRecord) {
    const TableData t = grid({ColumnAlign::None, ColumnAlign::Center, ColumnAlign::Right}, {"Name", "Qty", "Price"},
                             {{"apple", "3", "1.20"}, {"pear, a longer name that wraps in its column", "12", "0.5"}});
    // One point of the width is kept for the rule at the right edge, so 401 leaves an even 400 for
    // the columns.
    CachedBlockLayout out = shape(K::Table{t}, 401, 1);
    ASSERT_TRUE(out.table);
    const TableGrid& g = *out.table;
    // Edges include both ends, so three columns have four. Column k reaches from edges[k] to
    // edges[k + 1].
    ASSERT_EQ(g.edges.size(), 4u);
    EXPECT_FLOAT_EQ(g.edges.front(), 0);
    EXPECT_FLOAT_EQ(g.edges.back(), 400);  // the widths add up to W - 1
    EXPECT_FLOAT_EQ(g.min_column_width, 56);
    EXPECT_FLOAT_EQ(g.width, 401);
    EXPECT_FLOAT_EQ(g.scale, 1);
    // Header and body cells are stored row by row in one list. With three columns, the cell at row
    // r and column k is field 3r + k, and row 0 is the header.
    ASSERT_EQ(out.fields.size(), 9u);

    // A column without an alignment is set to the left, so None and Left look the same once
    // shaped.
    const text::Alignment aligns[] = {text::Alignment::Left, text::Alignment::Centre, text::Alignment::Right};
    // Adds up the row heights to predict where the next row starts; a gap or an overlap between
    // rows would show in the check of box.y.
    float row_top = 0;
    for (std::size_t row = 0; row < 3; ++row) {
        float row_h = out.fields[row * 3].box.h;
        EXPECT_FLOAT_EQ(out.fields[row * 3].box.y, row_top);
        for (std::size_t k = 0; k < 3; ++k) {
            const Field& f = out.fields[row * 3 + k];
            EXPECT_EQ(f.sub, SubTarget::table_cell(row, k));
            ASSERT_TRUE(f.reuse_key);
            EXPECT_EQ(f.reuse_key->alignment, aligns[k]);
            EXPECT_FLOAT_EQ(f.reuse_key->weight, row == 0 ? 590 : 400);
            const float width = g.edges[k + 1] - g.edges[k];
            // The text width is the column less one point for its left rule and 10 points of
            // padding on each side. A column of 100 leaves 79 for the text.
            EXPECT_FLOAT_EQ(f.reuse_key->width, width - 1 - 20);
            EXPECT_FLOAT_EQ(f.origin_x, g.edges[k] + 1 + 10);
            EXPECT_FLOAT_EQ(f.origin_y, row_top + 1 + 6);
            // The whole grid cell is the field's box.
            EXPECT_FLOAT_EQ(f.box.x, g.edges[k]);
            EXPECT_FLOAT_EQ(f.box.w, width);
            // Cells in a row share one height, that of the tallest, so short cells beside the
            // wrapping one still have boxes that fill the grid.
            EXPECT_FLOAT_EQ(f.box.h, row_h);
        }
        row_top += row_h;
    }
    // The wrapping cell makes its row taller than one line.
    EXPECT_GT(out.fields[6].box.h, 1 + 20 + 12);
    // One point of rule, a line of 20 and vertical padding of 6 twice make 33, the least height of
    // a row at scale 1.
    EXPECT_FLOAT_EQ(out.fields[0].box.h, 1 + 20 + 12);
    // Each row brings its own top rule, so one more point closes the grid at the bottom. The 14
    // added to the block height is the gap below the table.
    EXPECT_FLOAT_EQ(g.grid_height, row_top + 1);
    EXPECT_FLOAT_EQ(out.height, row_top + 1 + 14);
    // Header fill, three row rules, the bottom rule and four column rules.
    ASSERT_EQ(out.decorations.size(), 1u + 3 + 1 + 4);
    EXPECT_EQ(out.decorations[0].color, color_role::SHADE);
    EXPECT_FALSE(out.decorations[0].above_text);
    EXPECT_FLOAT_EQ(out.decorations[0].w, 401);
    // Everything after the header fill is a rule. Rules are drawn above the text while the fill
    // lies beneath it, so neither can hide the other's part.
    for (std::size_t i = 1; i < out.decorations.size(); ++i) {
        EXPECT_EQ(out.decorations[i].color, color_role::BORDER);
        EXPECT_TRUE(out.decorations[i].above_text);
    }
    // The last column rule fills the point that was kept free at the right: it starts at 400 in a
    // block 401 wide and runs the full height of the grid.
    EXPECT_FLOAT_EQ(out.decorations.back().x, 400);
    EXPECT_FLOAT_EQ(out.decorations.back().h, row_top + 1);
}

TEST_F(SpecialBlocks, OneColumnOfWidthOneHasNoPaddingAndAOnePointCell) {
    // A block 2 points wide leaves 1 point for its single column. The minimum column width gives
    // way here, and so does the padding, which could not fit.
    CachedBlockLayout out = shape(K::Table{grid({ColumnAlign::None}, {"h"}, {{"b"}})}, 2, 1);
    ASSERT_TRUE(out.table);
    EXPECT_EQ(out.table->edges, (std::vector<float>{0, 1}));
    ASSERT_EQ(out.fields.size(), 2u);
    for (const Field& f : out.fields) {
        EXPECT_FLOAT_EQ(f.origin_x, 1);  // e0 + 1 + pad 0
        ASSERT_TRUE(f.reuse_key);
        EXPECT_FLOAT_EQ(f.reuse_key->width, 1);  // 1 - 1 - 0, raised to 1
    }
}

TEST_F(SpecialBlocks, TheColumnWidthOverrideIsUsedOnceAndCleared) {
    const TableData t = grid({ColumnAlign::None, ColumnAlign::None}, {"a", "b"}, {{"c", "d"}});
    // The numbers are proportions, not points: 1 and 3 share the 400 points as 100 and 300.
    layout.column_widths = std::vector<float>{1, 3};
    CachedBlockLayout pinned = shape(K::Table{t}, 401, 1);
    EXPECT_EQ(pinned.table->edges, (std::vector<float>{0, 100, 400}));
    // Shaping a table uses up the override, so it has to be set again before each call that should
    // follow it. Otherwise a width meant for one table would reach the next.
    EXPECT_FALSE(layout.column_widths);
    CachedBlockLayout natural = shape(K::Table{t}, 401, 1);
    EXPECT_NE(natural.table->edges, pinned.table->edges);
}

TEST_F(SpecialBlocks, RaggedRowsShapeTheCellsTheyHave) {
    // There are three alignments but a header of two cells. The alignments set the number of
    // columns, so the missing header cell is left out and the long row is cut to three.
    TableData t = grid({ColumnAlign::None, ColumnAlign::None, ColumnAlign::None}, {"a", "b"},
                       {{}, {"1", "2", "3", "4", "5"}, {"x"}});
    CachedBlockLayout out = shape(K::Table{t}, 300, 1);
    // 2 + 0 + 3 + 1 cells; the cells past the third column are left out.
    ASSERT_EQ(out.fields.size(), 6u);
    // Row numbers count the header and also the empty row. The header is row 0, the empty row is 1
    // without any field, so the third field belongs to row 2.
    EXPECT_EQ(out.fields[2].sub, SubTarget::table_cell(2, 0));
    EXPECT_EQ(out.fields[4].sub, SubTarget::table_cell(2, 2));
    EXPECT_EQ(out.fields[5].sub, SubTarget::table_cell(3, 0));
    // The row without cells is one line tall.
    EXPECT_FLOAT_EQ(out.fields[2].box.y - (out.fields[0].box.y + out.fields[0].box.h), 1 + 20 + 12);
    EXPECT_TRUE(std::isfinite(out.height));

    // No alignments at all: one column.
    TableData none;
    none.header.push_back(RichText::plain("only"));
    CachedBlockLayout one = shape(K::Table{none}, 300, 1);
    ASSERT_TRUE(one.table);
    EXPECT_EQ(one.table->edges.size(), 2u);
    EXPECT_EQ(one.fields.size(), 1u);
}

// ---- images ---------------------------------------------------------------------------------

ShapeContext with_image(ImageStatus::Kind kind, std::uint32_t w = 0, std::uint32_t h = 0) {
    // A size of 0 by 0 is the default and stands for a size that is not known, which is what
    // states such as Missing and Remote use.
    ShapeContext ctx;
    ctx.image = ImageStatus{kind, w, h};
    return ctx;
}

TEST_F(SpecialBlocks, ImagesShrinkToTheColumnAndToThreeQuartersOfItNeverGrow) {
    struct Case {
        float W;
        std::uint32_t w, h;
        float box_w, box_h;
    };
    // The box is at most W wide and min(520, 0.75 W) tall, and one factor of at most 1 applies to
    // both sides. For 1000 × 2000 in 800 the height limit is 520, so the factor is 0.26 and the
    // width 260. In 400 the limit is 300, which halves 300 × 600.
    const Case cases[] = {
        {800, 2000, 1000, 800, 400},  // width-limited
        {800, 1000, 2000, 260, 520},  // height-limited at 520
        {800, 400, 200, 400, 200},    // never enlarged
        {400, 300, 600, 150, 300},    // height-limited at three quarters of the column
    };
    for (const Case& c : cases) {
        CachedBlockLayout out =
            shape(K::Image{"a.png", "", ""}, c.W, 1, with_image(ImageStatus::Kind::Ready, c.w, c.h));
        ASSERT_TRUE(out.image_rect);
        const Rect& r = *out.image_rect;
        EXPECT_FLOAT_EQ(r.width, c.box_w) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.height, c.box_h) << c.w << "x" << c.h;
        // An image narrower than the column is centred; one that fills the column starts at 0.
        EXPECT_FLOAT_EQ(r.x, (c.W - r.width) / 2);
        EXPECT_FLOAT_EQ(out.height, r.height + 14);
        ASSERT_EQ(out.decorations.size(), 2u);
        EXPECT_EQ(out.decorations[0].color, color_role::BORDER);
        EXPECT_EQ(out.decorations[1].color, color_role::SHADE);
        // The fill lies one point inside the border on each side, hence the offset here.
        EXPECT_FLOAT_EQ(out.decorations[1].x, r.x + 1);
        EXPECT_FLOAT_EQ(out.decorations[1].radius, 5);
    }
    // Unknown size: the column by min(0.75 W, 112).
    CachedBlockLayout unknown = shape(K::Image{"a.png", "", ""}, 100, 1);
    // At a width of 100 the smaller bound is 75, so this checks the 0.75 W side of the minimum.
    // The box also starts at the left edge and fills the column.
    EXPECT_EQ(*unknown.image_rect, (Rect{0, 0, 100, 75}));
    EXPECT_TRUE(unknown.fields.empty());
}

TEST_F(SpecialBlocks, ReportedSizesOfZeroAndOfTheLargestValueStayFinite) {
    const std::uint32_t big = std::numeric_limits<std::uint32_t>::max();
    // A zero on either side would divide by zero when the factor is computed, and the largest
    // values would overflow in 32-bit arithmetic. The lopsided pairs give extreme ratios, where
    // one side of the box shrinks to almost nothing.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 0}, {0, 100}, {100, 0}, {big, big}, {big, 1}, {1, big}};
    for (auto [w, h] : sizes) {
        CachedBlockLayout out = shape(K::Image{"a.png", "alt", ""}, 700, 1, with_image(ImageStatus::Kind::Ready, w, h));
        const Rect& r = *out.image_rect;
        EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(out.height)) << w << "x" << h;
        EXPECT_GE(r.width, 0);
        EXPECT_GE(r.height, 0);
        EXPECT_LE(r.width, 700);
        EXPECT_LE(r.height, 520);
        // NaN or infinity in any member makes the sum non-finite, so one check covers all five.
        for (const Decoration& d : out.decorations)
            EXPECT_TRUE(std::isfinite(d.x + d.y + d.w + d.h + d.radius));
    }
}

TEST_F(SpecialBlocks, CaptionsFollowTheTrimmedAltText) {
    // A 300 × 100 image keeps that size at scale 2: reported pixels are not multiplied by the
    // scale, while the gap, the caption's line and the space above it are.
    CachedBlockLayout captioned = shape(K::Image{"a.png", " A cat ", ""}, 600, 2, with_image(ImageStatus::Kind::Ready, 300, 100));
    ASSERT_EQ(captioned.labels.size(), 1u);
    // Trimming decides whether there is a caption at all; the label then shows the alt text with
    // its spaces intact.
    EXPECT_EQ(text_of(captioned.labels[0]), " A cat ");
    EXPECT_FLOAT_EQ(captioned.labels[0].y, 100 + 12);
    EXPECT_FLOAT_EQ(captioned.labels[0].x, (600 - captioned.labels[0].width()) / 2);
    // Image 100, gap 14 × 2, space above the caption 6 × 2 and a caption line of 18 × 2 add up to
    // 176.
    EXPECT_FLOAT_EQ(captioned.height, 100 + 28 + 12 + 36);
    // A no-break space counts as blank as well, so this alt text gives no caption and adds no
    // height.
    CachedBlockLayout blank = shape(K::Image{"a.png", " \u00a0\t", ""}, 600, 2, with_image(ImageStatus::Kind::Ready, 300, 100));
    EXPECT_TRUE(blank.labels.empty());
    EXPECT_FLOAT_EQ(blank.height, 100 + 28);
}

std::vector<std::string> label_texts(const CachedBlockLayout& out) {
    std::vector<std::string> texts;
    for (const Label& l : out.labels)
        texts.push_back(text_of(l));
    return texts;
}

TEST_F(SpecialBlocks, MissingImagesAreTitledByAltOrTheLastPathSegment) {
    struct Case {
        std::string src, alt, title;
    };
    // Both kinds of slash separate segments and trailing ones are skipped, so "a/b\\c//" gives
    // "c". A path with nothing but slashes, or no path, falls back to "Image", and an alt text
    // goes before any of it.
    const Case cases[] = {
        {"pics/folder/", "", "folder"},
        {"///", "", "Image"},
        {"", "", "Image"},
        {"C:\\shots\\one.png", "", "one.png"},
        {"a/b\\c//", "", "c"},
        {"pics/x.png", "The view", "The view"},
    };
    for (const Case& c : cases) {
        CachedBlockLayout out = shape(K::Image{c.src, c.alt, ""}, 500, 1, with_image(ImageStatus::Kind::Missing));
        // The second line repeats the source as it was written, even when it is empty, whatever
        // title was found.
        EXPECT_EQ(label_texts(out), (std::vector<std::string>{c.title, "Image not found: " + c.src})) << c.src;
        EXPECT_FLOAT_EQ(out.height, 90 + 14);
        EXPECT_EQ(*out.image_rect, (Rect{0, 0, 500, 90}));
        EXPECT_FALSE(out.image_action);
        // Two lines centred in the box, starting at x 50.
        EXPECT_FLOAT_EQ(out.labels[0].x, 50);
        // Two lines of 18 in a box of 90 leave 54, so the text starts at 27.
        EXPECT_FLOAT_EQ(out.labels[0].y, (90 - 2 * 18) / 2.f);
        EXPECT_FLOAT_EQ(out.labels[1].y, out.labels[0].y + out.labels[0].height());
        // Frame, fill and the broken-picture icon: two squares and three strokes.
        ASSERT_EQ(out.decorations.size(), 2u + 5);
        EXPECT_FLOAT_EQ(out.decorations[2].radius, 4);
        // Counting by shape tells the broken-picture icon from the remote one, which has as many
        // decorations but no strokes.
        std::size_t segments = 0;
        for (const Decoration& d : out.decorations)
            segments += d.shape == DecorationShape::Segment;
        EXPECT_EQ(segments, 3u);
    }
}

TEST_F(SpecialBlocks, RemotePlaceholdersOfferLoadingByState) {
    const std::string src = "https://example.org/p.png";
    ImageState images;
    const BlockKind kind = K::Image{src, "", ""};
    // The block is registered under its id before any state is set, so the image state knows the
    // source that set_state refers to.
    images.register_block(BlockId{3}, &kind);
    ShapeContext ctx = with_image(ImageStatus::Kind::Remote);
    // The context holds a plain pointer, so the image state has to live as long as the context is
    // used for shaping.
    ctx.images = &images;
    struct Case {
        std::optional<LoadState> state;
        std::string second, third;
        bool action;
    };
    // The second line is the address unless a load failed with a reason, which then takes its
    // place. Offered and failed remote loads can be acted on; a load under way cannot. The general
    // Failed state shows neither its reason nor an action.
    const Case cases[] = {
        {LoadState{LoadState::RemoteOffered{src}}, src, "Load image", true},
        {LoadState{LoadState::RemoteFailed{"host not found"}}, "host not found", "Retry", true},
        {LoadState{LoadState::RemoteLoading{}}, src, "Loading image…", false},
        {LoadState{LoadState::Failed{"x"}}, src, "Remote image not embedded", false},
    };
    for (const Case& c : cases) {
        // The state is replaced for the same address each time round, and shaping reads it afresh,
        // so one block passes through all four cases.
        images.set_state(src, *c.state);
        CachedBlockLayout out = shape(kind, 500, 1, ctx);
        EXPECT_EQ(label_texts(out), (std::vector<std::string>{"Remote image", c.second, c.third}));
        // Three lines of 18 in a box of 90 start at 18, which puts the third line at 54.
        EXPECT_FLOAT_EQ(out.labels[0].y, (90 - 3 * 18) / 2.f);
        EXPECT_FLOAT_EQ(out.labels[2].y, (90 - 3 * 18) / 2.f + 36);
        EXPECT_EQ(out.image_action.has_value(), c.action);
        if (c.action) {
            // The clickable area is larger than its label: 6 points on the left and right, which
            // moves the label from 50 to 56, and one point above.
            const Rect& a = *out.image_action;
            EXPECT_FLOAT_EQ(a.x, 50);
            EXPECT_FLOAT_EQ(a.y, out.labels[2].y - 1);
            EXPECT_FLOAT_EQ(a.width, out.labels[2].width() + 12);
            EXPECT_FLOAT_EQ(out.labels[2].x, 56);
            EXPECT_EQ(Ink::from_brush(out.labels[2].layout.runs()[0].brush).color, color_role::ACCENT);
        }
        EXPECT_FLOAT_EQ(out.height, 104);
    }
    // No image state at all.
    CachedBlockLayout bare = shape(kind, 500, 1, with_image(ImageStatus::Kind::Remote));
    // Without an image state there is nothing that could start a load, so the result equals that
    // of the Failed case: the address, the fixed message and no action.
    EXPECT_EQ(label_texts(bare), (std::vector<std::string>{"Remote image", src, "Remote image not embedded"}));
    // The icon of a remote image is a disc with an inner ring and a line: five shapes, no strokes.
    ASSERT_EQ(bare.decorations.size(), 2u + 5);
    EXPECT_FLOAT_EQ(bare.decorations[2].radius, 10);
    for (const Decoration& d : bare.decorations)
        EXPECT_EQ(d.shape, DecorationShape::RoundedRect);
}

// ---- display math ---------------------------------------------------------------------------

std::shared_ptr<const MathLayout> formula(float width, float ascent, float descent) {
    // Carries sizes alone and nothing to draw, which is enough for placement and keeps these tests
    // independent of the TeX parser.
    auto m = std::make_shared<MathLayout>();
    m->width = width;
    m->ascent = ascent;
    m->descent = descent;
    return m;
}

TEST_F(SpecialBlocks, FormulasFitTheColumnAndStayOffTheLeftEdge) {
    struct Case {
        float W, fw, s, k, x;
    };
    // The room for a formula is W less 16 s on each side, and fit shrinks a wider one to it: 568 /
    // 1136 = 0.5. The factor stops at 0.35, so the widest formula runs over on the right from x =
    // 8. At W = 12 the room would be negative, and the fit stays 1.
    const Case cases[] = {
        {12, 10, 1, 1, 8},              // narrow: k = 1, at least 8 s from the left
        {600, 100, 1, 1, 250},          // centred
        {600, 1136, 1, 0.5f, 16},       // a = 568: half size, centred in the column
        {600, 100000, 1, 0.35f, 8},     // never below 35 %
        {600, 0, 1, 1, 300},            // an empty formula
        {1200, 100, 2, 1, 550},
    };
    for (const Case& c : cases) {
        block_layout::FormulaPlacement p = block_layout::place_formula(formula(c.fw, 20, 10), c.W, c.s);
        EXPECT_FLOAT_EQ(p.placement.fit, c.k) << c.fw;
        EXPECT_FLOAT_EQ(p.placement.origin_x, std::max((c.W - c.fw * c.k) / 2, 8 * c.s)) << c.fw;
        // The line above derives x from the same formula as the rule; the number written out in
        // the table guards against an error made in both.
        EXPECT_NEAR(p.placement.origin_x, c.x, 1e-3) << c.fw;
        // The formula is 30 points tall before fitting. At fit 1 and scale 1 the box is 30 + 32 =
        // 62; at half size 47 is raised to the minimum of 52; at scale 2 the minimum of 104 beats
        // 94.
        EXPECT_FLOAT_EQ(p.box_height, std::max(30 * c.k + 32 * c.s, 52 * c.s));
        // Centred vertically by the fitted height, so in a box of 62 the formula starts at 16.
        EXPECT_FLOAT_EQ(p.placement.origin_y, (p.box_height - 30 * c.k) / 2);
        EXPECT_EQ(p.placement.box, (Rect{0, 0, c.W, p.box_height}));
    }
    // A formula with no height counts one point.
    EXPECT_FLOAT_EQ(block_layout::place_formula(formula(10, 0, 0), 600, 1).placement.origin_y, (52 - 1) / 2.f);
}

TEST_F(SpecialBlocks, MathBlocksPlaceWhateverTheFormulaLayoutGives) {
    // Valid, cut off, empty and unknown input all have to give a layout that can be placed, so a
    // formula half typed still takes up a proper block.
    for (std::string tex : {"x^2 + y^2 = z^2", "\\frac{", "", "\\unknowncommand{x}"}) {
        CachedBlockLayout out = shape(K::MathBlock{tex}, 600, 1);
        ASSERT_TRUE(out.math) << tex;
        // The checks below and any drawing code read through this pointer, so it may not be null
        // even for TeX that fails to parse.
        ASSERT_TRUE(out.math->layout);
        EXPECT_TRUE(out.fields.empty());
        EXPECT_TRUE(out.decorations.empty());
        EXPECT_GE(out.math->box.height, 52);
        EXPECT_FLOAT_EQ(out.height, out.math->box.height + 14);
        EXPECT_FLOAT_EQ(out.math->box.width, 600);
        EXPECT_GE(out.math->origin_x, 8);
    }
    // The failure layout of TeX that does not parse carries its message.
    CachedBlockLayout bad = shape(K::MathBlock{"\\frac{"}, 600, 1);
    // Either member counts as the message, so the test does not fix which of the two a parse
    // failure fills in.
    EXPECT_TRUE(bad.math->layout->error || bad.math->layout->fallback_text);
}

}  // namespace
}  // namespace morv
