// Pasting fragments read from Markdown: flow into text, splits, merges into containers, the text
// path for code and cells, and pasted footnotes with fresh labels or reused definitions.
#include <gtest/gtest.h>

#include "core/engine/paste.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "core/model/label.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

std::vector<BlockKind> kinds_of(const Document& doc) {
    std::vector<BlockKind> out;
    for (const Block& b : doc.blocks())
        out.push_back(b.kind);
    return out;
}

std::vector<BlockKind> md(std::string_view text) { return parse_block_kinds(text, {}); }

// The fragment is read before it is dispatched, so the engine receives block kinds and never sees
// the Markdown text.
DispatchOutcome paste(EditorEngine& e, std::string_view markdown, std::span<const std::string> labels = {}) {
    return e.dispatch(EditCommand::Paste{parse_block_kinds(markdown, labels)});
}

// The document written out and read back.
Document read_again(const EditorEngine& e) { return parse_markdown(serialize_markdown(e.document())); }

// The labels of the footnote calls of a field, in order.
std::vector<std::string> call_labels(const BlockKind& kind) {
    // Fields without rich text are skipped. The label is returned as written, not normalised, so a
    // call typed as [^A] shows up as "A" even when its definition is "a".
    std::vector<std::string> out;
    for (const auto& [sub, field] : kind.fields())
        if (const RichText* rt = field.rich())
            for (const InlineRun& run : rt->runs)
                if (run.atom)
                    if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom))
                        out.push_back(ref->label);
    return out;
}

// "label: text of its first paragraph" for every footnote definition block, in order.
std::vector<std::string> definitions(const Document& doc) {
    // Lists top-level definitions alone, so notes in containers are not seen. The first child of a
    // note must have a body field. A call inside that text appears as the character U+FFFC.
    std::vector<std::string> out;
    for (const Block& b : doc.blocks())
        if (const auto* d = b.kind.as<K::FootnoteDefinition>())
            out.push_back(d->def.label + ": " + d->def.children.at(0).field(SubTarget::body())->text());
    return out;
}

// ---- Flow, splits and joins ----

TEST(PasteProse, OneParagraphIntoAHeadingStaysOnOneLine) {
    // A heading holds one line, so the hard break in the fragment turns into a space. The caret
    // follows the pasted text: "a" plus "x y" is offset 4.
    EditorEngine e = engine_of({K::Heading{2, rt("ab")}});
    put_caret(e, at(1, 1));
    paste(e, "x  \ny");  // a hard break
    EXPECT_EQ(kinds_of(e.document()), (std::vector<BlockKind>{K::Heading{2, rt("ax yb")}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 4)));
}

// The paragraph is cut at the caret, then "A" joins its first half and "B" its second. The caret
// stays between "B" and "y", where typing would go on.
TEST(PasteProse, TwoParagraphsJoinTheHalves) {
    EditorEngine e = engine_of({K::Paragraph{rt("xy")}});
    put_caret(e, at(1, 1));
    paste(e, "A\n\nB");
    EXPECT_EQ(kinds_of(e.document()), (std::vector<BlockKind>{K::Paragraph{rt("xA")}, K::Paragraph{rt("By")}}));
    EXPECT_EQ(e.selection(), Selection::caret(TextPoint{e.document().blocks()[1].id, SubTarget::body(), 1}));
}

// With the caret at the start, the half before it is empty and "A" fills it, so no empty paragraph
// is left above the pasted text.
TEST(PasteProse, ThreeParagraphsAtTheStart) {
    EditorEngine e = engine_of({K::Paragraph{rt("T")}});
    paste(e, "A\n\nB\n\nC");
    EXPECT_EQ(kinds_of(e.document()),
              (std::vector<BlockKind>{K::Paragraph{rt("A")}, K::Paragraph{rt("B")}, K::Paragraph{rt("CT")}}));
    EXPECT_EQ(e.selection().focus.offset, 1u);
    EXPECT_EQ(e.selection().focus.block, e.document().blocks()[2].id);
}

