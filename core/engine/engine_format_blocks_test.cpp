// Block type conversion: regrouping items, keeping ids and sources, carrying the selection.
#include <gtest/gtest.h>

#include "core/engine/testing/format_testing.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// Converts blocks with SetBlockType and checks the resulting kinds, ids, sources and selection.
// The tests build a small engine, usually place a caret or range, convert through set_type and
// compare the whole document, so a wrong split or merge shows up at once. Blocks built here get
// ids 1, 2, 3 in document order, and the literal ids in positions and expectations depend on that.
// The constants are the raw kind numbers that the command carries.
constexpr std::uint8_t PARAGRAPH = 0, HEADING = 1, BULLET = 2, ORDERED = 3, TASK = 4, QUOTE = 5, CALLOUT = 6,
                       CODE = 7;

// The meaning of extra depends on the kind: the heading tests pass a level in it and the callout
// test a callout kind. The other conversions leave it at 0.
DispatchOutcome set_type(EditorEngine& e, std::uint8_t kind, std::uint8_t extra = 0) {
    return e.dispatch(EditCommand::SetBlockType{kind, extra});
}

// Every item gets depth 0, so tests that need nesting spell out their ListItems instead.
std::vector<ListItem> items(std::vector<std::string> texts) {
    std::vector<ListItem> out;
    for (std::string& t : texts)
        out.push_back(ListItem{0, rt(std::move(t))});
    return out;
}

// Returns raw numbers in document order, so an expectation checks both which ids survive and where
// they stand.
std::vector<std::uint64_t> ids_of(const EditorEngine& e) {
    std::vector<std::uint64_t> out;
    for (const Block& b : e.document().blocks())
        out.push_back(b.id.value);
    return out;
}

// Three neighbouring paragraphs merge into one list block. The first block's id survives and the
// other two are reported as removed, while each old paragraph becomes the item at its position.
TEST(BlockType, ParagraphsBecomeOneListWithTheFirstId) {
    EditorEngine e = engine_of({K::Paragraph{rt("one")}, K::Paragraph{rt("two")}, K::Paragraph{rt("three")}});
    select(e, at(1, 1), at(3, 2));
    DispatchOutcome out = set_type(e, BULLET);
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(kinds_of(e.document()), std::vector<K>{K::BulletList{items({"one", "two", "three"})}});
    EXPECT_EQ(ids_of(e), std::vector<std::uint64_t>{1});
    EXPECT_EQ(out.touched, std::vector<BlockId>{BlockId{1}});
    EXPECT_EQ(out.removed, (std::vector<BlockId>{BlockId{2}, BlockId{3}}));
    EXPECT_EQ(e.selection().anchor, at(1, SubTarget::list_item(0), 1));
    // Offsets inside the text stay the same and only the address changes: offset 2 in block 3
    // becomes offset 2 in item 2 of block 1.
    EXPECT_EQ(e.selection().focus, at(1, SubTarget::list_item(2), 2));
    // The merge must be a single entry, because the one undo below has to bring back all three
    // blocks and the old selection.
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    expect_reads_back(e);
    undo(e);
    EXPECT_EQ(e.document().blocks().size(), 3u);
    EXPECT_EQ(e.selection().focus, at(3, 2));
}

