// Height estimates: the edge cases of each kind, bad widths, scales and image sizes, and the
// agreement of estimates with the layout where both are exact (images, breaks, empty blocks).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "view/layout/height_estimate.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

float estimate(const BlockKind& kind, float width = 600, float scale = 1, ImageStatus status = {}) {
    return estimate_block_height(kind, status, width, scale);
}

RichText bytes(std::size_t n) { return RichText::plain(std::string(n, 'a')); }

K::OrderedList ordered(std::uint32_t start, std::size_t items) {
    K::OrderedList list{start, {}};
    for (std::size_t i = 0; i < items; ++i)
        list.items.push_back(ListItem{0, RichText::plain("")});
    return list;
}

TEST(HeightEstimate, EdgeCasesOfTheTextKinds) {
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{}), 40);
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{bytes(200)}, 416), 118);
    // Narrower than a character: one a line; width 0 the same.
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{bytes(5)}, 3), 14 + 26 * 5);
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{bytes(5)}, 0), 14 + 26 * 5);
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{bytes(5)}, -50), 14 + 26 * 5);
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{bytes(5)}, NAN), 14 + 26 * 5);
    for (float bad : {0.f, -1.f, NAN, INFINITY})
        EXPECT_FLOAT_EQ(estimate(K::Paragraph{bytes(200)}, 416, bad), 118) << bad;
    EXPECT_FLOAT_EQ(estimate(K::Paragraph{}, 600, 2), 28 + 52);
    EXPECT_FLOAT_EQ(estimate(K::ThematicBreak{}, 600, 1.5f), std::round(41 * 1.5f));
    EXPECT_FLOAT_EQ(estimate(K::MathBlock{"x"}), 86);

    // Headings carry their own gap and no block gap: 30 / 38 / 40 for level 1.
    EXPECT_FLOAT_EQ(estimate(K::Heading{1, RichText::plain("Title")}), 40 + 38);
    EXPECT_FLOAT_EQ(estimate(K::Heading{6, {}}), 20 + 20);
    EXPECT_FLOAT_EQ(estimate(K::Heading{9, {}}), 20 + 20);
    // 100 bytes of level 2 at 300: floor(300 / 11.96) = 25 a line, 4 lines.
    EXPECT_FLOAT_EQ(estimate(K::Heading{2, bytes(100)}, 300), 32 + 31 * 4);
}

TEST(HeightEstimate, ListsQuotesAndCallouts) {
    EXPECT_FLOAT_EQ(estimate(K::BulletList{}), 14);
    EXPECT_FLOAT_EQ(estimate(K::TaskList{}), 14);
    EXPECT_FLOAT_EQ(estimate(ordered(1, 0)), 14);
    // 98..100 indents 42: at 42 + 8.32 * 10 = 125.2 points ten bytes fit a line, eleven do not.
    K::OrderedList wide = ordered(98, 3);
    wide.items[0].text = bytes(11);
    EXPECT_FLOAT_EQ(estimate(wide, 125.2f + 0.01f), 14 + 3 * (4 + 26) + 26);
    K::OrderedList narrow = ordered(1, 9);
    narrow.items[0].text = bytes(11);
    // 1..9 indents 26: at 26 + 83.2 + 0.01 ten bytes a line.
    EXPECT_FLOAT_EQ(estimate(narrow, 109.21f), 14 + 9 * 30 + 26);
    // A deeper item loses 22 a depth.
    K::BulletList deep{{ListItem{0, bytes(10)}, ListItem{1, bytes(10)}}};
    EXPECT_FLOAT_EQ(estimate(deep, 26 + 83.2f + 0.01f), 14 + 30 + 4 + 26 * 2);
    // A list that would number past the limit still counts nine digits.
    EXPECT_FLOAT_EQ(estimate(ordered(MAX_LIST_START, 2), 1000), 14 + 2 * 30);

    EXPECT_FLOAT_EQ(estimate(K::BlockQuote{}), 18);
    EXPECT_FLOAT_EQ(estimate(K::BlockQuote{{RichText{}, RichText{}}}), 14 + 4 + 26 * 2 + 4);
    EXPECT_FLOAT_EQ(estimate(K::Callout{CalloutKind::Tip, {}}), 14 + 24 + 6 + 16);
    EXPECT_FLOAT_EQ(estimate(K::Callout{CalloutKind::Tip, {RichText{}, RichText{}}}), 14 + 24 + 6 + 16 + 52 + 4);
}

TEST(HeightEstimate, CodeLikeBlocks) {
    EXPECT_FLOAT_EQ(estimate(K::CodeBlock{"", "a\n"}), 78);
    EXPECT_FLOAT_EQ(estimate(K::CodeBlock{"", ""}), 14 + 20 + 24);
    // A label adds 6 + 4 + 16 a line.
    EXPECT_FLOAT_EQ(estimate(K::CodeBlock{"rust", "x"}), 14 + 20 + 24 + 26);
    EXPECT_FLOAT_EQ(estimate(K::CodeBlock{"rust", "x"}), estimate_code_height("x", 4, LayoutMetrics::for_scale(1), 600));
    // 600 - 28 = 572 inner: 122 code bytes a line.
    EXPECT_FLOAT_EQ(estimate(K::CodeBlock{"", std::string(123, 'x')}), 14 + 40 + 24);
    // A chart whose body holds no point counts as code labelled with its info text; one with
    // points as the chart's frame, whatever the width.
    const K::FencedEmbed source{"chart type=line", "title: x\ndata: [one, two]"};
    EXPECT_FLOAT_EQ(estimate(source), estimate_code_height(source.source, source.kind.size(), LayoutMetrics::for_scale(1), 600));
    const K::FencedEmbed chart{"chart type=line", "title: x\ndata: [1, 2]"};
    for (float s : {1.f, 2.f})
        for (float w : {600.f, 200.f})
            EXPECT_FLOAT_EQ(estimate(chart, w, s), std::round(248 * s) + 14 * s) << w << " " << s;
    EXPECT_FLOAT_EQ(estimate(K::FootnoteContainer{"[^a]: x", {}}),
                    estimate_code_height("[^a]: x", 8, LayoutMetrics::for_scale(1), 600));
    // Code over the highlighting limit is counted like any other.
    EXPECT_TRUE(std::isfinite(estimate(K::CodeBlock{"c", std::string(200000, '\n')})));
}

