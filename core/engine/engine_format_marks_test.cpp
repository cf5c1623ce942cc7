// Marks and links over selections, at a collapsed caret, in cells and in footnote notes.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_internals.hpp"

#include "core/engine/testing/format_testing.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// Toggles marks and sets links, then compares the exact runs left in the document, so the merging
// of equal neighbours is part of what is checked. Over a range the commands rewrite runs and
// record undo entries. At a collapsed caret they change the stored marks or link in the selection,
// which the next typed text takes on, unless the caret sits in a link that SetLink can change. The
// constants are the command's mark numbers, while expected runs use MarkSet bits.
constexpr std::uint8_t BOLD = 0, ITALIC = 1, CODE = 2, STRIKE = 3;

// The label fills both fields of the reference. In offsets the call counts as three, which the
// ranges below rely on.
InlineRun note_call(std::string label) { return InlineRun::of_atom(FootnoteRef{label, label}); }

K para(std::vector<InlineRun> list) { return K::Paragraph{runs(std::move(list))}; }

// Measured on the body text, so atoms count with their full width and the result can be used as an
// end offset. It takes a block position, while at takes an id.
std::size_t length_of(const EditorEngine& e, std::size_t position) { return body_text(e, position).size(); }

// A partly marked range is marked in full first, and only a fully marked one is unmarked.
TEST(Marks, BoldOverMixedRunsMarksAllThenUnmarksAll) {
    EditorEngine e = engine_of({para({run("one "), run("two", MarkSet::BOLD), run(" three")})});
    select(e, at(1, 0), at(1, length_of(e, 0)));
    DispatchOutcome out = e.dispatch(EditCommand::ToggleMark{BOLD});
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(out.touched, std::vector<BlockId>{BlockId{1}});
    // Once all three runs are bold they are equal, so they come back as one.
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("one two three", MarkSet::BOLD)}));
    expect_reads_back(e);
    e.dispatch(EditCommand::ToggleMark{BOLD});
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("one two three")}));
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
}

// The plain space between two bold words is ignored when deciding, so the range counts as bold
// already and the toggle removes the mark.
TEST(Marks, BlankRunsDoNotCountAgainstAMarkedSelection) {
    EditorEngine e = engine_of({para({run("a", MarkSet::BOLD), run(" "), run("b", MarkSet::BOLD)})});
    select(e, at(1, 0), at(1, 3));
    e.dispatch(EditCommand::ToggleMark{BOLD});
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("a b")}));

    // All blank: marked only when every blank run carries the mark.
    EditorEngine w = engine_of({para({run("x"), run("  ")})});
    select(w, at(1, 1), at(1, 3));
    w.dispatch(EditCommand::ToggleMark{ITALIC});
    EXPECT_EQ(w.document().blocks()[0].kind, para({run("x"), run("  ", MarkSet::ITALIC)}));
}

// The code mark skips verbatim runs and images but still reaches the text on both sides, so one
// range can be marked with gaps.
TEST(Marks, CodeLeavesVerbatimTextAndImagesAlone) {
    InlineRun image = InlineRun::of_atom(InlineImage{"a.png", "alt", "", std::nullopt});
    EditorEngine e = engine_of({para({run("a"), run("<b>", MarkSet::VERBATIM), image, run("c")})});
    select(e, at(1, 0), at(1, length_of(e, 0)));
    e.dispatch(EditCommand::ToggleMark{CODE});
    EXPECT_EQ(e.document().blocks()[0].kind,
              para({run("a", MarkSet::CODE), run("<b>", MarkSet::VERBATIM), image, run("c", MarkSet::CODE)}));
    expect_reads_back(e);
}

TEST(Marks, OnlyAFootnoteCallSelectedChangesNothing) {
    EditorEngine e = engine_of({para({run("a"), note_call("1"), run("b")}),
                                K::FootnoteDefinition{FootnoteDef::make("1", {K::Paragraph{rt("n")}})}});
    // Offsets 1 to 4 cover exactly the call, which leaves no text to mark.
    select(e, at(1, 1), at(1, 4));
    DispatchOutcome out = e.dispatch(EditCommand::ToggleMark{BOLD});
    EXPECT_FALSE(out.document_changed);
    EXPECT_TRUE(e.history().undo_entries().empty());
}