// A table can't join the empty first half as a paragraph would, so that half is removed instead of
// staying as a blank line. The text "T" then lives in the second half, which is a new block, and
// the caret goes to its end.
TEST(PasteProse, TableAtTheStartOfAParagraph) {
    EditorEngine e = engine_of({K::Paragraph{rt("T")}, K::Paragraph{rt("z")}});
    paste(e, "| a |\n| - |\n| b |\n");
    ASSERT_EQ(e.document().blocks().size(), 3u);
    EXPECT_TRUE(e.document().blocks()[0].kind.is<K::Table>());
    EXPECT_EQ(e.document().blocks()[1].kind, (K{K::Paragraph{rt("T")}}));
    EXPECT_NE(e.document().blocks()[1].id, BlockId{1});  // the emptied paragraph went
    EXPECT_EQ(e.selection(), Selection::caret(TextPoint{e.document().blocks()[1].id, SubTarget::body(), 1}));
}

// A list can't go inside a quote, so the quote is cut in two around it. The rest of the paragraph
// at the caret and the paragraphs after it move to the second quote.
TEST(PasteProse, ListIntoAQuoteSplitsTheQuote) {
    EditorEngine e = engine_of({K::BlockQuote{{rt("ab"), rt("c")}}});
    put_caret(e, at(1, SubTarget::quote_paragraph(0), 1));
    paste(e, "- x\n- y\n");
    EXPECT_EQ(kinds_of(e.document()),
              (std::vector<BlockKind>{K::BlockQuote{{rt("a")}}, K::BulletList{{ListItem{0, rt("x")}, ListItem{0, rt("y")}}},
                                      K::BlockQuote{{rt("b"), rt("c")}}}));
}

// The first part shows the numbers 3 and 4 at the top level, for "a" and "c"; the nested "b"
// doesn't count. The second part therefore starts at 5 and the numbering runs on across the
// heading.
TEST(PasteProse, OrderedListSplitKeepsNumbering) {
    EditorEngine e = engine_of({K::OrderedList{3, {ListItem{0, rt("a")}, ListItem{1, rt("b")}, ListItem{0, rt("cd")},
                                                   ListItem{0, rt("e")}}}});
    put_caret(e, at(1, SubTarget::list_item(2), 1));
    paste(e, "# H");
    EXPECT_EQ(kinds_of(e.document()),
              (std::vector<BlockKind>{K::OrderedList{3, {ListItem{0, rt("a")}, ListItem{1, rt("b")}, ListItem{0, rt("c")}}},
                                      K::Heading{1, rt("H")},
                                      K::OrderedList{5, {ListItem{0, rt("d")}, ListItem{0, rt("e")}}}}));
}

// ---- Merging into lists, quotes and callouts ----

TEST(PasteMerge, ParagraphsBecomeSiblingItems) {
    // The paragraphs join the list instead of splitting it: "X" flows into the item at the caret,
    // and "Y" becomes a new item at the same depth 1 and takes the rest of the old text.
    EditorEngine e = engine_of({K::BulletList{{ListItem{0, rt("a")}, ListItem{1, rt("bc")}}}});
    put_caret(e, at(1, SubTarget::list_item(1), 1));
    paste(e, "X\n\nY");
    EXPECT_EQ(e.document().blocks()[0].kind,
              (K{K::BulletList{{ListItem{0, rt("a")}, ListItem{1, rt("bX")}, ListItem{1, rt("Yc")}}}}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(2), 1)));
}

// Depths are added to that of the item at the caret, which is 4. "p" flows into that item, "q"
// becomes 4 + 1 = 5, and "r" would be 6 but is held at the limit of 5.
TEST(PasteMerge, NestedListKeepsRelativeDepthsUpToFive) {
    BlockKind deep = K::BulletList{{ListItem{0, rt("0")}, ListItem{1, rt("1")}, ListItem{2, rt("2")},
                                    ListItem{3, rt("3")}, ListItem{4, rt("4")}}};
    EditorEngine e = engine_of({deep});
    put_caret(e, at(1, SubTarget::list_item(4), 1));
    paste(e, "- p\n  - q\n    - r\n");
    const auto* list = e.document().blocks()[0].kind.as<K::BulletList>();
    ASSERT_NE(list, nullptr);
    std::vector<std::uint8_t> depths;
    for (const ListItem& item : list->items)
        depths.push_back(item.depth);
    EXPECT_EQ(depths, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 5}));
    e.document().assert_invariants();
}