TEST(HeightEstimate, ImagesScaleDownNeverUp) {
    auto ready = [](std::uint32_t w, std::uint32_t h) { return ImageStatus{ImageStatus::Kind::Ready, w, h}; };
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 800, 1, ready(2000, 1000)), 414);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 800, 1, ready(1000, 2000)), 534);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 800, 1, ready(400, 200)), 214);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 800, 1), 112 + 14);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 100, 1), 75 + 14);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 800, 1, ImageStatus{ImageStatus::Kind::Remote}), 104);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "", ""}, 800, 2, ImageStatus{ImageStatus::Kind::Missing}), 90 + 28);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", "alt", ""}, 800, 1, ready(400, 200)), 214 + 6 + 18);
    EXPECT_FLOAT_EQ(estimate(K::Image{"a", " \t", ""}, 800, 1, ready(400, 200)), 214);
    const std::uint32_t big = std::numeric_limits<std::uint32_t>::max();
    for (auto [w, h] : {std::pair{0u, 0u}, {0u, 10u}, {10u, 0u}, {big, big}, {big, 1u}, {1u, big}})
        for (float W : {0.f, 800.f, -5.f, NAN, INFINITY}) {
            const float e = estimate(K::Image{"a", "x", ""}, W, 1, ready(w, h));
            EXPECT_TRUE(std::isfinite(e) && e >= 14) << w << "x" << h << " at " << W;
            EXPECT_LE(e, 520 + 14 + 24);
        }
}

TEST(HeightEstimate, ImagesBreaksAndChartsMatchTheirLayout) {
    static text::FontCollection fonts = builtin_font_context();
    TextLayout layout = TextLayout::from_fonts(fonts);
    const std::pair<ImageStatus, std::string> cases[] = {
        {ImageStatus{ImageStatus::Kind::Ready, 2000, 1000}, ""}, {ImageStatus{ImageStatus::Kind::Ready, 30, 20}, "alt"},
        {ImageStatus{}, "caption"},                              {ImageStatus{ImageStatus::Kind::Remote}, ""},
        {ImageStatus{ImageStatus::Kind::Missing}, "a"},
    };
    for (float s : {1.f, 2.f})
        for (const auto& [status, alt] : cases) {
            const K::Image image{"pic.png", alt, ""};
            ShapeContext ctx;
            ctx.image = status;
            const float shaped = layout.shape(image, FontChoice::HelveticaNeue, nullptr, ctx, 700, s).height;
            EXPECT_FLOAT_EQ(estimate_block_height(image, status, 700, s), shaped) << alt;
        }
    EXPECT_FLOAT_EQ(estimate(K::ThematicBreak{}, 700, 1.25f),
                    layout.shape(K::ThematicBreak{}, FontChoice::HelveticaNeue, nullptr, {}, 700, 1.25f).height);
    const K::FencedEmbed chart{"chart", "type: line\nApples: 12\nPears: 3"};
    for (float s : {1.f, 1.25f, 2.f})
        EXPECT_FLOAT_EQ(estimate(chart, 700, s), layout.shape(chart, FontChoice::HelveticaNeue, nullptr, {}, 700, s).height);
}

TEST(HeightEstimate, TablesAndFootnotes) {
    TableData t;
    t.alignments = {ColumnAlign::None, ColumnAlign::None};
    t.header = {RichText::plain("a"), RichText::plain("b")};
    t.rows = {{RichText::plain("c"), RichText::plain("d")}, {}};
    // Three one-line rows of 20 + 12 + 1.
    EXPECT_FLOAT_EQ(estimate(K::Table{t}), 14 + 1 + 3 * 33);
    // A long cell wraps in its column's content width.
    t.rows[1] = {RichText::plain(std::string(400, 'x')), RichText::plain("")};
    EXPECT_GT(estimate(K::Table{t}), 14 + 1 + 3 * 33 + 20);
    // Content widths given directly: 100 points hold floor(100 / 7.28) = 13 bytes a line.
    EXPECT_FLOAT_EQ(estimate_table_rows(t, std::vector<float>{100, 100}, LayoutMetrics::for_scale(1)),
                    33 + 33 + (20 * 31 + 13));

    EXPECT_FLOAT_EQ(estimate(K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{}, K::Paragraph{}})}), 80);
    K::FootnoteDefinition none{FootnoteDef::make("n", {})};
    none.def.children.clear();
    EXPECT_FLOAT_EQ(estimate(none), 0);
    // Children count at W - 64: 200 bytes at 480 is 416 wide, four lines.
    EXPECT_FLOAT_EQ(estimate(K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{bytes(200)}})}, 480), 118);
}

}  // namespace
}  // namespace morv
