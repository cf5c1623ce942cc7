/*
 * Checks document statistics against texts counted by hand, and the editor snapshot against
 * engines whose caret or selection was placed first. A snapshot holds the state of one moment, so
 * the tests take a new one after they move the caret or type. Blocks are addressed by ids that
 * start at 1 in the order given, and offsets count bytes.
 */
#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"
#include "core/model/label.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

DocumentStats stats_of(std::vector<BlockKind> kinds) {
    return snapshot::stats(Document::from_kinds(false, std::move(kinds)));
}

TEST(EngineStats, CountsWordsCharactersAndMinutes) {
    // An empty list of kinds still yields a document of one block, with nothing in it to count.
    EXPECT_EQ(stats_of({}), (DocumentStats{0, 0, 1, 0}));
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += "w ";
    // 200 words still fit in one minute; the extra "w" makes 201 and starts a second.
    EXPECT_EQ(stats_of({K::Paragraph{rt(words)}}).minutes, 1u);
    EXPECT_EQ(stats_of({K::Paragraph{rt(words + "w")}}).minutes, 2u);
    // The literal is split because a hex escape takes in all hex digits that follow it, and c and
    // d are hex digits.
    EXPECT_EQ(stats_of({K::Paragraph{rt("ab\xEF\xBB\xBF" "cd")}}).words, 2u);  // U+FEFF separates
    EXPECT_EQ(stats_of({K::Paragraph{rt("ab\xE2\x80\x8B" "cd")}}).words, 1u);  // U+200B does not
    // Every ASCII White_Space character separates, and nothing else of ASCII does.
    EXPECT_EQ(stats_of({K::Paragraph{rt("a\tb\vc\fd\re f")}}).words, 6u);
    EXPECT_EQ(stats_of({K::Paragraph{rt("a\x1f" "b!c_d\x7f" "e")}}).words, 1u);
    // Separators end words but still count as characters: a, NBSP, b, EM SPACE, c and é make 6.
    DocumentStats wide = stats_of({K::Paragraph{rt("a\xC2\xA0" "b\xE2\x80\x83" "c\xC3\xA9")}});  // NBSP, EM SPACE, é
    EXPECT_EQ(wide.words, 3u);
    EXPECT_EQ(wide.chars, 6u);
    DocumentStats br = stats_of({K::Paragraph{rt("ab\ncd")}});
    EXPECT_EQ(br.words, 2u);
    EXPECT_EQ(br.chars, 4u);
    std::vector<InlineRun> runs = {InlineRun{"see", {}, {}, {}},
                                   InlineRun::of_atom(FootnoteRef{"n", normalize_label("n")}),
                                   InlineRun{" and ", {}, {}, {}}, InlineRun::of_atom(InlineMath{"x", false})};
    DocumentStats atoms = stats_of({K::Paragraph{RichText::from_runs(runs)},
                                    K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{rt("note text")}})}});
    EXPECT_EQ(atoms.words, 5u);   // "see[^n]", "and", "$x$", "note", "text"
    EXPECT_EQ(atoms.chars, 24u);  // 7 + 5 + 3 + 9
    EXPECT_EQ(atoms.blocks, 2u);
}

TEST(EngineSnapshot, LinksAndMarksAtTheCaret) {
    std::vector<InlineRun> runs = {InlineRun{"ab", {}, std::string("L"), {}}, InlineRun{"cd", {}, {}, {}},
                                   InlineRun{"ef", {}, std::string("M"), {}}, InlineRun{"gh", {}, std::string("N"), {}}};
    EditorEngine e = engine_of({K::Paragraph{RichText::from_runs(runs)}});
    // The runs take two bytes each, so offset 2 is where L ends and offset 6 is where M meets N.
    put_caret(e, at(1, 2));
    EXPECT_EQ(snapshot::editor(e).link, "L");  // between a link run and a plain run
    put_caret(e, at(1, 6));
    EXPECT_EQ(snapshot::editor(e).link, "M");  // between two links: the earlier one
    std::vector<InlineRun> styled = {InlineRun{"ab", MarkSet(MarkSet::BOLD), {}, {}},
                                     InlineRun{"cd", MarkSet(MarkSet::BOLD | MarkSet::ITALIC), {}, {}}};
    EditorEngine f = engine_of({K::Paragraph{RichText::from_runs(styled)}});
    // The selection covers half of each run, and the snapshot keeps the marks both share, so
    // ITALIC drops out.
    select(f, at(1, 1), at(1, 3));
    EditorSnapshot s = snapshot::editor(f);
    EXPECT_TRUE(s.has_selection);
    EXPECT_EQ(s.marks, MarkSet(MarkSet::BOLD));
    EXPECT_TRUE(s.single_rich_field);
}

TEST(EngineSnapshot, CaretKindAndFlags) {
    TableData table = TableData::empty(3, 3);
    table.alignments[2] = ColumnAlign::Right;
    std::vector<InlineRun> runs = {InlineRun{"x", {}, {}, {}},
                                   InlineRun::of_atom(FootnoteRef{"n", normalize_label("n")})};
    EditorEngine e = engine_of({K::Table{table}, K::Paragraph{RichText::from_runs(runs)}, K::Paragraph{},
                                K::FootnoteDefinition{FootnoteDef::make("n", {K::BulletList{{ListItem{0, rt("i")}}}})}});
    // Row 2 is the last of three because the header counts as row 0, and column 2 is the one
    // aligned right above.
    put_caret(e, at(1, SubTarget::table_cell(2, 2), 0));
    EditorSnapshot s = snapshot::editor(e);
    ASSERT_TRUE(s.caret_kind.is<CaretKind::Table>());
    EXPECT_EQ(*s.caret_kind.as<CaretKind::Table>(), (CaretKind::Table{2, 2, 3, 3, ColumnAlign::Right}));
    EXPECT_FALSE(s.dirty);
    EXPECT_FALSE(s.can_undo);
    // "x" takes one byte and the call three, so offset 4 is right behind the call. Offset 0, tried
    // next, is one byte before it and no longer near.
    put_caret(e, at(2, 4));
    s = snapshot::editor(e);
    EXPECT_TRUE(s.near_footnote);
    put_caret(e, at(2, 0));
    EXPECT_FALSE(snapshot::editor(e).near_footnote);
    put_caret(e, at(3, 0));
    EXPECT_TRUE(snapshot::editor(e).in_empty_paragraph);
    // Block 4 is the definition, but the kind reported is that of the list inside it. Being in a
    // note is enough for near_footnote, with no call beside the caret.
    put_caret(e, at(4, SubTarget::footnote_child(0), 0));
    s = snapshot::editor(e);
    EXPECT_TRUE(s.caret_kind.is<CaretKind::BulletList>());
    EXPECT_TRUE(s.near_footnote);
    // Moving the caret left dirty and can_undo false; an edit sets both.
    type(e, "z");
    s = snapshot::editor(e);
    EXPECT_TRUE(s.dirty && s.can_undo && !s.can_redo);
    EXPECT_EQ(s.revision, e.document().revision());
    EXPECT_EQ(s.focus_block, BlockId{4});
}

}  // namespace
}  // namespace morv
