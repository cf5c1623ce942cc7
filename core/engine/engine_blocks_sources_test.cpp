// Code languages, container and embed sources, inline math and math block TeX.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// Text made of a single formula without marks. Such an atom takes up three offsets, which explains
// the caret positions expected in the tests below.
RichText math(std::string tex, bool display = false, std::optional<std::string> link = {}) {
    return RichText::from_runs({InlineRun::of_atom(InlineMath{std::move(tex), display}, MarkSet{}, std::move(link))});
}

RichText cat(std::vector<RichText> parts) {
    RichText out;
    for (RichText& p : parts)
        out.append(p);
    return out;
}

TEST(SetCodeLanguage, Cases) {
    struct Case {
        const char* info;
        BlockKind want;
        // Whether the command should change the document and leave an undo entry; the two are
        // expected to go together.
        bool recorded;
    };
    // The info string is trimmed, and tabs and line breaks inside it become spaces. "chart" as
    // first word turns the code into an embed, but the match is case-sensitive, so "Chart" stays
    // code. "py " trims to the language already set, so nothing is recorded.
    const Case cases[] = {
        {"  chart  ", K::FencedEmbed{"chart", "a = 1"}, true},
        {"chart\tbar", K::FencedEmbed{"chart bar", "a = 1"}, true},
        {"Chart", K::CodeBlock{"Chart", "a = 1"}, true},
        {"py ", K::CodeBlock{"py", "a = 1"}, false},
        {"c\nd", K::CodeBlock{"c d", "a = 1"}, true},
    };
    for (const Case& c : cases) {
        EditorEngine e = engine_of({K::CodeBlock{"py", "a = 1"}, K::Paragraph{rt("z")}});
        put_caret(e, at(1, 3));
        DispatchOutcome out = e.dispatch(EditCommand::SetCodeLanguage{c.info, BlockId{1}});
        EXPECT_EQ(e.document().blocks()[0].kind, c.want) << c.info;
        EXPECT_EQ(out.document_changed, c.recorded) << c.info;
        EXPECT_EQ(e.history().can_undo(), c.recorded) << c.info;
        // The caret that stood in the code is valid wherever it landed.
        EXPECT_EQ(e.selection().focus.clamped(e.document()), e.selection().focus) << c.info;
        e.document().assert_invariants();
    }
    EditorEngine e = engine_of({K::Paragraph{rt("z")}});
    // A paragraph has no language and block 9 does not exist; both commands must come back empty.
    EXPECT_TRUE(e.dispatch(EditCommand::SetCodeLanguage{"c", BlockId{1}}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::SetCodeLanguage{"c", BlockId{9}}).empty());
}

TEST(SetContainerSource, DefinitionsAreReadAgainAndOtherTextIsKeptInTheSource) {
    std::string source = "[^a]: first\r\n\r\nloose paragraph\r\n\r\n[^b]: second\r\n";
    BlockKind container = K::FootnoteContainer{"old", {FootnoteDef::make("x", {})}};
    EditorEngine e = engine_of({K::Paragraph{rt("p")}, container});
    // The caret stands in the old note "x", which the new source replaces, so the command has to
    // find it another place.
    put_caret(e, at(2, SubTarget::nested_footnote(0, 0), 0));
    e.dispatch(EditCommand::SetContainerSource{source, BlockId{2}});
    const auto* c = e.document().blocks()[1].kind.as<K::FootnoteContainer>();
    ASSERT_NE(c, nullptr);
    // The source keeps the whole text with its line endings turned into "\n", including the
    // paragraph that belongs to no note.
    EXPECT_EQ(c->source, "[^a]: first\n\nloose paragraph\n\n[^b]: second\n");
    ASSERT_EQ(c->notes.size(), 2u);
    EXPECT_EQ(c->notes[0].label, "a");
    EXPECT_EQ(c->notes[0].children, (std::vector<BlockKind>{K::Paragraph{rt("first")}}));
    EXPECT_EQ(c->notes[1].label, "b");
    // The loose paragraph lives on in the container's source only and does not become a block of
    // its own.
    EXPECT_EQ(e.document().blocks().size(), 2u);
    EXPECT_EQ(e.selection().focus.clamped(e.document()), e.selection().focus);
    e.document().assert_invariants();
}

