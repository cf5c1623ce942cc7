// What a user typed comes back after a save and a reopen: text, marks, links, code spans and
// atoms, exactly, except the few things Markdown itself cannot carry.
#include "core/engine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/engine/testing/engine_testing.hpp"
#include "core/engine/testing/save_check.hpp"
#include "core/model/testing/footnote_rescan.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/testing/suites.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// The document's blocks as a reader sees content: the writer's own normal form of each kind.
std::vector<BlockKind> content(const Document& doc) {
    // Both sides of each comparison pass through here, so differences that the normal form evens
    // out do not count. Only kinds are kept and block ids are left out, because a reopened
    // document is a new one.
    std::vector<BlockKind> out;
    for (const Block& b : doc.blocks())
        out.push_back(comparable_content(b.kind));
    return out;
}

// The written text is kept beside the result so that a failing check can print it. The reopened
// kinds are already in normal form, so compare them with content(e.document()) and not with the
// raw kinds.
struct Saved {
    std::string text;
    std::vector<BlockKind> reopened;
};

// The engine is taken by const reference: a test can save at any point and go on editing
// afterwards.
Saved save_and_reopen(const EditorEngine& e) {
    Saved s;
    s.text = serialize_markdown(e.document());
    s.reopened = content(parse_markdown(s.text));
    return s;
}

// Offsets are bytes within block 1, with the end excluded. The tests use 0 for bold, 1 for italic
// and 2 for code. The range stays selected after the toggle.
void mark(EditorEngine& e, std::size_t from, std::size_t to, std::uint8_t which) {
    select(e, at(1, from), at(1, to));
    e.dispatch(EditCommand::ToggleMark{which});
}

