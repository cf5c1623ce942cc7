// Pathological clipboard HTML: each input is large, the reader gets through it in one pass, and
// what comes out keeps the text and stays within the caps.
#include "core/clipboard/html/html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/clipboard/html/testing/describe.hpp"

namespace morv::clipboard {
namespace {

using testing::describe;

// The one reserve keeps building inputs of several hundred thousand bytes free of repeated
// regrowth.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string all_text(const std::vector<BlockKind>& blocks) {
    std::string out;
    // Each block is copied because the callback takes a RichText&, while blocks is const.
    for (BlockKind block : blocks)
        for_each_rich_field(block, [&](RichText& text) { out += text.text(); });
    return out;
}

TEST(Hostile, LongRunOfLessThan) {
    std::vector<BlockKind> blocks = parse_html(repeat("<", 200'000));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(all_text(blocks), repeat("<", 200'000));
}

// A "&#" without digits stays as text. Only the last one is followed by digits and a semicolon,
// and 65 is the code of "A".
TEST(Hostile, RepeatedNumericReferenceStarts) {
    std::vector<BlockKind> blocks = parse_html(repeat("&#", 200'000) + "&#65;");
    EXPECT_EQ(all_text(blocks), repeat("&#", 200'000) + "A");
}

// The word "after" stands outside the braces in the expected text, so the 100,000 end tags must
// really end the bold and not just be skipped.
TEST(Hostile, DeeplyNestedBold) {
    std::string html = repeat("<b>", 100'000) + "deep" + repeat("</b>", 100'000) + "after";
    std::vector<BlockKind> blocks = parse_html(html);
    EXPECT_EQ(describe(blocks), "P[{B:deep}after]");
}

// A comment ends at "-->", so "-- >" with a space in it does not close it and the paragraphs
// inside never appear. The second input has only dashes up to its end, while the text before the
// comment is kept.
TEST(Hostile, UnclosedCommentSwallowsTheRest) {
    EXPECT_TRUE(parse_html("<!--" + repeat("<p>x</p>-- >", 100'000)).empty());
    EXPECT_EQ(describe(parse_html("kept<!--" + repeat("-", 100'001))), "P[kept]");
}

// The first value, "javascript:0", is refused, so the text has no link. The good address at the
// very end must not take its place.
TEST(Hostile, HundredThousandAttributes) {
    std::string html = "<a";
    for (int i = 0; i < 100'000; ++i)
        html += " href=\"javascript:" + std::to_string(i) + "\"";
    html += " href=\"https://late.example\">text</a>";
    std::vector<BlockKind> blocks = parse_html(html);
    EXPECT_EQ(describe(blocks), "P[text]") << "the first href decides, and later ones are not kept";
}

TEST(Hostile, NestedLists) {
    std::string html = repeat("<ul><li>x", 100'000) + repeat("</li></ul>", 100'000);
    std::vector<BlockKind> blocks = parse_html(html);
    ASSERT_EQ(blocks.size(), 1u);
    // The outermost list gives the block its kind, and all nested items land in this one flat list
    // with a depth of their own.
    const auto* list = blocks[0].as<BlockKind::BulletList>();
    ASSERT_NE(list, nullptr);
    for (const ListItem& item : list->items)
        EXPECT_LE(item.depth, MAX_LIST_DEPTH);
    // Past the stack's reach each "li" closes the one before it: every text stays an item.
    EXPECT_EQ(list->items.size(), 100'000u);
    EXPECT_EQ(all_text(blocks), repeat("x", 100'000));
}

// Neighbouring footnotes with the same label must not merge: 20,000 elements give 20,000 runs.
TEST(Hostile, ManyFootnoteSupsEachChecked) {
    std::string html = "<p>" + repeat("<sup data-morv-footnote=\"n\">1</sup>", 20'000) + "</p>";
    std::vector<BlockKind> blocks = parse_html(html);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].as<BlockKind::Paragraph>()->text.runs.size(), 20'000u);
}

// Each "</scrip" lacks the last letter of the end tag, so the raw text goes on. Seeing "after"
// shows that the true end tag is still found behind all of them.
TEST(Hostile, RawTextWithManyFalseEnds) {
    std::string html = "<script>" + repeat("</scrip", 100'000) + "</script>after";
    EXPECT_EQ(describe(parse_html(html)), "P[after]");
}

}  // namespace
}  // namespace morv::clipboard