// Turning items into paragraphs affects only the covered items, so the list is split around them.
// The part before keeps id 1, and the paragraphs and the tail list get new ids.
TEST(BlockType, MiddleItemsOfAnOrderedListBecomeParagraphs) {
    EditorEngine e = engine_of({K::OrderedList{3, items({"a", "b", "c", "d", "e"})}});
    select(e, at(1, SubTarget::list_item(1), 0), at(1, SubTarget::list_item(2), 1));
    set_type(e, PARAGRAPH);
    // The tail starts at 6 so that its items keep their numbers: with a start of 3, a to e count
    // 3, 4, 5, 6, 7, and d was 6.
    EXPECT_EQ(kinds_of(e.document()),
              (std::vector<K>{K::OrderedList{3, items({"a"})}, K::Paragraph{rt("b")}, K::Paragraph{rt("c")},
                              K::OrderedList{6, items({"d", "e"})}}));
    EXPECT_EQ(ids_of(e), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(e.selection().anchor, at(2, 0));
    EXPECT_EQ(e.selection().focus, at(3, 1));
    expect_reads_back(e);
}

// Going from one list kind to another converts the whole block even when the caret covers a single
// item, unlike the split into paragraphs. Depths are kept.
TEST(BlockType, ListKindsConvertWhole) {
    EditorEngine e = engine_of({K::BulletList{{ListItem{0, rt("a")}, ListItem{1, rt("b")}, ListItem{0, rt("c")}}}});
    put_caret(e, at(1, SubTarget::list_item(1), 0));
    set_type(e, TASK);
    // Items that had no checkbox start unchecked.
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::TaskList{{TaskItem{0, false, rt("a")}, TaskItem{1, false, rt("b")},
                                                         TaskItem{0, false, rt("c")}}}));
    expect_reads_back(e);

    EditorEngine t = engine_of({K::TaskList{{TaskItem{0, true, rt("x")}, TaskItem{1, true, rt("y")}}}});
    put_caret(t, at(1, SubTarget::list_item(1), 1));
    set_type(t, BULLET);
    // The checked state is dropped here, since a ListItem has only a depth and a text.
    EXPECT_EQ(t.document().blocks()[0].kind, K(K::BulletList{{ListItem{0, rt("x")}, ListItem{1, rt("y")}}}));
    EXPECT_EQ(t.selection().focus, at(1, SubTarget::list_item(1), 1));
    EXPECT_EQ(ids_of(t), std::vector<std::uint64_t>{1});
}

// A table has no text of its own to regroup, so it stays in place and ends the group before it.
// The paragraphs on either side become two quotes, not one.
TEST(BlockType, BlocksWithoutTextSplitTheGroupsAndKeepTheirSource) {
    TableData table = TableData::empty(2, 2);
    table.header = {rt("h"), rt("i")};
    EditorEngine e = read_engine({{"a", K::Paragraph{rt("a")}},
                                  {"| h | i |\n|---|---|\n|  |  |", K::Table{table}},
                                  {"b", K::Paragraph{rt("b")}}});
    select(e, at(1, 0), at(3, 1));
    set_type(e, QUOTE);
    EXPECT_EQ(kinds_of(e.document()), (std::vector<K>{K::BlockQuote{{rt("a")}}, K::Table{table},
                                                    K::BlockQuote{{rt("b")}}}));
    EXPECT_EQ(ids_of(e), (std::vector<std::uint64_t>{1, 2, 3}));
    // The untouched table still has its exact source text, while a converted block has lost its
    // own.
    EXPECT_EQ(e.document().blocks()[1].source, "| h | i |\n|---|---|\n|  |  |");
    EXPECT_FALSE(e.document().blocks()[0].source);
    expect_reads_back(e);
}

// When a numbered list is merged with later blocks, its start of 7 holds for the result, and the
// paragraph becomes the third item.
TEST(BlockType, FirstOrderedStartIsKept) {
    EditorEngine e = engine_of({K::OrderedList{7, items({"a", "b"})}, K::Paragraph{rt("c")}});
    select(e, at(1, SubTarget::list_item(0), 0), at(2, 1));
    set_type(e, ORDERED);
    EXPECT_EQ(kinds_of(e.document()), (std::vector<K>{K::OrderedList{7, items({"a", "b", "c"})}}));
    EXPECT_EQ(e.selection().focus, at(1, SubTarget::list_item(2), 1));
    expect_reads_back(e);
}

// Blocks are joined with a newline, and the language comes from the first block.
TEST(BlockType, CodeGathersLinesAndKeepsTheFirstLanguage) {
    EditorEngine e = engine_of({K::CodeBlock{"rust", "fn a()\n}"}, K::Paragraph{rt("tail")}});
    select(e, at(1, 8), at(2, 2));
    set_type(e, CODE);
    EXPECT_EQ(kinds_of(e.document()), (std::vector<K>{K::CodeBlock{"rust", "fn a()\n}\ntail"}}));
    EXPECT_EQ(e.selection().anchor, at(1, 8));
    // The first code is 8 bytes long and the joining newline makes 9, so offset 2 in the old
    // paragraph lands at 9 + 2 = 11.
    EXPECT_EQ(e.selection().focus, at(1, 11));
    expect_reads_back(e);

    // And back: one paragraph per line, the caret in its line.
    set_type(e, PARAGRAPH);
    // All lines of the code block are converted, including the first one, which the selection does
    // not reach.
    EXPECT_EQ(kinds_of(e.document()),
              (std::vector<K>{K::Paragraph{rt("fn a()")}, K::Paragraph{rt("}")}, K::Paragraph{rt("tail")}}));
    // Offset 11 less the 9 bytes before the last line gives 2 again.
    EXPECT_EQ(e.selection().focus.offset, 2u);
    EXPECT_EQ(e.selection().focus.block, e.document().blocks()[2].id);
}