// The first pasted item flows into the existing one, whose own box wins, so "abdone" stays
// unchecked although the fragment had it ticked. The second arrives as a new item.
TEST(PasteMerge, TaskItemsKeepTheirBoxesInATaskList) {
    EditorEngine e = engine_of({K::TaskList{{TaskItem{0, false, rt("ab")}}}});
    put_caret(e, at(1, SubTarget::list_item(0), 2));
    paste(e, "- [x] done\n- [ ] open\n");
    EXPECT_EQ(e.document().blocks()[0].kind,
              (K{K::TaskList{{TaskItem{0, false, rt("abdone")}, TaskItem{0, false, rt("open")}}}}));
}

// ---- Text path ----

TEST(PasteText, CodeBlocksAndCellsTakePlainText) {
    EditorEngine code = engine_of({K::CodeBlock{"", "ab"}});
    put_caret(code, at(1, 1));
    // The markup is dropped and the text kept, with one line for each pasted block, so the heading
    // and the list item become two lines of code.
    paste(code, "# Title\n\n- item *one*\n");
    EXPECT_EQ(code.document().blocks()[0].kind, (K{K::CodeBlock{"", "aTitle\nitem oneb"}}));

    EditorEngine cell = engine_of({K::Table{TableData::empty(2, 2)}});
    put_caret(cell, at(1, SubTarget::table_cell(1, 0), 0));
    // A cell keeps its text on one line, so the two paragraphs are joined with a space.
    paste(cell, "one\n\ntwo");
    EXPECT_EQ(cell.document().blocks()[0].kind.field(SubTarget::table_cell(1, 0))->text(), "one two");
    cell.document().assert_invariants();
}

// A plain-text document holds nothing but paragraphs, so the rule arrives as the characters "---"
// in one of its own.
TEST(PasteText, PlainDocumentsGetTheText) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}}, true);
    put_caret(e, at(1, 1));
    paste(e, "x\n\n---\n\ny");
    EXPECT_EQ(kinds_of(e.document()),
              (std::vector<BlockKind>{K::Paragraph{rt("ax")}, K::Paragraph{rt("---")}, K::Paragraph{rt("yb")}}));
    e.document().assert_invariants();
}

// ---- Recording ----

TEST(PasteRecording, EmptyParagraphsChangeNothing) {
    // A fragment without content must not leave an undo step behind, whether it is made of empty
    // paragraphs or read from blank text.
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    EXPECT_TRUE(e.dispatch(EditCommand::Paste{{K::Paragraph{}, K::Paragraph{}}}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::Paste{md("\n\n  \n")}).empty());
    EXPECT_FALSE(e.history().can_undo());
}

// The paste closes the typing before it and is not extended by the typing after it. The first undo
// takes back "f" and the second the whole paste, which leaves the "c" typed earlier.
TEST(PasteRecording, OneEntryNeverMergedWithTyping) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    put_caret(e, at(1, 2));
    type(e, "c");
    paste(e, "d\n\ne");
    type(e, "f");
    ASSERT_EQ(e.history().undo_entries().size(), 3u);
    undo(e);
    undo(e);
    EXPECT_EQ(kinds_of(e.document()), (std::vector<BlockKind>{K::Paragraph{rt("abc")}}));
}

// The block is handed over directly, without the Markdown reader, so it is the paste itself that
// removes the control character and the byte order mark.
TEST(PasteRecording, ControlCharactersAreCleaned) {
    EditorEngine e = engine_of({K::Paragraph{rt("ab")}});
    put_caret(e, at(1, 1));
    e.dispatch(EditCommand::Paste{{K::Paragraph{rt("x\x01y\xEF\xBB\xBF")}}});
    EXPECT_EQ(kinds_of(e.document()), (std::vector<BlockKind>{K::Paragraph{rt("axyb")}}));
}

// ---- Footnotes ----

TEST(PasteNotes, CollidingLabelGetsTheSmallestFreeNumber) {
    // Both texts define 1 with different content, so the pasted definition and its call move to 2
    // together. The definition goes to the end of the document and not next to the pasted text.
    EditorEngine e(parse_markdown("x[^1]\n\n[^1]: mine\n\nend\n"));
    put_caret(e, TextPoint::block_end(e.document(), 2));
    paste(e, "y[^1]\n\n[^1]: theirs\n");
    Document again = read_again(e);
    ASSERT_EQ(again.blocks().size(), 4u);
    EXPECT_EQ(call_labels(again.blocks()[0].kind), (std::vector<std::string>{"1"}));
    EXPECT_EQ(again.blocks()[2].kind.field(SubTarget::body())->text(), "endy\xEF\xBF\xBC");
    EXPECT_EQ(call_labels(again.blocks()[2].kind), (std::vector<std::string>{"2"}));
    EXPECT_EQ(definitions(again), (std::vector<std::string>{"1: mine", "2: theirs"}));
    EXPECT_TRUE(again.blocks()[3].kind.is<K::FootnoteDefinition>());  // appended at the end
    EXPECT_EQ(again.notes().number("2"), std::optional<std::size_t>(2));
}

