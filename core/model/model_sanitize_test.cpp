/*
 * Tests the two passes that bring a block into a valid form. K::sanitized repairs structure, such
 * as heading levels, list depths, table shape, fence info and footnote keys, and mostly leaves the
 * text alone. clean_kind also strips control characters from text, and its result must already be
 * sanitised. Tables of cases pin down the rules; random blocks then check that a second sanitising
 * pass changes nothing.
 */
#include "core/model/sanitize.hpp"

#include <gtest/gtest.h>

#include "core/model/label.hpp"
#include "core/model/testing/print.hpp"
#include "core/model/testing/random_kinds.hpp"

namespace morv {
namespace {

using K = BlockKind;

RichText t(std::string s) { return RichText::plain(std::move(s)); }

TEST(Sanitize, HeadingLevelsAndBreaks) {
    // Levels are clamped to 1..6: 0 becomes 1, and anything above 6 becomes 6.
    struct Case {
        std::uint8_t in, out;
    } cases[] = {{0, 1}, {1, 1}, {6, 6}, {7, 6}, {9, 6}, {255, 6}};
    for (const Case& c : cases) {
        BlockKind k = K::sanitized(K::Heading{c.in, t("a")});
        // The cast makes a failure print the level as a number, since a std::uint8_t would be
        // printed as a character.
        EXPECT_EQ(k.as<K::Heading>()->level, c.out) << int(c.in);
    }
    BlockKind k = K::sanitized(K::Heading{2, RichText::from_runs({InlineRun{"a\nb", {}, {}, {}}})});
    // A heading is a single line, so its line feed becomes a space.
    EXPECT_EQ(k, K(K::Heading{2, t("a b")}));
}

// CR LF and a lone CR each become one line feed; every other byte stays where it was.
TEST(Sanitize, LineEndings) {
    // Only CR followed by LF is a pair. "\n\r" therefore gives two line feeds, and "\r\r\n\n"
    // gives three: the lone CR, the pair and the last LF. The strings with a NUL need an explicit
    // length, or they would end at it.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},           {"a", "a"},         {"\r", "\n"},           {"\r\n", "\n"},
        {"\n\r", "\n\n"},   {"x\r", "x\n"},     {"\r\r\n\n", "\n\n\n"}, {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"\r\nab\r\ncd\r\n", "\nab\ncd\n"}, {std::string("\0\r\0", 3), std::string("\0\n\0", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_line_endings(c.in), c.out) << c.in;
}

TEST(Sanitize, FencedInfo) {
    // The info is cleaned first and then judged by its first word. "chart\tline" becomes "chart
    // line" and so an embed, while "charts" and "Chart bar" stay code. In the "controls" case both
    // control characters turn into spaces, and the one at the end is trimmed, which leaves "rust
    // x". The choice works in both directions: an embed that is neither a chart nor raw-markdown
    // turns into code.
    struct Case {
        const char* name;
        BlockKind in;
        BlockKind out;
    } cases[] = {
        {"chart info becomes an embed", K::CodeBlock{"  chart bar  ", "x"}, K::FencedEmbed{"chart bar", "x"}},
        {"chart info without spaces becomes an embed", K::CodeBlock{"chart", "x"}, K::FencedEmbed{"chart", "x"}},
        {"trimmed printable info stays as it is", K::CodeBlock{"c++ linenos", "x"}, K::CodeBlock{"c++ linenos", "x"}},
        {"capital C stays code", K::CodeBlock{" Chart bar ", "x"}, K::CodeBlock{"Chart bar", "x"}},
        {"a tab in the info becomes a space", K::CodeBlock{"chart\tline", "x"}, K::FencedEmbed{"chart line", "x"}},
        {"controls become spaces", K::CodeBlock{"rust\x01" "x\xC2\x85", "x"}, K::CodeBlock{"rust x", "x"}},
        {"chart only as the first word", K::CodeBlock{"x chart", "x"}, K::CodeBlock{"x chart", "x"}},
        {"chart glued to more is no chart", K::CodeBlock{"charts", "x"}, K::CodeBlock{"charts", "x"}},
        {"code text untouched", K::CodeBlock{"", "a\r\n\x01"}, K::CodeBlock{"", "a\r\n\x01"}},
        {"raw markdown survives", K::FencedEmbed{"raw-markdown", " a\r\n"}, K::FencedEmbed{"raw-markdown", " a\r\n"}},
        {"other embed becomes code", K::FencedEmbed{"mermaid", "g"}, K::CodeBlock{"mermaid", "g"}},
        {"chart embed cleaned", K::FencedEmbed{" chart\tpie ", "g"}, K::FencedEmbed{"chart pie", "g"}},
        {"empty embed kind becomes code", K::FencedEmbed{"", "g"}, K::CodeBlock{"", "g"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(K::sanitized(c.in), c.out) << c.name;
    EXPECT_EQ(K::fenced(" chart ", "b"), K(K::FencedEmbed{"chart", "b"}));
    // The delete character turns into a space at the end of the info and is trimmed away.
    EXPECT_EQ(K::fenced("py\x7f", "b"), K(K::CodeBlock{"py", "b"}));
    EXPECT_TRUE(model::is_embed_info("chart\xE2\x80\x83x"));  // em space separates words
    EXPECT_FALSE(model::is_embed_info("   "));
}

TEST(Sanitize, Lists) {
    // A list always keeps at least one item, so an empty one gains an empty item at depth 0.
    EXPECT_EQ(K::sanitized(K::BulletList{}), K(K::BulletList{{ListItem{0, {}}}}));
    EXPECT_EQ(K::sanitized(K::TaskList{}), K(K::TaskList{{TaskItem{0, false, {}}}}));
    // The start number is capped at nine digits, the longest that CommonMark allows in a list
    // marker.
    EXPECT_EQ(K::sanitized(K::OrderedList{1000000000u, {}}), K(K::OrderedList{999999999u, {ListItem{0, {}}}}));
    EXPECT_EQ(K::sanitized(K::OrderedList{999999999u, {ListItem{0, t("a")}}}),
              K(K::OrderedList{999999999u, {ListItem{0, t("a")}}}));
    // Item texts keep their hard breaks.
    BlockKind items = K::sanitized(K::BulletList{{ListItem{4, t("a\nb")}, ListItem{7, t("c")}}});
    // Depths 4 and 7 become 0 and 1: the first item has no parent, and the second is nested one
    // level below it, however large the gap.
    EXPECT_EQ(items, K(K::BulletList{{ListItem{0, t("a\nb")}, ListItem{1, t("c")}}}));
}

TEST(Sanitize, NormalizedDepths) {
    using D = std::vector<std::uint8_t>;
    // An item's new depth is the number of items it is nested in, at most 5. In {0, 2, 4, 2, 0}
    // the second 2 returns to the level of the first, which gives {0, 1, 2, 1, 0}. In {1, 3, 2}
    // the 2 is still deeper than the leading 1, so it ends at depth 1 beside the 3.
    struct Case {
        D in, out;
    } cases[] = {
        {{}, {}},
        {{0, 2, 4, 2, 0}, {0, 1, 2, 1, 0}},
        {{3, 3, 1}, {0, 0, 0}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 5, 5}},
        {{5, 0, 9}, {0, 0, 1}},
        {{1, 3, 2}, {0, 1, 1}},
        {{0, 9, 9, 1}, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalized_depths(c.in), c.out);
        // Depths that are already normal must come back unchanged, or repeated passes would keep
        // moving items.
        EXPECT_EQ(normalized_depths(c.out), c.out);
    }
    EXPECT_EQ(normalize_list_depths(K::Paragraph{t("x")}), K(K::Paragraph{t("x")}));
}

TEST(Sanitize, QuotesAndCallouts) {
    // As with lists, an empty quote or callout gains one empty text, so it has a place to type in.
    EXPECT_EQ(K::sanitized(K::BlockQuote{}), K(K::BlockQuote{{RichText{}}}));
    EXPECT_EQ(K::sanitized(K::Callout{CalloutKind::Caution, {}}), K(K::Callout{CalloutKind::Caution, {RichText{}}}));
}

TEST(Sanitize, Tables) {
    // Two alignments, three header cells and rows of one and four cells: the widest part sets the
    // width, so everything is padded to four columns and no cell is lost.
    TableData ragged{{ColumnAlign::Left, ColumnAlign::Right}, {t("a"), t("b"), t("c\nd")}, {{t("1")}, {t("1"), t("2"), t("3"), t("4")}}};
    TableData square = K::sanitized(K::Table{ragged}).as<K::Table>()->data;
    EXPECT_EQ(square.alignments,
              (std::vector<ColumnAlign>{ColumnAlign::Left, ColumnAlign::Right, ColumnAlign::None, ColumnAlign::None}));
    EXPECT_EQ(square.header, (std::vector<RichText>{t("a"), t("b"), t("c d"), {}}));
    EXPECT_EQ(square.rows[0], (std::vector<RichText>{t("1"), {}, {}, {}}));
    EXPECT_EQ(square.rows[1], (std::vector<RichText>{t("1"), t("2"), t("3"), t("4")}));

    // A table with nothing in it gets one column and an empty header cell, but no body rows.
    TableData none = K::sanitized(K::Table{}).as<K::Table>()->data;
    EXPECT_EQ(none, (TableData{{ColumnAlign::None}, {RichText{}}, {}}));

    // The row count includes the header, so 3 gives two body rows, and both 0 and 1 give none.
    // Zero columns are raised to one.
    TableData empty = TableData::empty(3, 0);
    EXPECT_EQ(empty.columns(), 1u);
    EXPECT_EQ(empty.header.size(), 1u);
    EXPECT_EQ(empty.rows.size(), 2u);
    EXPECT_TRUE(TableData::empty(0, 2).rows.empty());
    EXPECT_TRUE(TableData::empty(1, 2).rows.empty());
}

TEST(Sanitize, MathLineEndings) {
    // Math text has its line endings normalised, whereas sanitising leaves those in a code block
    // as they are.
    EXPECT_EQ(K::sanitized(K::MathBlock{"a\r\nb\rc\r\r\n"}), K(K::MathBlock{"a\nb\nc\n\n"}));
}

TEST(Sanitize, FootnoteDefinitions) {
    // The key is worked out again from the label, so a stale one can't survive, while the label
    // keeps its blanks and case. A note without children gains an empty paragraph.
    BlockKind empty = K::sanitized(K::FootnoteDefinition{FootnoteDef{" My  Note ", "stale", {}}});
    const FootnoteDef& def = empty.as<K::FootnoteDefinition>()->def;
    EXPECT_EQ(def.label, " My  Note ");
    EXPECT_EQ(def.key, "my note");
    EXPECT_EQ(def.children, (std::vector<BlockKind>{K::Paragraph{}}));

    // Children and the notes of a container are sanitised recursively.
    BlockKind c = K::sanitized(K::FootnoteContainer{
        "raw", {FootnoteDef{"X", "", {K::Heading{0, t("a\nb")}, K::FootnoteDefinition{FootnoteDef{"Y", "", {}}}}}}});
    const auto& notes = c.as<K::FootnoteContainer>()->notes;
    EXPECT_EQ(c.as<K::FootnoteContainer>()->source, "raw");
    EXPECT_EQ(notes[0].key, "x");
    EXPECT_EQ(notes[0].children[0], K(K::Heading{1, t("a b")}));
    EXPECT_EQ(notes[0].children[1].as<K::FootnoteDefinition>()->def.key, "y");
    // The innermost note came in without children, so this paragraph shows that the repair reaches
    // every level.
    EXPECT_EQ(notes[0].children[1].as<K::FootnoteDefinition>()->def.children.size(), 1u);
}

TEST(Sanitize, UnchangedKinds) {
    // Sanitising leaves paragraph text alone, even a CR; only clean_kind removes it.
    BlockKind p = K::Paragraph{t("a\nb\r")};
    EXPECT_EQ(K::sanitized(p), p);
    EXPECT_EQ(K::sanitized(K::ThematicBreak{}), K(K::ThematicBreak{}));
    EXPECT_EQ(K::sanitized(K::Image{" s ", "", ""}), K(K::Image{" s ", "", ""}));
}

TEST(Sanitize, IsIdempotent) {
    // The seed in the failure message tells which random block broke the rule.
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        testing::RandomKinds random(seed);
        BlockKind once = K::sanitized(random.kind());
        BlockKind twice = K::sanitized(once);
        ASSERT_EQ(twice, once) << "seed " << seed;
    }
}

TEST(CleanText, Table) {
    // Tabs and line feeds stay, CR LF and CR become line feeds, and other control characters, the
    // delete character and the byte order mark are dropped.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain\ttext\n", "plain\ttext\n"},
        {"a\r\nb\rc", "a\nb\nc"},
        {"\r\r\n", "\n\n"},
        {std::string("a\0b", 3), "ab"},
        {"\x0b\x0c\x1f\x7f", ""},
        {"x\xC2\x80\xC2\x9F" "y\xC2\xA0", "xy\xC2\xA0"},  // C1 controls go, no-break space stays
        {"\xEF\xBB\xBF" "bom", "bom"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_text(c.in), c.out);
    // Here a CR is removed, where clean_text would turn it into a line feed.
    EXPECT_EQ(strip_field_controls("a\rb"), "ab");
}

TEST(CleanKind, CleansEveryText) {
    BlockKind p = clean_kind(K::Paragraph{RichText::from_runs(
        {InlineRun{"a\x01", {}, {}, {}}, InlineRun{"\x02", MarkSet(MarkSet::BOLD), {}, {}}, InlineRun{"b\r\n", {}, {}, {}}})});
    EXPECT_EQ(p, K(K::Paragraph{t("ab\n")}));  // the emptied bold run disappears and the rest merges

    BlockKind h = clean_kind(K::Heading{3, t("a\rb")});
    // The CR counts as a line break, and a heading can't hold one, so it ends up as a space. The
    // header cell of the table below follows the same rule.
    EXPECT_EQ(h, K(K::Heading{3, t("a b")}));  // stays single-line

    BlockKind table = clean_kind(K::Table{TableData{{ColumnAlign::None}, {t("h\r")}, {{t("c\x7f")}}}});
    EXPECT_EQ(table, K(K::Table{TableData{{ColumnAlign::None}, {t("h ")}, {{t("c")}}}}));

    EXPECT_EQ(clean_kind(K::CodeBlock{"", "x\r\ny\x01"}), K(K::CodeBlock{"", "x\ny"}));
    EXPECT_EQ(clean_kind(K::FencedEmbed{"chart", "\xEF\xBB\xBFz"}), K(K::FencedEmbed{"chart", "z"}));
    // Math is an exception: its control character stays, while the code block above loses the same
    // one.
    EXPECT_EQ(clean_kind(K::MathBlock{"a\x01"}), K(K::MathBlock{"a\x01"}));

    BlockKind note = clean_kind(K::FootnoteDefinition{FootnoteDef::make("n", {K::BulletList{{ListItem{0, t("i\x01")}}}})});
    // The list item lies inside a footnote's child, so cleaning has to go down through both.
    EXPECT_EQ(note.rich(SubTarget::footnote_child(0))->text(), "i");
}

TEST(CleanKind, RandomKindsKeepTheirShape) {
    for (std::uint64_t seed = 1; seed <= 500; ++seed) {
        testing::RandomKinds random(seed);
        BlockKind k = clean_kind(random.kind());
        // Dropping characters can empty a run or leave equal styles side by side, so this checks
        // that a cleaned block needs no further sanitising.
        ASSERT_EQ(K::sanitized(k), k) << "seed " << seed;
    }
}

}  // namespace
}  // namespace morv