// The typed text is 15 bytes long, so the pasted link text starts at offset 15. The mark offsets
// further down depend on that length.
TEST(SaveFidelity, OverlappingBoldAndItalicWithALinkAndCode) {
    EditorEngine e = engine_of({K::Paragraph{}});
    put_caret(e, at(1, 0));
    type(e, "Some bold both ");
    // a link and a code span as the reader would make them
    e.dispatch(EditCommand::Paste{parse_block_kinds("[link](http://u) text, and `code` here.", {})});
    // Bold covers bytes 5 to 14, "bold both", and italic covers 10 to 19, "both link", reaching
    // into the pasted link. They share "both" and neither contains the other, so plain nesting of
    // delimiters cannot express them; one of the two has to be closed and reopened.
    mark(e, 5, 14, 0);   // bold
    mark(e, 10, 19, 1);  // italic, overlapping
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

TEST(SaveFidelity, AutolinkLikeTextStaysText) {
    // Written without escapes, several of these would change meaning on reading: an address in
    // angle brackets becomes an autolink, and <b> becomes a raw tag. The last one holds "<" where
    // no tag can start, and has to survive as well.
    for (std::string text : {"Mail <2024-report@corp.example> now", "<1234567@qq.com>", "<^a@b.c>", "a <b> c",
                             "x <!-- y", "1 < 2 and 3 <4"}) {
        EditorEngine e = engine_of({K::Paragraph{}});
        type(e, text);
        Saved s = save_and_reopen(e);
        EXPECT_EQ(s.reopened, content(e.document())) << text << " -> " << s.text;
    }
}

TEST(SaveFidelity, HardBreakAfterATrailingBackslash) {
    EditorEngine e = engine_of({K::Paragraph{}});
    // The text ends in a single backslash, and the next thing is a line break. In Markdown a
    // backslash right before a newline is itself a hard break, so the literal one and the break
    // have to stay apart in the file.
    type(e, "C:\\Users\\me\\");
    e.dispatch(EditCommand::InsertLineBreak{});
    type(e, "next line");
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

TEST(SaveFidelity, ObjectReplacementInAltText) {
    // The bytes EF BF BC are U+FFFC in UTF-8. The literal is cut in two before "b" because a hex
    // escape takes as many hex digits as follow, and "b" is one.
    Document doc = parse_markdown("**bold** ![a\xEF\xBF\xBC" "b](p.png) [l](u)\n");
    EditorEngine e(std::move(doc));
    put_caret(e, at(1, 0));
    // Typing at the start changes the paragraph, so the save has to write the image and the link
    // anew and cannot fall back on the block's source.
    type(e, "x");
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

// Untouched blocks keep their source when the block before them changes, indented ones too.
TEST(SaveFidelity, IndentedBlocksKeepTheirSourceNextToAnEdit) {
    for (std::string text : {"Install it:\n\n    npm install\n", "Changes\n\n  * remove:\n    - `a`\n",
                             "Sponsors\n\n  <div>x</div>\n"}) {
        EditorEngine e(parse_markdown(text));
        // Offset 3 falls inside the first word, so "Install it:" becomes "Ins" and "tall it:".
        // Only the first block is touched, and the block behind it moves one place down.
        put_caret(e, at(1, 3));
        e.dispatch(EditCommand::SplitBlock{});
        std::string written = serialize_markdown(e.document());
        // The tail runs from the first blank line to the end, for example a blank line and then
        // the indented "npm install". Each input needs a blank line: without one, find gives npos
        // and substr throws.
        std::string tail = text.substr(text.find("\n\n"));
        // The comparison is byte by byte, so a changed indent or list marker fails here even if it
        // would read back as the same content.
        EXPECT_TRUE(written.ends_with(tail)) << text << "->\n" << written;
        EXPECT_EQ(content(parse_markdown(written)), content(e.document())) << written;
    }
}

// An edit inside raw HTML leaves the tags it did not touch as HTML.
TEST(SaveFidelity, TagsAnEditDidNotTouchStayHtml) {
    std::string text = "Sponsors:\n<a href=\"x\"><img src=\"y\"></a>\n<a href=\"z\">b</a>\n";
    EditorEngine e(parse_markdown(text));
    // The caret offset is the length of this prefix, 45 bytes, which puts the split between "hr"
    // and "ef" of the second opening tag. The prefix must repeat the start of the text above
    // exactly, so change both together.
    std::size_t at_href = std::string("Sponsors:\n<a href=\"x\"><img src=\"y\"></a>\n<a hr").size();
    put_caret(e, at(1, at_href));
    e.dispatch(EditCommand::SplitBlock{});
    std::string written = serialize_markdown(e.document());
    EXPECT_NE(written.find("<a href=\"x\"><img src=\"y\"></a>"), std::string::npos) << written;
}

// A field that cannot be written exactly loses the least it must, and the save says which block.
TEST(SaveFidelity, ApproximateFieldsKeepTheirLinksAndAreReported) {
    // The braces give text, marks, link and atom in that order. Both runs carry the same link, and
    // the "&amp;" in text and link stands for those five characters, not for an ampersand.
    std::vector<InlineRun> runs = {InlineRun{"`", MarkSet(MarkSet::STRIKE), std::string("m&amp;n"), {}},
                                   InlineRun{"&amp;]:", MarkSet(MarkSet::CODE | MarkSet::STRIKE), std::string("m&amp;n"), {}}};
    Document doc = Document::from_kinds(false, {K::Paragraph{rt("before")}, K::Paragraph{RichText::from_runs(runs)}});
    SerializedMarkdown saved = serialize_markdown_reported(doc);
    // Ids count from 1 here, so the second paragraph is the one reported and "before" must not be
    // in the list.
    EXPECT_EQ(saved.approximate, (std::vector<BlockId>{BlockId{2}})) << saved.text;
    Document back = parse_markdown(saved.text);
    ASSERT_EQ(back.blocks().size(), 2u);
    const auto* p = back.blocks()[1].kind.as<K::Paragraph>();
    ASSERT_TRUE(p);
    // The characters and the link of each run are checked, the marks are not: they are what this
    // field may lose.
    EXPECT_EQ(p->text.text(), "`&amp;]:");
    EXPECT_TRUE(std::ranges::all_of(p->text.runs, [](const InlineRun& r) { return r.link == "m&amp;n"; })) << saved.text;
    // An exact block is not reported.
    EXPECT_TRUE(serialize_markdown_reported(Document::from_kinds(false, {K::Paragraph{rt("fine")}})).approximate.empty());
}

// A line break inside a code mark stays a line break: code, a hard break, code.
TEST(SaveFidelity, CodeMarkOverALineBreakKeepsTheBreak) {
    // A case gives the lines to enter and the byte range to mark, where each break counts as one
    // byte. In "x a", "b y" the range 2 to 5 is "a", the break and "b", which leaves "x " and " y"
    // outside the mark.
    struct Case {
        std::vector<std::string> lines;
        std::size_t from, to;  // the code mark's range
        std::string text;      // the paragraph read back
    };
    for (const Case& c : {Case{{"a", "b"}, 0, 3, "a\nb"}, Case{{"x a", "b y"}, 2, 5, "x a\nb y"},
                          Case{{"a", "", "b"}, 0, 4, "a\n\nb"}, Case{{"a ", " b"}, 0, 5, "a \n b"}}) {
        EditorEngine e = engine_of({K::Paragraph{}});
        put_caret(e, at(1, 0));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (i > 0)
                e.dispatch(EditCommand::InsertLineBreak{});
            // An empty entry types nothing, so "a", "", "b" puts two breaks directly after each
            // other.
            if (!c.lines[i].empty())
                type(e, c.lines[i]);
        }
        mark(e, c.from, c.to, 2);
        Saved s = save_and_reopen(e);
        EXPECT_EQ(s.reopened, content(e.document())) << s.text;
        // Two breaks in a row must not turn into a blank line in the file, since that would end
        // the paragraph and give two blocks.
        ASSERT_EQ(s.reopened.size(), 1u) << s.text;
        const auto* p = s.reopened[0].as<K::Paragraph>();
        ASSERT_TRUE(p) << s.text;
        EXPECT_EQ(p->text.text(), c.text) << s.text;
        // Each run must be code unless it holds the break or is one of the two unmarked ends of
        // the second case. For "x a", "b y" that means "a" and "b" are code, while "x ", the break
        // and " y" are not.
        for (const InlineRun& run : p->text.runs)
            EXPECT_EQ(run.marks.contains(MarkSet::CODE), run.text.find('\n') == std::string::npos &&
                                                             run.text != "x " && run.text != " y") << s.text;
    }
}

// Raw HTML: when an edit breaks one tag, the other tags of the field stay HTML.
TEST(SaveFidelity, UntouchedTagsOfAnEditedFieldStayHtml) {
    // This joins only the runs marked as verbatim, while text() returns the characters whatever
    // their marks. Checking both tells a tag that is still HTML from plain text that merely looks
    // like one.
    auto raw_pieces = [](const RichText& text) {
        std::string out;
        for (const InlineRun& run : text.runs)
            if (run.marks.contains(MarkSet::VERBATIM))
                out += run.text;
        return out;
    };
    {
        // "e" typed inside the closing tag
        EditorEngine e(parse_markdown("## <a name=\"usage\"></a>Getting started\n\nnext\n"));
        // The prefix is 17 bytes long, so the caret stands right after the "<" of the closing tag.
        // The "## " is not counted, as offsets refer to the heading's text. Typing "e" turns
        // "</a>" into "<e/a>", which is not a valid tag.
        put_caret(e, at(1, std::string("<a name=\"usage\"><").size()));
        type(e, "e");
        SerializedMarkdown saved = serialize_markdown_reported(e.document());
        Document back = parse_markdown(saved.text);
        const auto* h = back.blocks()[0].kind.as<K::Heading>();
        ASSERT_TRUE(h) << saved.text;
        EXPECT_EQ(raw_pieces(h->text), "<a name=\"usage\">") << saved.text;
        EXPECT_EQ(h->text.text(), "<a name=\"usage\"><e/a>Getting started") << saved.text;
        // The broken tag comes back as the same characters, so nothing is lost and the block must
        // not be listed as approximate.
        EXPECT_TRUE(saved.approximate.empty()) << saved.text;
    }
    {
        // italic over one letter inside the opening tag
        EditorEngine e(parse_markdown("<a name=\"x\"></a> text\n\nnext\n"));
        // Bytes 4 to 5 are the "a" in "name". A tag cannot carry emphasis in its middle, so the
        // opening tag comes back as text and only "</a>" is still raw.
        mark(e, 4, 5, 1);
        SerializedMarkdown saved = serialize_markdown_reported(e.document());
        Document back = parse_markdown(saved.text);
        const auto* p = back.blocks()[0].kind.as<K::Paragraph>();
        ASSERT_TRUE(p) << saved.text;
        EXPECT_EQ(raw_pieces(p->text), "</a>") << saved.text;
        EXPECT_EQ(p->text.text(), "<a name=\"x\"></a> text") << saved.text;
        EXPECT_TRUE(saved.approximate.empty()) << saved.text;
    }
}

// Unicode white space that is not a Markdown blank is content, also beside a lone atom.
TEST(SaveFidelity, NoBreakSpaceBesideALoneAtomIsKept) {
    InlineRun math = InlineRun::of_atom(InlineMath{"a^2", true});
    InlineRun image = InlineRun::of_atom(InlineImage{"a.png", "alt", "", {}});
    // These bytes are U+00A0, and those of the next run are U+2003. Both count as white space in
    // Unicode but not as a Markdown space or tab, so trimming by the Unicode rule would lose them.
    InlineRun nbsp{"\xC2\xA0", {}, {}, {}};
    InlineRun em_space{"\xE2\x80\x83", {}, {}, {}};
    // The no-break space stands before the atom and the em space after it, so both ends of the
    // paragraph are covered, once with math and once with an image.
    for (const std::vector<InlineRun>& runs : {std::vector{nbsp, math}, std::vector{math, em_space},
                                               std::vector{nbsp, image}, std::vector{image, em_space}}) {
        EditorEngine e = engine_of({K::Paragraph{RichText::from_runs(runs)}});
        Saved s = save_and_reopen(e);
        EXPECT_EQ(s.reopened, content(e.document())) << s.text;
    }
    // as typed
    EditorEngine e = engine_of({K::Paragraph{}});
    // The same shape is reached here through typing and a command, where the cases above hand
    // finished runs to the engine.
    type(e, "\xC2\xA0");
    e.dispatch(EditCommand::InsertInlineMath{"a^2", true});
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
}

// Blanks after a backslash at the end of a line are kept before a hard break.
TEST(SaveFidelity, SpaceBetweenATrailingBackslashAndAHardBreak) {
    // Markdown drops blanks at the end of a line, or takes two or more spaces there as a hard
    // break of their own. Written bare, the blank after the backslash would therefore vanish, and
    // the backslash could end up next to the newline.
    for (std::string line : {"ends with space \\ ", "two \\  ", "C:\\dir\\\t"}) {
        EditorEngine e = engine_of({K::Paragraph{}});
        type(e, line);
        e.dispatch(EditCommand::InsertLineBreak{});
        type(e, "next");
        Saved s = save_and_reopen(e);
        ASSERT_EQ(s.reopened.size(), 1u) << s.text;
        const auto* p = s.reopened[0].as<K::Paragraph>();
        ASSERT_TRUE(p) << s.text;
        // This compares with what was typed and not with the model, so a blank that the engine
        // itself dropped would show here, where the comparison with the document would still
        // agree.
        EXPECT_EQ(p->text.text(), line + "\nnext") << s.text;
        EXPECT_EQ(s.reopened, content(e.document())) << s.text;
    }
}

// U+FFFC in an image description is all a save may take: the field keeps its marks and links.
TEST(SaveFidelity, ObjectReplacementInADescriptionCostsOnlyThatCharacter) {
    InlineImage image{"a.png", "x\xEF\xBF\xBCy", "", {}};
    std::vector<InlineRun> runs = {InlineRun{"see ", MarkSet(MarkSet::BOLD), {}, {}}, InlineRun::of_atom(image),
                                   InlineRun{" here", MarkSet(), std::string("http://u"), {}}};
    EditorEngine e = engine_of({K::Paragraph{RichText::from_runs(runs)}});
    SerializedMarkdown saved = serialize_markdown_reported(e.document());
    Document back = parse_markdown(saved.text);
    ASSERT_EQ(back.blocks().size(), 1u) << saved.text;
    // The description goes in with U+FFFC between "x" and "y" and comes back without it, so the
    // two are equal only in normal form. The checks on single runs below pin down what was really
    // kept.
    EXPECT_EQ(comparable_content(back.blocks()[0].kind), comparable_content(e.document().blocks()[0].kind))
        << saved.text;
    const auto* p = back.blocks()[0].kind.as<K::Paragraph>();
    ASSERT_TRUE(p) << saved.text;
    // Three runs go in and four come back, with two of them before the image, since closing
    // asterisks cannot directly follow a blank. The count has to be asserted first, because the
    // checks below index the image at 2 and the link at 3.
    ASSERT_EQ(p->text.runs.size(), 4u) << saved.text;
    EXPECT_TRUE(p->text.runs[0].marks.contains(MarkSet::BOLD)) << saved.text;
    EXPECT_EQ(std::get<InlineImage>(*p->text.runs[2].atom).alt, "xy") << saved.text;
    EXPECT_EQ(p->text.runs[3].link, "http://u") << saved.text;
}

// A loose list stays loose where an edit rewrites it; a tight one stays tight.
TEST(SaveFidelity, EditedListsKeepTheirBlankLines) {
    struct Case {
        std::string before, after;
    };
    for (const Case& c : {
             Case{"- a\n\n- b\n\n- c\n\npara\n", "- a\n\n- bx\n\n- c\n\npara\n"},
             Case{"Intro\n\n1. a\n\n2. b\n", "Intro\n\n1. a\n\n2. bx\n"},
             Case{"- [ ] a\n\n- [x] b\n", "- [ ] a\n\n- [x] bx\n"},
             Case{"- a\n- b\n- c\n", "- a\n- bx\n- c\n"},
             // a tight list inside a loose one, and a loose one inside a tight one
             Case{"- a\n\n- b\n  - n\n  - m\n\n- c\n", "- a\n\n- bx\n  - n\n  - m\n\n- c\n"},
             Case{"- a\n- b\n  - n\n\n  - m\n- c\n", "- a\n- bx\n  - n\n\n  - m\n- c\n"},
         }) {
        EditorEngine e(parse_markdown(c.before));
        // An opening "Intro" paragraph makes the list block 2 instead of 1. Items count from 0, so
        // list_item(1) with offset 1 is the end of "b", and typing turns it into "bx".
        std::size_t block = c.before.starts_with("Intro") ? 2 : 1;
        put_caret(e, at(block, SubTarget::list_item(1), 1));
        type(e, "x");
        std::string written = serialize_markdown(e.document());
        // The text is compared whole, so one blank line too many or too few between items fails
        // here.
        EXPECT_EQ(written, c.after) << c.before;
        EXPECT_EQ(content(parse_markdown(written)), content(e.document())) << written;
    }
    // An item split off a loose list's item is loose as its siblings are.
    EditorEngine e(parse_markdown("- a\n\n- b\n\n- c\n"));
    put_caret(e, at(1, SubTarget::list_item(1), 1));
    // The caret is at the end of "b", so the split leaves an empty item between "b" and "c", and
    // the typing that follows lands in it.
    e.dispatch(EditCommand::SplitBlock{});
    type(e, "new");
    EXPECT_EQ(serialize_markdown(e.document()), "- a\n\n- b\n\n- new\n\n- c\n");
}

// A code block whose language is the math fence's stays a code block.
TEST(SaveFidelity, CodeInTheMathLanguageStaysCode) {
    EditorEngine e = engine_of({K::Paragraph{rt("p")}, K::CodeBlock{"c", "x^2 + 1"}});
    // With an ordinary fence under this language name, the reader would take the block for math.
    // The content is the same either way, so only the block kind can show the mistake.
    e.dispatch(EditCommand::SetCodeLanguage{"morv-math", BlockId{2}});
    Saved s = save_and_reopen(e);
    EXPECT_EQ(s.reopened, content(e.document())) << s.text;
    // and a math block is still written as the math fence
    EditorEngine m = engine_of({K::MathBlock{"a\nb"}});
    Saved t = save_and_reopen(m);
    EXPECT_EQ(t.reopened, content(m.document())) << t.text;
}

// After a structural change the selection obeys the note rule: not from a note to outside it.
TEST(SaveFidelity, SelectionAfterAContainerEditStaysOnOneSideOfTheNote) {
    BlockKind container = K::FootnoteContainer{"[^x]: note\n", {FootnoteDef::make("x", {K::Paragraph{rt("note")}})}};
    EditorEngine e = engine_of({K::Paragraph{rt("body")}, container,
                                K::FootnoteDefinition{FootnoteDef::make("y", {K::Paragraph{rt("other")}})}});
    // Both ends start inside notes, the anchor in the container's nested note and the focus in the
    // definition in block 3.
    select(e, at(2, SubTarget::nested_footnote(0, 0), 1), at(3, SubTarget::footnote_child(0), 2));
    ASSERT_TRUE(e.selection().anchor.sub.in_note());
    // The new source holds no definition, so the note under the anchor disappears while the one
    // under the focus remains. Moving the anchor alone would leave a selection from the body into
    // a note.
    e.dispatch(EditCommand::SetContainerSource{"no definitions here", BlockId{2}});
    const Selection& sel = e.selection();
    EXPECT_EQ(sel.anchor.sub.in_note(), sel.focus.sub.in_note()) << debug_string(sel.anchor) << debug_string(sel.focus);
    // Either the anchor has left the notes, or both ends share one block; two ends in the notes of
    // different blocks are not accepted here.
    EXPECT_TRUE(!sel.anchor.sub.in_note() || sel.anchor.block == sel.focus.block);
    e.document().assert_invariants();
}

// Payloads outside their enumerations, and footnote labels that cannot be written, change nothing.
TEST(SaveFidelity, BadPayloadsDoNothing) {
    // This builds a paragraph text with a footnote call that has the given label. The labels used
    // below cannot be written: an empty or blank one names nothing, and "a]b" would close its
    // bracket after "a".
    auto call = [](std::string label) {
        std::string key = normalize_label(label);
        return RichText::from_runs({InlineRun{"see ", {}, {}, {}}, InlineRun::of_atom(FootnoteRef{label, key})});
    };
    TableData table{{ColumnAlign::None}, {rt("h")}, {{rt("c")}}};
    std::vector<EditCommand> bad = {
        EditCommand::MoveSelection{true, false, static_cast<MoveUnit>(7)},
        EditCommand::SetColumnAlign{static_cast<ColumnAlign>(7)},
        EditCommand::InsertBlock{K::Callout{static_cast<CalloutKind>(9), {rt("x")}}},
        EditCommand::InsertBlock{K::Table{TableData{{static_cast<ColumnAlign>(5)}, {rt("h")}, {}}}},
        EditCommand::InsertBlock{K::FootnoteDefinition{FootnoteDef::make("", {K::Paragraph{rt("n")}})}},
        EditCommand::InsertBlock{K::FootnoteDefinition{FootnoteDef::make("a]b", {K::Paragraph{rt("n")}})}},
        EditCommand::InsertBlock{K::FootnoteDefinition{FootnoteDef::make("  ", {K::Paragraph{rt("n")}})}},
        // calls as well as definitions
        EditCommand::Paste{{K::Paragraph{call("")}}},
        EditCommand::Paste{{K::Paragraph{call("a]b")}}},
        EditCommand::Paste{{K::BulletList{{ListItem{0, call("  ")}}}}},
        EditCommand::Paste{{K::Callout{static_cast<CalloutKind>(200), {}}}},
        EditCommand::SetSelection{Selection::caret(TextPoint{BlockId{1}, SubTarget::body(), 0, static_cast<Affinity>(3)})},
    };
    for (EditCommand& command : bad) {
        // Each command gets its own engine, so an effect of one cannot hide or cause a failure of
        // the next.
        EditorEngine e = engine_of({K::Paragraph{rt("text")}, K::Table{table}});
        // The caret is put in a table cell so that the alignment command has a column to act on;
        // elsewhere it could do nothing for a different reason.
        put_caret(e, at(2, SubTarget::table_cell(0, 0), 0));
        std::string before = serialize_markdown(e.document());
        Selection selection = e.selection();
        EXPECT_TRUE(e.dispatch(std::move(command)).empty());
        EXPECT_EQ(serialize_markdown(e.document()), before);
        EXPECT_EQ(e.selection(), selection);
        // An undo step for a refused command would be wrong even with the text unchanged, so the
        // history is checked apart from the document.
        EXPECT_FALSE(e.history().can_undo());
    }
    // The same commands in range do act.
    EditorEngine e = engine_of({K::Paragraph{rt("text")}});
    // Without these two checks, an engine that ignored all commands would pass the loop above.
    EXPECT_FALSE(e.dispatch(EditCommand::InsertBlock{K::FootnoteDefinition{FootnoteDef::make("n1", {K::Paragraph{rt("n")}})}}).empty());
    EXPECT_FALSE(e.dispatch(EditCommand::MoveSelection{true, false, MoveUnit::DocumentEdge}).empty());
}

// ---- The property: random edits as a user makes them, a save and a reopen after each ----

class Editor {
public:
    // All choices come from this one generator, so a seed and an input replay the same edits. That
    // holds within one standard library, as the distribution's method is left to the
    // implementation.
    explicit Editor(std::uint64_t seed) : rng_(seed) {}

    // The result is from 0 to n - 1. For n of 0 the subtraction would wrap to the largest value,
    // so 0 is returned and callers can pass an empty length.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 0; }

    // A point on a character boundary of a random field.
    TextPoint point(const Document& doc) {
        // The document must have at least one block: with none, below returns 0 and the index
        // would be out of range.
        const Block& b = doc.blocks()[below(doc.blocks().size())];
        SubTarget sub = b.kind.sub_at(below(b.kind.field_count()));
        std::optional<FieldRef> f = b.kind.field(sub);
        std::size_t len = f ? f->length() : 0;
        // Drawing from len + 1 values makes the end of the field a possible position. The rounding
        // moves an offset inside a character back to its start.
        std::size_t at = f ? f->floor_grapheme(below(len + 1)) : 0;
        return TextPoint{b.id, sub, at, Affinity::Downstream};
    }

    // A range inside one field (marks and links act there), sometimes across blocks.
    Selection range(const Document& doc) {
        TextPoint a = point(doc);
        // One time in five the second end is drawn from the whole document. It may lie before the
        // first, so backward selections occur too.
        if (below(5) == 0)
            return Selection{a, point(doc), std::nullopt, std::nullopt};
        std::optional<FieldRef> f = doc.field(a.block, a.sub);
        std::size_t len = f ? f->length() : 0;
        TextPoint b = a;
        // The second offset is drawn independently within the same field, so the range can be
        // empty or run backwards.
        b.offset = f ? f->floor_grapheme(below(len + 1)) : 0;
        return Selection{a, b, std::nullopt, std::nullopt};
    }

    std::string text() {
        // The pieces are mostly characters with a meaning in Markdown, so joined ones can form
        // syntax by chance: "<", "word" and ">" give "<word>". All of it is typed as text and has
        // to come back as text.
        static const char* pieces[] = {"a",  "word", " ",   "*",   "_",  "`",  "[",   "]",  "<",  ">",  "!",
                                       "#",  "\\",  "|",   "~",   "$",  "^",  "(",   ")",  "&",  "é",  "1. ",
                                       "- ", "> ",  "**",  "  ",  ":",  "@",  "http://x.y", "<b>", "&amp;", "\t", "\xC2\xA0"};
        std::string out;
        // The count is drawn once, giving one to four pieces.
        for (std::size_t n = 1 + below(4); n > 0; --n)
            out += pieces[below(std::size(pieces))];
        return out;
    }

    // A line break, then the code mark over it and a little on either side.
    void code_over_break(EditorEngine& e) {
        TextPoint p = point(e.document());
        e.dispatch(EditCommand::SetSelection{Selection::caret(p)});
        e.dispatch(EditCommand::InsertLineBreak{});
        // The field is looked up again after the break, because its length has changed. Fields
        // without rich text cannot take a mark and are left with just the break.
        std::optional<FieldRef> f = e.document().field(p.block, p.sub);
        if (!f || !f->rich())
            return;
        std::size_t len = f->length();
        TextPoint a = p, b = p;
        // The break occupies the byte at p.offset, so the end is at least one past it. For an
        // offset of 10 the start is drawn from 7 to 10 and the end from 11 to 14, capped at the
        // length; offsets under 3 start at 0 to avoid wrapping.
        a.offset = f->floor_grapheme(p.offset >= 3 ? p.offset - below(4) : 0);
        b.offset = f->floor_grapheme(std::min(len, p.offset + 1 + below(4)));
        e.dispatch(EditCommand::SetSelection{Selection{a, b, std::nullopt, std::nullopt}});
        e.dispatch(EditCommand::ToggleMark{2});
    }

    // The range is in bytes of the field, with the end excluded. A spot is a plain position, so it
    // is valid only until the next edit.
    struct RawSpot {
        BlockId block;
        SubTarget sub;
        std::size_t start = 0, end = 0;
    };

    // Where the document holds raw inline HTML.
    static std::vector<RawSpot> raw_spots(const Document& doc) {
        std::vector<RawSpot> out;
        for (const Block& b : doc.blocks()) {
            for (std::size_t i = 0; i < b.kind.field_count(); ++i) {
                SubTarget sub = b.kind.sub_at(i);
                std::optional<FieldRef> f = b.kind.field(sub);
                const RichText* text = f ? f->rich() : nullptr;
                if (!text)
                    continue;
                std::size_t at = 0;
                for (const InlineRun& run : text->runs) {
                    if (run.marks.contains(MarkSet::VERBATIM))
                        out.push_back(RawSpot{b.id, sub, at, at + run.text.size()});
                    // The position advances for each run, verbatim or not: after "see " a run
                    // "<b>" gives the spot 4 to 7.
                    at += run.text.size();
                }
            }
        }
        return out;
    }

    // An edit inside raw inline HTML or right next to it; pasted HTML when there is none.
    void raw_html_edit(EditorEngine& e) {
        std::vector<RawSpot> spots = raw_spots(e.document());
        // Pasting one time in six even when there is HTML keeps new tags coming in, as the edits
        // below tend to break existing ones.
        if (spots.empty() || below(6) == 0) {
            static const char* fragments[] = {"see <span class=\"k\">this</span> and <b>that</b>",
                                              "<a name=\"x\"></a>Title text", "x <img src=\"i.png\" alt=\"a > b\"> y",
                                              "<!-- note --> and <kbd>Ctrl</kbd>+<kbd>C</kbd>", "a<br/>b <em>c</em>"};
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(e.document()))});
            e.dispatch(EditCommand::Paste{parse_block_kinds(fragments[below(std::size(fragments))], {})});
            return;
        }
        const RawSpot& spot = spots[below(spots.size())];
        std::optional<FieldRef> f = e.document().field(spot.block, spot.sub);
        if (!f)
            return;
        // Offsets may be passed in unchecked, since they are capped at the length and rounded to a
        // character start. It reads the field as it was before any dispatch, so both points are
        // computed before the switch.
        auto at = [&](std::size_t offset) {
            return TextPoint{spot.block, spot.sub, f->floor_grapheme(std::min(offset, f->length())), Affinity::Downstream};
        };
        // inside the tag, or at one of its edges
        std::size_t width = spot.end - spot.start;
        // One time in three the point is an edge of the tag. Otherwise it is inside: "<b>" is 3
        // bytes wide, so the offset is start + 1 or start + 2.
        TextPoint p = below(3) == 0 ? at(coin() ? spot.start : spot.end) : at(spot.start + 1 + below(width > 1 ? width - 1 : 1));
        TextPoint q = at(p.offset + 1 + below(4));
        // Half the time the second end lies one or two bytes before the first instead of up to
        // four after it. Below offset 2 it is set to 0, as the subtraction could wrap.
        if (coin())
            q = at(p.offset >= 2 ? p.offset - 1 - below(2) : 0);
        Selection range{p, q, std::nullopt, std::nullopt};
        switch (below(6)) {
        case 0:
            e.dispatch(EditCommand::SetSelection{Selection::caret(p)});
            e.dispatch(EditCommand::InsertText{text()});
            break;
        case 1:
            e.dispatch(EditCommand::SetSelection{range});
            e.dispatch(EditCommand::ToggleMark{static_cast<std::uint8_t>(below(4))});
            break;
        case 2:
            e.dispatch(EditCommand::SetSelection{range});
            e.dispatch(EditCommand::DeleteBackward{});
            break;
        case 3:
            e.dispatch(EditCommand::SetSelection{Selection::caret(p)});
            e.dispatch(EditCommand::InsertLineBreak{});
            break;
        case 4:
            e.dispatch(EditCommand::SetSelection{Selection::caret(p)});
            e.dispatch(EditCommand::SplitBlock{});
            break;
        default:
            e.dispatch(EditCommand::SetSelection{range});
            e.dispatch(EditCommand::SetLink{std::string("http://u")});
            break;
        }
    }

    void step(EditorEngine& e) {
        const Document& doc = e.document();
        // The draw has 17 values, and the repeated labels set the weights: three each for typing
        // and marks, two for raw HTML edits. Only 13 reaches the default, which types over a
        // range.
        switch (below(17)) {
        case 14:
            code_over_break(e);
            break;
        case 15:
        case 16:
            raw_html_edit(e);
            break;
        case 0:
        case 1:
        case 2:
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(doc))});
            e.dispatch(EditCommand::InsertText{text()});
            break;
        case 3:
        case 4:
        case 5:
            e.dispatch(EditCommand::SetSelection{range(doc)});
            e.dispatch(EditCommand::ToggleMark{static_cast<std::uint8_t>(below(4))});
            break;
        case 6: {
            // These targets hold blanks, brackets and an entity, which a link cannot carry
            // unchanged in its plain form. "m&amp;n" has to come back as those seven characters,
            // not as "m&n".
            static const char* links[] = {"http://u", "a b", "x)(y", "[z]", "<w>", "m&amp;n", "mailto:a@b.c"};
            e.dispatch(EditCommand::SetSelection{range(doc)});
            e.dispatch(EditCommand::SetLink{std::string(links[below(std::size(links))])});
            break;
        }
        case 7:
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(doc))});
            e.dispatch(EditCommand::InsertLineBreak{});
            break;
        case 8:
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(doc))});
            // Braced initialisers are evaluated from left to right, so the two draws happen in a
            // fixed order and a seed stays repeatable.
            e.dispatch(EditCommand::InsertInlineMath{coin() ? "x^2" : "\\frac{a}{b}", below(4) == 0});
            break;
        case 9:
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(doc))});
            e.dispatch(EditCommand::InsertImage{"img/a b.png", coin() ? "alt *x*" : "", ""});
            break;
        case 10:
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(doc))});
            e.dispatch(EditCommand::SplitBlock{});
            break;
        case 11:
            e.dispatch(EditCommand::SetSelection{range(doc)});
            e.dispatch(EditCommand::DeleteBackward{});
            break;
        case 12:
            e.dispatch(EditCommand::SetSelection{Selection::caret(point(doc))});
            e.dispatch(EditCommand::DeleteForward{});
            break;
        default:
            e.dispatch(EditCommand::SetSelection{range(doc)});
            e.dispatch(EditCommand::InsertText{text()});
            break;
        }
    }