// Labels are matched without regard to case, so the pasted [^A] belongs to the existing "a". As
// the two definitions are equal, none is added. The call keeps its written form and still counts
// as a call of "a".
TEST(PasteNotes, IdenticalDefinitionIsReused) {
    EditorEngine e(parse_markdown("x[^a]\n\n[^a]: same *text*\n\nend\n"));
    put_caret(e, TextPoint::block_end(e.document(), 2));
    paste(e, "y[^A]\n\n[^a]: same *text*\n");
    Document again = read_again(e);
    EXPECT_EQ(definitions(again), (std::vector<std::string>{"a: same text"}));
    EXPECT_EQ(call_labels(again.blocks()[2].kind), (std::vector<std::string>{"A"}));
    EXPECT_EQ(again.notes().calls("a").size(), 2u);
}

// The pasted note 1 looks the same as the existing one, but it calls note 2, whose pasted text
// differs and gets the label 3. Reusing the old note 1 would send the reader to the wrong note, so
// the pasted one is added as 4 with its inner call changed to 3. The definitions keep the order of
// the fragment, so 4 comes before 3.
TEST(PasteNotes, ReusedDefinitionThatCallsARelabelledNoteIsRelabelledToo) {
    EditorEngine e(parse_markdown("x[^1] z[^2]\n\n[^1]: see[^2]\n\n[^2]: two\n\nend\n"));
    put_caret(e, TextPoint::block_end(e.document(), 3));
    paste(e, "y[^1]\n\n[^1]: see[^2]\n\n[^2]: other two\n");
    Document again = read_again(e);
    EXPECT_EQ(call_labels(again.blocks()[3].kind), (std::vector<std::string>{"4"}));
    EXPECT_EQ(definitions(again),
              (std::vector<std::string>{"1: see\xEF\xBF\xBC", "2: two", "4: see\xEF\xBF\xBC", "3: other two"}));
    const auto* four = again.blocks()[4].kind.as<K::FootnoteDefinition>();
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(call_labels(four->def.children[0]), (std::vector<std::string>{"3"}));
}

// Label 1 is taken, 2 is typed literally in the document and 3 in the fragment. A definition with
// either number would turn that typed text into a call when read back, so 4 is used.
TEST(PasteNotes, FreshLabelsSkipLiteralReferencesInBothTexts) {
    EditorEngine e(parse_markdown("x[^1] typed \\[^2]\n\n[^1]: mine\n"));
    put_caret(e, TextPoint::block_end(e.document(), 0));
    paste(e, "q [^1] and typed \\[^3]\n\n[^1]: theirs\n");
    EXPECT_EQ(definitions(read_again(e)), (std::vector<std::string>{"1: mine", "4: theirs"}));
}

// With nothing to put at the caret, the selected "b" is neither replaced nor deselected. The
// definition is still added, as one history entry.
TEST(PasteNotes, OnlyDefinitionsKeepTheSelection) {
    EditorEngine e = engine_of({K::Paragraph{rt("abc")}});
    Selection sel{at(1, 1), at(1, 2), std::nullopt, std::nullopt};
    e.dispatch(EditCommand::SetSelection{sel});
    paste(e, "[^n]: a note\n");
    EXPECT_EQ(e.selection(), sel);
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::Paragraph{rt("abc")}}));
    EXPECT_EQ(definitions(e.document()), (std::vector<std::string>{"n: a note"}));
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
}

// Code can't hold calls or definitions, so the call is written out as [^1] and the note arrives as
// its text alone, with no definition block added.
TEST(PasteNotes, DefinitionsIntoCodeArriveAsText) {
    EditorEngine e = engine_of({K::CodeBlock{"", ""}});
    paste(e, "y[^1]\n\n[^1]: note\n");
    EXPECT_EQ(e.document().blocks().size(), 1u);
    EXPECT_EQ(e.document().blocks()[0].kind, (K{K::CodeBlock{"", "y[^1]\nnote"}}));
}