// Without a range there is no text to change, so the toggle goes to the selection and adds no undo
// entry.
TEST(Marks, CollapsedCaretSetsTheStoredMarks) {
    EditorEngine e = engine_of({para({run("ab")})});
    put_caret(e, at(1, 1));
    DispatchOutcome out = e.dispatch(EditCommand::ToggleMark{ITALIC});
    EXPECT_FALSE(out.document_changed);
    EXPECT_TRUE(out.selection_changed);
    EXPECT_EQ(e.selection().stored_marks, MarkSet(MarkSet::ITALIC));
    e.dispatch(EditCommand::ToggleMark{ITALIC});
    EXPECT_EQ(e.selection().stored_marks, MarkSet());  // present and empty: overrides the neighbours
    EXPECT_TRUE(e.history().undo_entries().empty());

    EditorEngine v = engine_of({para({run("x"), run("<tag>", MarkSet::VERBATIM | MarkSet::BOLD)})});
    // Offset 3 lies two characters into the tag. The stored marks start from those of the run
    // around the caret, without VERBATIM, and the toggle adds ITALIC to the BOLD that remains.
    put_caret(v, at(1, 3));
    v.dispatch(EditCommand::ToggleMark{ITALIC});
    EXPECT_EQ(v.selection().stored_marks, MarkSet(MarkSet::BOLD | MarkSet::ITALIC));
    type(v, "q");
    // Typing splits the tag, so the runs are "x", "<t", "q" and "ag>", and the new text is at
    // index 2.
    EXPECT_EQ(v.document().blocks()[0].kind.rich(SubTarget::body())->runs[2], run("q", MarkSet::BOLD | MarkSet::ITALIC));
}

// The first and last blocks are marked only within the range, which splits their runs, and the
// list items between are marked whole. The code block keeps its plain text.
TEST(Marks, StrikeAcrossBlocksAndItems) {
    EditorEngine e = engine_of({K::Paragraph{rt("head")},
                                K::BulletList{{ListItem{0, rt("one")}, ListItem{0, rt("two")}}},
                                K::CodeBlock{"", "code"}, K::Heading{2, rt("tail")}});
    select(e, at(1, 2), at(4, 2));
    e.dispatch(EditCommand::ToggleMark{STRIKE});
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("he"), run("ad", MarkSet::STRIKE)}));
    EXPECT_EQ(e.document().blocks()[1].kind, K(K::BulletList{{ListItem{0, runs({run("one", MarkSet::STRIKE)})},
                                                          ListItem{0, runs({run("two", MarkSet::STRIKE)})}}}));
    EXPECT_EQ(e.document().blocks()[2].kind, K(K::CodeBlock{"", "code"}));
    EXPECT_EQ(e.document().blocks()[3].kind, K(K::Heading{2, runs({run("ta", MarkSet::STRIKE), run("il")})}));
    // All blocks touched by one toggle share an entry, so a single undo restores them together.
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    expect_reads_back(e);
    undo(e);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("head")}));
}

TEST(Marks, UnknownMarkAndPlainDocumentsDoNothing) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    select(e, at(1, 0), at(1, 2));
    // 4 is one past STRIKE, the highest mark number here.
    EXPECT_TRUE(e.dispatch(EditCommand::ToggleMark{4}).empty());
    EditorEngine p = engine_of({K::Paragraph{rt("ab")}}, true);
    select(p, at(1, 0), at(1, 2));
    EXPECT_TRUE(p.dispatch(EditCommand::ToggleMark{BOLD}).empty());
    EXPECT_TRUE(p.dispatch(EditCommand::SetLink{"https://a.test"}).empty());
}

TEST(Links, TargetsAreCleanedButKeptVerbatim) {
    struct Case {
        std::string target;
        // Empty when cleaning leaves nothing of the target, in which case the run must have no
        // link at all.
        std::optional<std::string> link;
    };
    // Control characters are dropped wherever they stand and blanks are trimmed at both ends, but
    // a space inside the target stays. The last target consists only of such characters, so it
    // sets no link.
    std::vector<Case> cases = {
        {"https://a.test/x?y=1#z", "https://a.test/x?y=1#z"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"  \thttps://a.test/a b \n", "https://a.test/a b"},
        {"https://a.\x01te\x7Fst", "https://a.test"},
        {" \x02 \t", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EditorEngine e = engine_of({K::Paragraph{rt("word")}});
        select(e, at(1, 0), at(1, 4));
        e.dispatch(EditCommand::SetLink{c.target});
        EXPECT_EQ(e.document().blocks()[0].kind, para({run("word", 0, c.link)}));
        expect_reads_back(e);
    }
}

TEST(Links, CollapsedCaretChangesTheWholeLinkItSitsIn) {
    EditorEngine e = engine_of({para({run("see "), run("here", MarkSet::BOLD, "https://old.test"),
                                      run("now", 0, "https://old.test"), run(" end")})});
    // The text before the link is 4 long and the linked runs are 4 and 3, so 4 + 4 + 3 = 11 is the
    // very end of the link and still counts as inside. The two runs differ in marks but share a
    // target, so they change together.
    put_caret(e, at(1, 11));  // the link's last boundary
    e.dispatch(EditCommand::SetLink{"https://new.test"});
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("see "), run("here", MarkSet::BOLD, "https://new.test"),
                                               run("now", 0, "https://new.test"), run(" end")}));
    put_caret(e, at(1, 6));
    // A target that is empty after cleaning removes the link.
    e.dispatch(EditCommand::SetLink{" \x01 "});
    // Without its link "now" equals the plain run after it and merges with it, while "here" stays
    // apart because it is bold.
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("see "), run("here", MarkSet::BOLD), run("now end")}));
    expect_reads_back(e);
}