private:
    // Each draw advances this state, so adding a case or a draw changes all later edits of a seed.
    std::mt19937_64 rng_;
};

// One tally is shared by all inputs, so the limit on printed failures holds for the whole run.
struct Tally {
    std::size_t edits = 0;
    std::size_t saves = 0;
    std::size_t approximate = 0;
    std::size_t failures = 0;
};

void edit_and_check(const SuiteInput& input, std::size_t edits, std::uint64_t seed, Tally& tally) {
    EditorEngine e(parse_markdown(input.text));
    Editor editor(seed);
    for (std::size_t n = 0; n < edits; ++n) {
        editor.step(e);
        ++tally.edits;
        // The save is checked after each single edit, so a loss is pinned to the step that brought
        // it about.
        SaveCheck saved = check_save(e.document());
        ++tally.saves;
        tally.approximate += saved.approximate;
        if (saved.loss) {
            // The first five failures are printed and later ones only counted. The input is then
            // given up, as further edits would mostly repeat the same loss.
            if (++tally.failures <= 5)
                ADD_FAILURE() << input.name << " seed " << seed << " edit " << n << ": " << *saved.loss
                              << "\nwritten:\n" << saved.written;
            return;
        }
        if (!notes_match_rescan(e.document())) {
            if (++tally.failures <= 5)
                ADD_FAILURE() << input.name << " seed " << seed << " edit " << n << ": footnote index differs from a rescan";
            return;
        }
    }
}