TEST(SetContainerSource, NoDefinitionsMakesARawEmbedThatStaysOne) {
    BlockKind container = K::FootnoteContainer{"old", {FootnoteDef::make("x", {})}};
    EditorEngine e = engine_of({K::Paragraph{rt("p")}, container});
    put_caret(e, at(2, SubTarget::nested_footnote(0, 0), 0));
    e.dispatch(EditCommand::SetContainerSource{"just *text*", BlockId{2}});
    EXPECT_EQ(e.document().blocks()[1].kind, (K{K::FencedEmbed{"raw-markdown", "just *text*"}}));
    // The note that held the caret is gone, so the caret goes to the start of the embed that took
    // its place.
    EXPECT_EQ(e.selection().focus, at(2, SubTarget::body(), 0));
    // The change goes one way: an embed that is given a definition keeps its kind and stores the
    // text as it is.
    e.dispatch(EditCommand::SetContainerSource{"[^a]: now a note\n", BlockId{2}});
    EXPECT_EQ(e.document().blocks()[1].kind, (K{K::FencedEmbed{"raw-markdown", "[^a]: now a note\n"}}));
    EXPECT_TRUE(e.dispatch(EditCommand::SetContainerSource{"x", BlockId{1}}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::SetContainerSource{"x", BlockId{8}}).empty());
}

TEST(SetContainerSource, ReferencesToNotesElsewhereStayReferences) {
    Document doc = parse_markdown("body[^out]\n\n[^out]: outside\n\n> [^in]: inside\n");
    EditorEngine e(std::move(doc));
    std::optional<BlockId> container;
    for (const Block& b : e.document().blocks())
        if (b.kind.is<K::FootnoteContainer>())
            container = b.id;
    ASSERT_TRUE(container.has_value()) << "a definition inside a quote reads as a container";
    // The new source calls a note defined outside the container. It can be read as a call only if
    // the labels of the whole document are known while this piece is parsed.
    e.dispatch(EditCommand::SetContainerSource{"[^in]: see[^out]\n", *container});
    const auto* c = e.document().block(*container)->kind.as<K::FootnoteContainer>();
    ASSERT_NE(c, nullptr);
    const auto* p = c->notes.at(0).children.at(0).as<K::Paragraph>();
    ASSERT_NE(p, nullptr);
    // One run for "see" and one for the call. With an unknown label, "[^out]" would have stayed
    // literal text and there would be no atom.
    ASSERT_EQ(p->text.runs.size(), 2u);
    EXPECT_TRUE(p->text.runs[1].atom.has_value());
}

TEST(InsertInlineMath, AtTheCaret) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    put_caret(e, at(1, 1));
    e.dispatch(EditCommand::InsertInlineMath{"", false});
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::Paragraph{cat({rt("a"), math(""), rt("b")})}}));
    // Empty TeX still inserts a formula. It covers offsets 1 to 4, and the caret ends up right
    // behind it.
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 4)));
}

TEST(InsertInlineMath, TakesTheLinkButNotTheMarks) {
    RichText linked = RichText::from_runs({InlineRun{"link", {}, "u", std::nullopt}});
    RichText bold = RichText::from_runs({InlineRun{"bold", MarkSet{MarkSet::BOLD}, std::nullopt, std::nullopt}});
    EditorEngine e = engine_of({K::Paragraph{linked}, K::Paragraph{bold}});
    put_caret(e, at(1, 2));
    e.dispatch(EditCommand::InsertInlineMath{"x\r\ny", true});
    const RichText* t = e.document().blocks()[0].kind.rich(SubTarget::body());
    // The caret at 2 splits "link" into "li" and "nk" with the formula between them, so the link
    // runs on through all three runs.
    ASSERT_EQ(t->runs.size(), 3u);
    EXPECT_EQ(t->runs[1], InlineRun::of_atom(InlineMath{"x\ny", true}, MarkSet{}, "u"));
    put_caret(e, at(2, 2));
    e.dispatch(EditCommand::InsertInlineMath{"z", false});
    EXPECT_TRUE(e.document().blocks()[1].kind.rich(SubTarget::body())->runs[1].marks.empty());
}