// With no link around the caret, the target is kept in the selection for the next typed text. The
// letters on both sides stay unlinked.
TEST(Links, CollapsedCaretOutsideALinkSetsTheTypingLink) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    put_caret(e, at(1, 1));
    DispatchOutcome out = e.dispatch(EditCommand::SetLink{"https://a.test"});
    EXPECT_FALSE(out.document_changed);
    EXPECT_EQ(e.selection().stored_link, "https://a.test");
    type(e, "X");
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("a"), run("X", 0, "https://a.test"), run("b")}));
}

TEST(Links, FootnoteCallsKeepTheirLink) {
    EditorEngine e = engine_of({para({run("ab"), note_call("n"), run("cd")}),
                                K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{rt("note")}})}});
    // The call takes offsets 2 to 5, so 1 to 6 covers "b", the call and "c". The call is skipped
    // and the text around it is linked.
    select(e, at(1, 1), at(1, 6));
    e.dispatch(EditCommand::SetLink{"https://a.test"});
    EXPECT_EQ(e.document().blocks()[0].kind, para({run("a"), run("b", 0, "https://a.test"), note_call("n"),
                                               run("c", 0, "https://a.test"), run("d")}));
    expect_reads_back(e);
}

TEST(Links, CellRectangleLinksEveryNonEmptyCell) {
    TableData t = TableData::empty(3, 2);
    t.header = {rt("h1"), rt("h2")};
    t.rows = {{rt("a"), RichText{}}, {rt("c"), rt("d")}};
    EditorEngine e = engine_of({K::Table{t}});
    // The two corners are top right and bottom left, so the rectangle has to be worked out from
    // both: rows 0 to 1, columns 0 to 1. Row 0 is the header, and whole cells are linked although
    // both offsets are 0.
    select(e, at(1, SubTarget::table_cell(0, 1), 0), at(1, SubTarget::table_cell(1, 0), 0));
    e.dispatch(EditCommand::SetLink{"https://a.test"});
    const TableData& d = e.document().blocks()[0].kind.as<K::Table>()->data;
    EXPECT_EQ(d.header[0], runs({run("h1", 0, "https://a.test")}));
    EXPECT_EQ(d.header[1], runs({run("h2", 0, "https://a.test")}));
    EXPECT_EQ(d.rows[0][0], runs({run("a", 0, "https://a.test")}));
    // An empty cell has no text that could carry a link and must not gain an empty run.
    EXPECT_EQ(d.rows[0][1], RichText{});
    // Table row 2 is stored as rows[1], because the header is kept separately, and it lies below
    // the rectangle.
    EXPECT_EQ(d.rows[1][0], rt("c"));
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    expect_reads_back(e);
}

TEST(Links, SelectionFromANoteIntoTheBodyStaysInTheNote) {
    EditorEngine e = engine_of({K::FootnoteDefinition{FootnoteDef::make("1", {K::Paragraph{rt("note")}})},
                                K::Paragraph{rt("body")}});
    // SetSelection keeps both ends on one side of a note; other paths may not.
    EngineInternals::state(e).selection = Selection{at(1, SubTarget::footnote_child(0), 2), at(2, 2), std::nullopt, std::nullopt};
    e.dispatch(EditCommand::ToggleMark{BOLD});
    const auto* def = e.document().blocks()[0].kind.as<K::FootnoteDefinition>();
    ASSERT_NE(def, nullptr);
    // The range ends with the note's own text: marking starts at offset 2, runs to the end of
    // "note" and never reaches the body.
    EXPECT_EQ(def->def.children[0], para({run("no"), run("te", MarkSet::BOLD)}));
    EXPECT_EQ(e.document().blocks()[1].kind, K(K::Paragraph{rt("body")}));
}

}  // namespace
}  // namespace morv