#ifdef MORV_SANITIZED
// The edit counts are divided by this. 72, 24 and 120 are multiples of 8 and become 9, 3 and 15; a
// count below 8 would become zero.
constexpr std::size_t SLICE = 8;  // about 40 CPU-minutes whole under the sanitizers
#else
constexpr std::size_t SLICE = 1;
#endif

TEST(SaveFidelity, RandomEditsReadBackAsTheModelHoldsThem) {
    std::vector<SuiteInput> inputs = all_suite_inputs();
    std::vector<SuiteInput> debian = debian_documents();
    Tally tally;
    // The seed rises by one per document, so adding or reordering inputs gives the later ones
    // other edits.
    std::uint64_t seed = 1;
    for (const SuiteInput& input : inputs)
        edit_and_check(input, 72 / SLICE, seed++, tally);
    for (const SuiteInput& input : debian)
        edit_and_check(input, 24 / SLICE, seed++, tally);
    // Documents the engine builds from nothing, not only documents the reader produced.
    for (int n = 0; n < 40; ++n)
        edit_and_check({"empty document", ""}, 120 / SLICE, seed++, tally);
    std::printf("%zu edits over %zu suite inputs, %zu Debian documents and 40 empty ones, %zu saves, %zu blocks "
                "written approximately\n",
                tally.edits, inputs.size(), debian.size(), tally.saves, tally.approximate);
    // This catches a run whose inputs are missing, which would otherwise pass with nothing tested.
    // The empty documents give only 40 times 120, or 4800 edits, of the 100000 needed in a full
    // run.
    EXPECT_GE(tally.edits, 100000u / SLICE);
    // Only some failures are printed, so the full count is checked here and appears in the
    // message.
    EXPECT_EQ(tally.failures, 0u);
}

}  // namespace
}  // namespace morv
