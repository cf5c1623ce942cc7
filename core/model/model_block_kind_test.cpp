/*
 * Checks how the text fields inside a block are addressed: a flat index, a SubTarget and the field
 * behind it must name the same place. The helpers at the top build small tables, lists and nested
 * footnotes whose texts tell the fields apart, and the tests turn indices into targets and back,
 * ask for targets that do not exist, and clamp them. Notes inside notes get the closest look,
 * since their fields are counted apart from those of the note around them. The last tests cover
 * equality, the diagnostic text and the id hash.
 */
#include "core/model/block_kind.hpp"

#include <gtest/gtest.h>

#include "core/model/sanitize.hpp"
#include "core/model/testing/print.hpp"

namespace morv {
namespace {

using K = BlockKind;
using S = SubTarget;

RichText t(std::string s) { return RichText::plain(std::move(s)); }

// The header counts as a row for TableData::empty, hence body_rows + 1. The number n runs on from
// header to body, so a text gives its flat index: table(3, 2) holds h0 to h2, then c3 to c8.
BlockKind table(std::size_t cols, std::size_t body_rows) {
    TableData data = TableData::empty(body_rows + 1, cols);
    int n = 0;
    for (RichText& cell : data.header)
        cell = t("h" + std::to_string(n++));
    for (auto& row : data.rows)
        for (RichText& cell : row)
            cell = t("c" + std::to_string(n++));
    return K::Table{std::move(data)};
}

BlockKind list(std::size_t n) {
    K::BulletList l;
    for (std::size_t i = 0; i < n; ++i)
        l.items.push_back(ListItem{0, t("item" + std::to_string(i))});
    return l;
}

// Built through make, which gives a note without children an empty paragraph: def("B", {}) still
// has one field.
FootnoteDef def(std::string label, std::vector<BlockKind> children) {
    return FootnoteDef::make(std::move(label), std::move(children));
}

// Notes A (a paragraph and a 2-item list) and B (one paragraph).
BlockKind container() {
    // Five fields: the container's own body slot, which has no text, then A's paragraph and its
    // two items, then B's paragraph. A note's fields are counted across its children, so the
    // second item is field 2 of note 0.
    return K::FootnoteContainer{"src", {def("A", {K::Paragraph{t("a")}, list(2)}), def("B", {K::Paragraph{t("b")}})}};
}

// A paragraph and a nested definition with one paragraph.
BlockKind nested_definition() {
    // The outer note's own fields are the paragraph and one slot standing for the inner
    // definition. The inner paragraph is not a third child but field 0 of nested note 0, because
    // the outer note takes no number.
    return K::FootnoteDefinition{def("outer", {K::Paragraph{t("p")}, K::FootnoteDefinition{def("inner", {K::Paragraph{t("q")}})}})};
}

struct Addressing {
    const char* name;
    BlockKind kind;
    std::vector<SubTarget> subs;  // flat order
};

// Table targets use row 0 for the header, so body row r is row r + 1.
std::vector<Addressing> addressing_cases() {
    return {
        {"paragraph", K::Paragraph{t("x")}, {S::body()}},
        {"list", list(3), {S::list_item(0), S::list_item(1), S::list_item(2)}},
        {"callout", K::Callout{CalloutKind::Tip, {t("a"), t("b")}}, {S::quote_paragraph(0), S::quote_paragraph(1)}},
        {"table 3x(1+2)", table(3, 2),
         {S::table_cell(0, 0), S::table_cell(0, 1), S::table_cell(0, 2), S::table_cell(1, 0), S::table_cell(1, 1),
          S::table_cell(1, 2), S::table_cell(2, 0), S::table_cell(2, 1), S::table_cell(2, 2)}},
        {"code", K::CodeBlock{"c", "x"}, {S::body()}},
        {"break", K::ThematicBreak{}, {S::body()}},
        {"math", K::MathBlock{"x"}, {S::body()}},
        {"container", container(),
         {S::body(), S::nested_footnote(0, 0), S::nested_footnote(0, 1), S::nested_footnote(0, 2),
          S::nested_footnote(1, 0)}},
        {"nested definition", nested_definition(),
         {S::footnote_child(0), S::footnote_child(1), S::nested_footnote(0, 0)}},
    };
}

TEST(BlockKind, FlatIndicesRoundTrip) {
    for (const Addressing& c : addressing_cases()) {
        // Must stop the test on a mismatch, as the loop below takes its range from the expected
        // list and would otherwise ask sub_at for fields that are not there.
        ASSERT_EQ(c.kind.field_count(), c.subs.size()) << c.name;
        for (std::size_t i = 0; i < c.subs.size(); ++i) {
            EXPECT_EQ(c.kind.sub_at(i), c.subs[i]) << c.name << " " << i;
            EXPECT_EQ(c.kind.sub_index(c.subs[i]), i) << c.name << " " << i;
            EXPECT_TRUE(c.kind.field(c.subs[i])) << c.name << " " << i;
            if (i > 0) {
                EXPECT_LT(c.subs[i - 1], c.subs[i]) << "flat order is SubTarget order: " << c.name;
            }
        }
        EXPECT_EQ(c.kind.last_sub(), c.subs.back()) << c.name;
        EXPECT_EQ(c.kind.fields().size(), c.subs.size()) << c.name;
    }
}

TEST(BlockKind, TableCellsAreRowMajorHeaderFirst) {
    BlockKind k = table(3, 2);
    // Three columns by one header row and two body rows. Index 4 is 1 * 3 + 1, so row 1, column 1;
    // row 3 is the first one past the end.
    EXPECT_EQ(k.field_count(), 9u);
    EXPECT_EQ(k.sub_at(4), S::table_cell(1, 1));
    EXPECT_EQ(k.rich(S::table_cell(1, 1))->text(), "c4");  // cell 1 of body row 0
    EXPECT_EQ(k.rich(S::table_cell(0, 2))->text(), "h2");
    EXPECT_EQ(k.rich(S::table_cell(3, 0)), nullptr);
}

// The direct walk over a table's cells visits what looking up every field does, in the same
// order, for ragged rows too (short rows miss cells, long rows have cells past the columns),
// and so does the walk over any other kind.
TEST(BlockKind, RichFieldWalkMatchesFieldLookup) {
    BlockKind ragged = table(3, 3);
    // A pointer into ragged, so the edits below change the block itself. They leave the header
    // without cell (0, 2), give table row 2 a fourth cell and table row 3 none.
    auto& data = ragged.as<K::Table>()->data;
    data.header.pop_back();
    data.rows[1].push_back(t("past the columns"));
    data.rows[2].clear();
    K::Table no_columns{TableData{}};
    no_columns.data.header.push_back(t("x"));
    for (BlockKind kind : {ragged, table(4, 2), BlockKind{no_columns}, list(3), BlockKind{K::Paragraph{t("p")}},
                           BlockKind{K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{t("a")}, list(2)})}}}) {
        // Fields are compared by address as well as by target, so the lookups and both walks have
        // to run on the same copy of the block.
        std::vector<std::pair<SubTarget, const RichText*>> looked_up, walked, walked_mut;
        for (std::size_t f = 0; f < kind.field_count(); ++f)
            if (const RichText* rt = kind.rich(kind.sub_at(f)))
                looked_up.emplace_back(kind.sub_at(f), rt);
        // The const reference selects the read-only walk; the call on kind itself takes the one
        // that hands out mutable text.
        const BlockKind& view = kind;
        for_each_rich_field_at(view, [&](const SubTarget& sub, const RichText& rt) { walked.emplace_back(sub, &rt); });
        for_each_rich_field_at(kind, [&](const SubTarget& sub, RichText& rt) { walked_mut.emplace_back(sub, &rt); });
        EXPECT_EQ(walked, looked_up) << debug_string(kind);
        EXPECT_EQ(walked_mut, looked_up) << debug_string(kind);
    }
}