TEST(InsertInlineMath, CodeImagesAndNotes) {
    EditorEngine code = engine_of({K::Paragraph{rt("ab")}, K::CodeBlock{"", "xy"}});
    put_caret(code, at(2, 1));
    // Code cannot hold a formula, so a plain caret there makes the command do nothing at all.
    EXPECT_TRUE(code.dispatch(EditCommand::InsertInlineMath{"x", false}).empty());
    // A selection in the code: deleted, nothing inserted, one entry.
    select(code, at(2, 0), at(2, 1));
    DispatchOutcome out = code.dispatch(EditCommand::InsertInlineMath{"x", false});
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(code.history().undo_entries().size(), 1u);
    EXPECT_EQ(code.document().blocks()[1].kind, (K{K::CodeBlock{"", "y"}}));
    EXPECT_EQ(code.document().blocks()[0].kind, (K{K::Paragraph{rt("ab")}}));

    EditorEngine image = engine_of({K::Image{"p.png", "", ""}});
    // An image has no text to insert into, so a new paragraph below it takes the formula. The
    // caret was never set here; the engine starts on this only block.
    image.dispatch(EditCommand::InsertInlineMath{"x", false});
    ASSERT_EQ(image.document().blocks().size(), 2u);
    EXPECT_EQ(image.document().blocks()[1].kind, (K{K::Paragraph{math("x")}}));
    EXPECT_EQ(image.selection(), Selection::caret(at(2, 3)));

    BlockKind def = K::FootnoteDefinition{FootnoteDef::make("1", {K::Image{"p.png", "", ""}})};
    EditorEngine note = engine_of({K::Paragraph{rt("a")}, def});
    put_caret(note, at(2, SubTarget::footnote_child(0), 0));
    // Unlike the image at the top level, an image inside a note gets no new paragraph, and the
    // command does nothing.
    EXPECT_TRUE(note.dispatch(EditCommand::InsertInlineMath{"x", false}).empty());
}

TEST(SetInlineMath, ReplaceKeepsDisplayAndLinkBlankRemoves) {
    RichText text = cat({rt("a"), RichText::from_runs({InlineRun::of_atom(InlineMath{"old", true},
                                                                           MarkSet{MarkSet::BOLD}, "u")}),
                         rt("b")});
    EditorEngine e = engine_of({K::Paragraph{text}});
    // Here "a" covers offset 0 to 1, the formula 1 to 4 and "b" 4 to 5, so 2 falls inside the
    // formula. Its display form and link survive the replacement, while the bold mark is dropped.
    e.dispatch(EditCommand::SetInlineMath{SubTarget::body(), "new\r", BlockId{1}, 2});
    EXPECT_EQ(e.document().blocks()[0].kind.rich(SubTarget::body())->runs[1],
              InlineRun::of_atom(InlineMath{"new\n", true}, MarkSet{}, "u"));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 4)));
    // Offsets outside an atom, other fields, vanished blocks: nothing.
    EXPECT_TRUE(e.dispatch(EditCommand::SetInlineMath{SubTarget::body(), "z", BlockId{1}, 0}).empty());
    // Offset 4 is already behind the formula and misses it, while its first offset, 1, counts as a
    // hit in the removal below.
    EXPECT_TRUE(e.dispatch(EditCommand::SetInlineMath{SubTarget::body(), "z", BlockId{1}, 4}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::SetInlineMath{SubTarget::list_item(0), "z", BlockId{1}, 1}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::SetInlineMath{SubTarget::body(), "z", BlockId{5}, 1}).empty());
    // TeX of nothing but blanks removes the formula. The text on either side joins into one run
    // again, and the caret stays where the formula began.
    e.dispatch(EditCommand::SetInlineMath{SubTarget::body(), " \t ", BlockId{1}, 1});
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::Paragraph{rt("ab")}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 1)));
}

TEST(SetMathBlockTex, LineEndingsAndVanishedTargets) {
    EditorEngine e = engine_of({K::MathBlock{"a"}, K::Paragraph{rt("z")}});
    put_caret(e, at(2, 1));
    // A "\r\n" pair becomes one line break, not two, and a lone "\r" becomes one as well.
    DispatchOutcome out = e.dispatch(EditCommand::SetMathBlockTex{"a\r\nb\rc\r\n", BlockId{1}});
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::MathBlock{"a\nb\nc\n"}}));
    EXPECT_FALSE(out.selection_changed);
    // The TeX equals what the block now holds, so nothing changes. Together with the two wrong
    // targets below, this is why only one undo entry is expected at the end.
    EXPECT_TRUE(e.dispatch(EditCommand::SetMathBlockTex{"a\nb\nc\n", BlockId{1}}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::SetMathBlockTex{"x", BlockId{2}}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::SetMathBlockTex{"x", BlockId{3}}).empty());
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
}

TEST(SetEmbedSource, ReplacedAndCleaned) {
    EditorEngine e = engine_of({K::FencedEmbed{"chart", "a"}, K::Paragraph{rt("z")}});
    // The container command serves embeds too. The kind "chart" stays, the line ending is
    // normalized and the control character is dropped.
    e.dispatch(EditCommand::SetContainerSource{"b\r\nc\x01", BlockId{1}});
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::FencedEmbed{"chart", "b\nc"}}));
}

}  // namespace
}  // namespace morv