// An atom takes three offsets in rich text, so 4 is the place right after it (1 + 3). In code it
// is written out as the five bytes of $x^2$, which moves the same place to 1 + 5 = 6.
TEST(BlockType, CaretAfterAnAtomKeepsItsPlaceInCode) {
    EditorEngine e = engine_of({K::Paragraph{runs({run("a"), InlineRun::of_atom(InlineMath{"x^2", false}), run("b")})}});
    put_caret(e, at(1, 4));
    set_type(e, CODE);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::CodeBlock{"", "a$x^2$b"}));
    EXPECT_EQ(e.selection().focus, at(1, 6));
}

TEST(BlockType, HeadingLevelsAreClampedAndBreaksFlattened) {
    struct Case {
        std::uint8_t extra;
        std::uint8_t level;
    };
    // Levels are held to 1 through 6, so 0 becomes 1 and 9 becomes 6. The block is already a
    // heading, so this also covers changing only the level.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{4, 4}, Case{6, 6}, Case{9, 6}}) {
        EditorEngine e = engine_of({K::Heading{2, rt("t")}});
        set_type(e, HEADING, c.extra);
        EXPECT_EQ(e.document().blocks()[0].kind, K(K::Heading{c.level, rt("t")}));
    }
    EditorEngine e = engine_of({K::Paragraph{rt("one\ntwo")}});
    set_type(e, HEADING, 3);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Heading{3, rt("one two")}));
    // The break became a space in the heading, and converting back does not restore it.
    set_type(e, PARAGRAPH);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("one two")}));
    expect_reads_back(e);
}

// Only the first quote paragraph is covered, so it joins the callout and the second stays behind
// in a quote of its own.
TEST(BlockType, CalloutsTakeTheirKindFromExtra) {
    EditorEngine e = engine_of({K::Paragraph{rt("a")}, K::BlockQuote{{rt("b"), rt("c")}}});
    select(e, at(1, 0), at(2, SubTarget::quote_paragraph(0), 1));
    set_type(e, CALLOUT, 3);
    EXPECT_EQ(kinds_of(e.document()), (std::vector<K>{K::Callout{CalloutKind::Warning, {rt("a"), rt("b")}},
                                                    K::BlockQuote{{rt("c")}}}));
    EXPECT_EQ(e.selection().focus, at(1, SubTarget::quote_paragraph(1), 1));
    expect_reads_back(e);
}

// A conversion to the kind the blocks already have must leave no trace: no undo entry, no moved
// selection and no lost source.
TEST(BlockType, NothingToChangeRecordsNothing) {
    EditorEngine e = read_engine({{"a", K::Paragraph{rt("a")}}, {"b", K::Paragraph{rt("b")}}});
    select(e, at(1, 0), at(2, 1));
    Selection before = e.selection();
    DispatchOutcome out = set_type(e, PARAGRAPH);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(e.selection(), before);
    EXPECT_TRUE(e.history().undo_entries().empty());
    EXPECT_EQ(e.document().blocks()[0].source, "a");

    EditorEngine n = engine_of({K::FootnoteDefinition{FootnoteDef::make("1", {K::Paragraph{rt("note")}})},
                                K::Paragraph{rt("body")}});
    // A selection inside a footnote definition is not converted, and the body paragraph after it
    // is not picked up either.
    select(n, at(1, SubTarget::footnote_child(0), 0), at(1, SubTarget::footnote_child(0), 4));
    EXPECT_TRUE(set_type(n, BULLET).empty());

    EditorEngine p = engine_of({K::Paragraph{rt("a")}}, true);
    EXPECT_TRUE(set_type(p, HEADING, 1).empty());
    // 8 is one past CODE, the highest kind number used here, and is ignored.
    EXPECT_TRUE(set_type(e, 8).empty());
}

}  // namespace
}  // namespace morv