// Table(3, 1) has rows 0 and 1 only. SIZE_MAX * 3 does not fit in size_t, so a row that large has
// to be refused and not turned into some wrapped index.
TEST(BlockKind, SubIndexOfMissingTargets) {
    struct Case {
        const char* name;
        BlockKind kind;
        SubTarget sub;
    } cases[] = {
        {"column out of range", table(3, 1), S::table_cell(0, 3)},
        {"row out of range", table(3, 1), S::table_cell(2, 0)},
        {"overflowing product", table(3, 1), S::table_cell(SIZE_MAX, 0)},
        {"list item on a quote", K::BlockQuote{{t("a")}}, S::list_item(0)},
        {"item past the end", list(2), S::list_item(2)},
        {"body of a list", list(2), S::body()},
        {"body of a definition", nested_definition(), S::body()},
        {"child past its own fields", nested_definition(), S::footnote_child(2)},
        {"missing note", container(), S::nested_footnote(2, 0)},
        {"field past its note", container(), S::nested_footnote(1, 1)},
        {"child of a container", container(), S::footnote_child(0)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.kind.sub_index(c.sub)) << c.name;
        EXPECT_FALSE(c.kind.field(c.sub)) << c.name;
    }
    // A container does have a body field, at index 0, unlike the list and the definition above.
    EXPECT_EQ(container().sub_index(S::body()), 0u);
}