// ---- Relabelling raw sources, read again ----

TEST(RelabelPasted, ContainerSourceAndNotes) {
    // The container has both a source text and parsed notes, and both have to get the new label.
    // In the source, the definition and the real call change, while the code span and the escaped
    // form are plain text and stay.
    FootnoteRenames renames{{"a", "3"}};
    std::set<std::string, std::less<>> defined{"a"};
    BlockKind container = K::FootnoteContainer{"[^a]: see [^a] and `[^a]` and \\[^a]\n",
                                               {FootnoteDef::make("a", {K::Paragraph{rt("see")}})}};
    relabel_pasted_block(container, renames, defined);
    const auto* c = container.as<K::FootnoteContainer>();
    EXPECT_EQ(c->source, "[^3]: see [^3] and `[^a]` and \\[^a]\n");
    EXPECT_EQ(c->notes[0].label, "3");
    EXPECT_EQ(c->notes[0].key, "3");
    // Reading the new source again shows that it still forms a single definition and that its
    // label agrees with that of the notes.
    std::vector<BlockKind> read = md(c->source);
    ASSERT_EQ(read.size(), 1u);
    const auto* d = read[0].as<K::FootnoteDefinition>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->def.key, "3");
    EXPECT_EQ(call_labels(d->def.children.at(0)), (std::vector<std::string>{"3"}));
}

// The known set holds labels defined outside the embed. The first case is renamed with an empty
// set because the source defines the label itself. An undefined label is renamed only when it is
// in that set.
TEST(RelabelPasted, RawMarkdownEmbeds) {
    struct Case {
        const char* source;
        std::set<std::string, std::less<>> known;
        const char* want;
    };
    const Case cases[] = {
        // A written label with capitals and extra spaces goes whole.
        {"<div>\n\n[^  Big   Label]: x\n\n</div>\n", {}, "<div>\n\n[^9]: x\n\n</div>\n"},
        // Undefined and unknown: plain text, left alone; known: renamed.
        {"<b>x</b> [^big label]\n", {}, "<b>x</b> [^big label]\n"},
        {"<b>x</b> [^big label]\n", {"big label"}, "<b>x</b> [^9]\n"},
        // Code fences keep their text.
        {"```\n[^big label]\n```\n", {"big label"}, "```\n[^big label]\n```\n"},
        // No footnote syntax: not touched, trailing spaces and all.
        {"<p>  \r\n", {"big label"}, "<p>  \r\n"},
    };
    for (const Case& c : cases) {
        BlockKind embed = K::FencedEmbed{"raw-markdown", c.source};
        // The rename is keyed by the normalised label, so "big label" also matches the spelling
        // with capitals and extra spaces in the first case.
        relabel_pasted_block(embed, FootnoteRenames{{"big label", "9"}}, c.known);
        EXPECT_EQ(embed.as<K::FencedEmbed>()->source, c.want) << c.source;
    }
    // Other embeds are not Markdown.
    BlockKind chart = K::FencedEmbed{"chart", "[^big label]"};
    // The label is known and has a rename here, so it is the embed's language alone that keeps the
    // text unchanged.
    relabel_pasted_block(chart, FootnoteRenames{{"big label", "9"}}, {"big label"});
    EXPECT_EQ(chart.as<K::FencedEmbed>()->source, "[^big label]");
}

TEST(RelabelPasted, CallsInRichFieldsAndNestedDefinitions) {
    // Only "x" has a rename. "y" is in the defined set but must keep its label, both in the list
    // and in the call inside the renamed definition.
    std::vector<BlockKind> fragment = md("- a[^x]\n- b[^y]\n\n[^x]: n[^y]\n\n[^y]: m\n");
    ASSERT_EQ(fragment.size(), 3u);
    // The function handles one block at a time, so the caller has to pass each block of the
    // fragment with the same renames, or calls and definitions would drift apart.
    for (BlockKind& kind : fragment)
        relabel_pasted_block(kind, FootnoteRenames{{"x", "5"}}, {"x", "y"});
    EXPECT_EQ(call_labels(fragment[0]), (std::vector<std::string>{"5", "y"}));
    EXPECT_EQ(fragment[1].as<K::FootnoteDefinition>()->def.label, "5");
    EXPECT_EQ(call_labels(fragment[1]), (std::vector<std::string>{"y"}));
}

}  // namespace
}  // namespace morv