TEST(BlockKind, FieldsOfNotes) {
    BlockKind c = container();
    EXPECT_TRUE(c.field(S::body())->no_text());
    EXPECT_EQ(c.rich(S::nested_footnote(0, 2))->text(), "item1");
    EXPECT_EQ(c.rich(S::nested_footnote(1, 0))->text(), "b");
    EXPECT_EQ(c.sub_at(3), S::nested_footnote(0, 2));
    EXPECT_EQ(c.sub_at(4), S::nested_footnote(1, 0));
    // The kind is that of the child block holding the field, here A's list, not that of the
    // container.
    EXPECT_TRUE(c.field_kind(S::nested_footnote(0, 2)).is<K::BulletList>());
    EXPECT_TRUE(c.field_kind(S::body()).is<K::FootnoteContainer>());

    BlockKind d = nested_definition();
    EXPECT_EQ(d.field_count(), 3u);
    EXPECT_EQ(d.rich(S::footnote_child(0))->text(), "p");
    EXPECT_TRUE(d.field(S::footnote_child(1))->no_text());  // the nested definition's slot
    EXPECT_EQ(d.rich(S::nested_footnote(0, 0))->text(), "q");
    // No number means the definition itself; numbers start with the notes nested in it.
    EXPECT_EQ(d.note(std::nullopt)->label, "outer");
    EXPECT_EQ(d.note(0)->label, "inner");
    EXPECT_EQ(d.note(1), nullptr);

    d.rich_mut(S::nested_footnote(0, 0))->append(t("!"));
    EXPECT_EQ(d.rich(S::nested_footnote(0, 0))->text(), "q!");
    BlockKind code_note = K::FootnoteDefinition{def("c", {K::CodeBlock{"", "x"}})};
    ASSERT_NE(code_note.code_mut(S::footnote_child(0)), nullptr);
    EXPECT_EQ(*code_note.field(S::footnote_child(0))->plain(), "x");
    EXPECT_EQ(code_note.rich(S::footnote_child(0)), nullptr);
}

TEST(BlockKind, NotesAreNumberedDepthFirst) {
    // Container: note A holding definition A1 (which holds A1a), then note B.
    BlockKind k = K::FootnoteContainer{
        "", {def("A", {K::Paragraph{t("a")}, K::FootnoteDefinition{def("A1", {K::FootnoteDefinition{def("A1a", {})}})}}),
             def("B", {})}};
    std::vector<std::string> labels;
    // Returning false lets the walk go on to the next note.
    visit_note_defs(k, [&](std::size_t n, const FootnoteDef& d) {
        EXPECT_EQ(n, labels.size());
        labels.push_back(d.label);
        return false;
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "A1", "A1a", "B"}));
    EXPECT_EQ(k.nested_note_count(), 4u);
    // A: paragraph + A1's slot; A1: A1a's slot; A1a: its empty paragraph; B: its empty paragraph.
    EXPECT_EQ(k.field_count(), 1u + 2 + 1 + 1 + 1);
    // Indices 0 to 3 are the container's body, A's paragraph, A1's slot and A1a's slot. A1a's
    // paragraph follows as field 0 of note 2, before B, which is note 3.
    EXPECT_EQ(k.sub_at(4), S::nested_footnote(2, 0));
    EXPECT_EQ(k.sub_at(5), S::nested_footnote(3, 0));
}

// A target of the right shape stops at the last place that exists: item 7 of three becomes item 2,
// cell (9, 9) becomes (1, 1). One of another shape keeps its position where it can, so item 5 on a
// two-paragraph quote gives paragraph 1. A field past its note stays in that note, but a missing
// note falls back to the container's body.
TEST(BlockKind, ClampSub) {
    struct Case {
        const char* name;
        BlockKind kind;
        SubTarget in, out;
    } cases[] = {
        {"list item past the end", list(3), S::list_item(7), S::list_item(2)},
        {"cell far out", table(2, 1), S::table_cell(9, 9), S::table_cell(1, 1)},
        {"list target on a quote", K::BlockQuote{{t("a"), t("b")}}, S::list_item(5), S::quote_paragraph(1)},
        {"quote target on a list", list(2), S::quote_paragraph(0), S::list_item(0)},
        {"body on a list", list(2), S::body(), S::list_item(0)},
        {"cell on a paragraph", K::Paragraph{}, S::table_cell(1, 1), S::body()},
        {"child past own fields", nested_definition(), S::footnote_child(5), S::footnote_child(1)},
        {"field past its note", container(), S::nested_footnote(0, 9), S::nested_footnote(0, 2)},
        {"missing note", container(), S::nested_footnote(9, 0), S::body()},
        {"existing target", table(2, 1), S::table_cell(1, 0), S::table_cell(1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind.clamp_sub(c.in), c.out) << c.name;
}

TEST(BlockKind, ItemDepths) {
    BlockKind k = K::TaskList{{TaskItem{0, false, {}}, TaskItem{1, true, {}}}};
    EXPECT_EQ(k.item_depths(), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(k.item_depth(1), 1);
    // Past the last item the depth is 0, not an error.
    EXPECT_EQ(k.item_depth(5), 0);
    EXPECT_TRUE(K(K::Paragraph{}).item_depths().empty());
    EXPECT_EQ(K(K::BlockQuote{}).note_child_field_count(), 0u);
    EXPECT_EQ(table(3, 2).note_child_field_count(), 9u);
    // As a child of a note, a definition counts as its one slot, however many fields it holds;
    // those belong to its own number. A table counts its cells, 3 * 3.
    EXPECT_EQ(nested_definition().note_child_field_count(), 1u);
}

TEST(BlockKind, EqualityIsDeep) {
    auto image = [](std::optional<std::string> kept) {
        return K::Paragraph{RichText::from_runs({InlineRun::of_atom(InlineImage{"a.png", "", "", std::move(kept)})})};
    };
    // The image's last member takes no part in equality.
    EXPECT_EQ(K(image("![](a.png)")), K(image(std::nullopt)));
    EXPECT_NE(K(K::Heading{1, t("a")}), K(K::Heading{2, t("a")}));
    EXPECT_NE(K(K::Paragraph{t("a")}), K(K::Heading{1, t("a")}));
    BlockKind a = container();
    BlockKind b = a;
    EXPECT_EQ(a, b);
    b.rich_mut(S::nested_footnote(1, 0))->append(t("x"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rich(S::nested_footnote(1, 0))->text(), "b");  // copies are deep
}

TEST(BlockKind, DebugForm) {
    struct Case {
        BlockKind kind;
        const char* text;
    } cases[] = {
        {K::ThematicBreak{}, "ThematicBreak"},
        {K::Heading{2, {}}, "Heading { level: 2, text: RichText { runs: [] } }"},
        {K::OrderedList{3, {ListItem{1, {}}}},
         "OrderedList { start: 3, items: [ListItem { depth: 1, text: RichText { runs: [] } }] }"},
        {K::CodeBlock{"c\t", "a\"b"}, "CodeBlock { lang: \"c\\t\", code: \"a\\\"b\" }"},
        {K::Table{TableData{{ColumnAlign::Center}, {RichText{}}, {}}},
         "Table(TableData { alignments: [Center], header: [RichText { runs: [] }], rows: [] })"},
        {K::FootnoteDefinition{FootnoteDef{"A", "a", {K::MathBlock{"x"}}}},
         "FootnoteDefinition(FootnoteDef { label: \"A\", key: \"a\", children: [MathBlock { tex: \"x\" }] })"},
        {K::Callout{CalloutKind::Warning, {}}, "Callout { kind: Warning, paragraphs: [] }"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debug_string(c.kind), c.text);
    EXPECT_EQ(debug_string(S::table_cell(1, 2)), "TableCell { row: 1, col: 2 }");
    EXPECT_EQ(debug_string(BlockId{7}), "BlockId(7)");
    // The bytes C2 85 are the UTF-8 form of U+0085, so control characters are escaped by code
    // point, not byte by byte.
    EXPECT_EQ(debug_quote("\x01\xC2\x85"), "\"\\u{1}\\u{85}\"");
}

// The product is taken modulo 2^64: for id 2 the doubled constant loses its top bit, leaving
// 0x3C6E... A multiplication carries only upwards, so the high half is then folded into the low
// one, letting the low bits depend on it too.
TEST(IdHasher, GoldenRatioMultiplyAndFold) {
    struct Case {
        std::uint64_t id, hash;
    } cases[] = {
        {0, 0},
        {1, 0x9E3779B97F4A7C15ull ^ (0x9E3779B97F4A7C15ull >> 32)},
        {2, 0x3C6EF372FE94F82Aull ^ (0x3C6EF372FE94F82Aull >> 32)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdHasher{}(BlockId{c.id}), c.hash);
}

}  // namespace
}  // namespace morv
