// Blocks from parser events: what each construct reads as, and what falls back to raw Markdown.
#include <gtest/gtest.h>

#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using K = BlockKind;

std::vector<BlockKind> read(std::string_view text, bool figures = true) {
    std::vector<BlockKind> out;
    for (Segment& s : parse_blocks(text, LabelScope{}, true, figures))
        out.push_back(std::move(s.kind));
    return out;
}

BlockKind one(std::string_view text, bool figures = true) {
    std::vector<BlockKind> kinds = read(text, figures);
    EXPECT_EQ(kinds.size(), 1u) << debug_quote(text);
    return kinds.empty() ? BlockKind{} : kinds.front();
}

bool is_raw(const BlockKind& kind) {
    const auto* e = kind.as<K::FencedEmbed>();
    return e && e->kind == "raw-markdown";
}

RichText plain(std::string text) { return RichText::plain(std::move(text)); }

TEST(Blocks, DisplayMathParagraphs) {
    EXPECT_EQ(one("$$x$$\n"), K::MathBlock{"x"});
    EXPECT_EQ(one("$$ x $$\n"), K::MathBlock{"x"});
    EXPECT_EQ(one("$$\nx\n$$\n"), K::MathBlock{"x"});
    BlockKind mixed = one("see $$x$$ here\n");
    ASSERT_TRUE(mixed.is<K::Paragraph>());
    const auto& runs = mixed.as<K::Paragraph>()->text.runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].atom, InlineAtom(InlineMath{"x", true}));
    // Without figures display math stays in its paragraph.
    EXPECT_TRUE(one("$$x$$\n", false).is<K::Paragraph>());
}

// What the writer leaves out or cannot give back is not read in: a blank math block (written as
// nothing) and white space at the start of a heading (Markdown strips it); and a math block in
// a note is written back as one.
TEST(Blocks, ReadOnlyWhatTheWriterGivesBack) {
    BlockKind empty_math = one("$$$$\n");
    ASSERT_TRUE(empty_math.is<K::Paragraph>()) << debug_string(empty_math);
    EXPECT_FALSE(is_blank_block(empty_math));
    EXPECT_EQ(one(" $$  $$\n").is<K::MathBlock>(), false);
    EXPECT_EQ(one("\\\n-,Foo\\\n----\n"), (K::Heading{2, plain("-,Foo\\")}));
    EXPECT_EQ(one("a\\\nb\n---\n"), (K::Heading{2, plain("a b")}));
    // Inline HTML on a line that continues link definitions would open an HTML block where a
    // written paragraph begins.
    EXPECT_TRUE(is_raw(read("   [foh]:z\n      <script>foo]\n").back()));
    for (std::string_view text : {"$$$$\n", "\\\n-,Foo\\\n----\n", "x\n\n$$$$\n\ny\n", "[^-]:```morv-math\n\t\x00", "&nbsp;$$$$\n",
                                  "   [foh]:z\n      <script>foo]\n", "[foo]: /u\n<a>bar *b*\n", "[foo]: /u\n\n<a>bar\n"}) {
        std::vector<BlockKind> kinds = read(text);
        std::string written = serialize_markdown_canonical(Document::from_kinds(false, kinds));
        EXPECT_EQ(read(written), kinds) << debug_quote(text) << " written as " << debug_quote(written);
    }
}

// Only spaces and tabs make a line blank: a line of "\v" inside a link definition's label keeps
// the definition one block, as the parser read it.
TEST(Blocks, ALineOfOtherWhiteSpaceDoesNotSplitADefinition) {
    std::vector<BlockKind> kinds = read("[-\n\x0B\n]:\"\n");
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0], (K::FencedEmbed{"raw-markdown", "[-\n\x0B\n]:\""}));
}

TEST(Blocks, LoneImages) {
    EXPECT_EQ(one("  ![alt](a.png \"t\")  \n"), (K::Image{"a.png", "alt", "t"}));
    EXPECT_TRUE(one("[![alt](a.png)](https://x.example)\n").is<K::Paragraph>());
    EXPECT_TRUE(one("**![alt](a.png)**\n").is<K::Paragraph>());
    EXPECT_TRUE(one("![alt](a.png)\n", false).is<K::Paragraph>());
    // other white space is content: the figure would lose it
    EXPECT_TRUE(one("&nbsp;![alt](a.png)\n").is<K::Paragraph>());
    EXPECT_TRUE(one("![alt](a.png)\xE2\x80\x83\n").is<K::Paragraph>());
}

TEST(Blocks, QuotesAndCallouts) {
    EXPECT_EQ(one("> [!NOTE]\n> text\n"), (K::Callout{CalloutKind::Note, {plain("text")}}));
    EXPECT_EQ(one("> [!caution]\n> a\n>\n> b\n"), (K::Callout{CalloutKind::Caution, {plain("a"), plain("b")}}));
    EXPECT_TRUE(is_raw(one("> [!UNKNOWN]\n> text\n")));
    EXPECT_EQ(one(">\n"), K::BlockQuote{{RichText{}}});
    EXPECT_TRUE(is_raw(one("> - a\n> - b\n")));
    EXPECT_TRUE(is_raw(one("> # heading\n")));
    EXPECT_TRUE(is_raw(one("> > nested\n")));
    EXPECT_EQ(one("> a\n>\n> b\n"), (K::BlockQuote{{plain("a"), plain("b")}}));
}

TEST(Blocks, CodeBlocks) {
    EXPECT_EQ(one("```  morv-math  \na^2\n```\n"), K::MathBlock{"a^2"});
    EXPECT_EQ(one("```morv-math\n```\n"), (K::CodeBlock{"morv-math", ""}));
    EXPECT_EQ(one("```\nx\n```\n"), (K::CodeBlock{"", "x"}));
    EXPECT_EQ(one("```\n\n\n```\n"), (K::CodeBlock{"", "\n\n"}));
    EXPECT_EQ(one("~~~ rust extra\nfn f() {}\n~~~\n"), (K::CodeBlock{"rust extra", "fn f() {}"}));
    EXPECT_EQ(one("    indented\n      more\n"), (K::CodeBlock{"", "indented\n  more"}));
    EXPECT_EQ(one("```chart bar\na,1\n```\n"), (K::FencedEmbed{"chart bar", "a,1"}));
}

TEST(Blocks, Lists) {
    EXPECT_EQ(one("- [ ] a\n- [x] b\n"),
              (K::TaskList{{TaskItem{0, false, plain("a")}, TaskItem{0, true, plain("b")}}}));
    EXPECT_TRUE(is_raw(one("- [ ] a\n- b\n")));
    EXPECT_TRUE(is_raw(one("1. [ ] a\n2. [x] b\n")));
    EXPECT_EQ(one("999999999. big\n"), (K::OrderedList{MAX_LIST_START, {ListItem{0, plain("big")}}}));
    EXPECT_TRUE(one("1234567890. ten digits\n").is<K::Paragraph>());
    EXPECT_EQ(one("3. a\n4. b\n"), (K::OrderedList{3, {ListItem{0, plain("a")}, ListItem{0, plain("b")}}}));
    EXPECT_TRUE(is_raw(one("- a\n\n  b\n")));
    EXPECT_TRUE(is_raw(one("- a\n  - b\n\n  c\n")));
    EXPECT_TRUE(is_raw(one("- a\n  1. b\n")));
    EXPECT_TRUE(is_raw(one("1. a\n\n   2. b\n")));
    EXPECT_TRUE(is_raw(one("- a\n\n      code\n")));
    EXPECT_EQ(one("- a\n\n- b\n"), (K::BulletList{{ListItem{0, plain("a")}, ListItem{0, plain("b")}}}));
    EXPECT_EQ(one("- \n"), (K::BulletList{{ListItem{0, {}}}}));
}

// Each item knows whether its own list (it and its siblings) was loose.
TEST(Blocks, LooseLists) {
    auto loose = [](const BlockKind& kind) {
        std::string out;
        if (const auto* b = kind.as<K::BulletList>())
            for (const ListItem& i : b->items)
                out += i.loose ? 'L' : 'T';
        if (const auto* t = kind.as<K::TaskList>())
            for (const TaskItem& i : t->items)
                out += i.loose ? 'L' : 'T';
        return out;
    };
    EXPECT_EQ(loose(one("- a\n- b\n")), "TT");
    EXPECT_EQ(loose(one("- a\n\n- b\n")), "LL");
    EXPECT_EQ(loose(one("- a\n- b\n\n- c\n")), "LLL");
    EXPECT_EQ(loose(one("- a\n\n- b\n  - n\n  - m\n")), "LLTT");
    EXPECT_EQ(loose(one("- a\n  - n\n\n  - m\n- b\n")), "TLLT");
    EXPECT_EQ(loose(one("- [ ] a\n\n- [x] b\n")), "LL");
    // how a list is written, not what it holds
    EXPECT_EQ(one("- a\n\n- b\n"), one("- a\n- b\n"));
}

TEST(Blocks, ListDepthLimit) {
    std::string six, seven;
    for (int d = 0; d < 7; ++d) {
        std::string line = std::string(static_cast<std::size_t>(2 * d), ' ') + "- l" + std::to_string(d) + "\n";
        if (d < 6)
            six += line;
        seven += line;
    }
    BlockKind held = one(six);
    ASSERT_TRUE(held.is<K::BulletList>());
    EXPECT_EQ(held.item_depths(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(is_raw(one(seven)));
}

TEST(Blocks, FootnoteInsideAListMakesAContainer) {
    BlockKind kind = one("- item\n\n  [^n]: note\n");
    const auto* c = kind.as<K::FootnoteContainer>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->source, "- item\n\n  [^n]: note");
    ASSERT_EQ(c->notes.size(), 1u);
    EXPECT_EQ(c->notes[0], FootnoteDef::make("n", {K::Paragraph{plain("note")}}));
}

TEST(Blocks, FootnoteDefinitions) {
    BlockKind kind = one("[^Big  Label]: text\n");
    const auto* f = kind.as<K::FootnoteDefinition>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->def.label, "Big  Label");
    EXPECT_EQ(f->def.key, "big label");
    // A lone image inside a note stays a paragraph.
    BlockKind image = one("[^i]: ![a](b.png)\n");
    ASSERT_TRUE(image.is<K::FootnoteDefinition>());
    EXPECT_TRUE(image.as<K::FootnoteDefinition>()->def.children.at(0).is<K::Paragraph>());
    // A child the model cannot hold is raw Markdown without the note's indentation.
    BlockKind nested = one("[^r]: intro\n\n    - a\n\n      b\n");
    const auto& children = nested.as<K::FootnoteDefinition>()->def.children;
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1], (K::FencedEmbed{"raw-markdown", "- a\n\n  b"}));
}

// A link definition inside a note stays in it, as the note's last child too (the note is then
// kept whole, as with one between its children); a list keeps its definitions after it.
TEST(Blocks, LinkDefinitionInsideANoteStaysInIt) {
    for (std::string_view text : {"[^1]:\n    [r]: /u\n", "[^1]: x\n\n    [r]: /u\n", "[^1]: x\n\n    [r]: /u\n\n    y\n"}) {
        BlockKind kind = one(text);
        const auto* c = kind.as<K::FootnoteContainer>();
        ASSERT_NE(c, nullptr) << debug_quote(text);
        EXPECT_EQ(c->source + "\n", text);
    }
    std::vector<BlockKind> list = read("- a\n\n  [r]: /u\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].is<K::BulletList>());
    EXPECT_EQ(list[1], (K::FencedEmbed{"raw-markdown", "[r]: /u"}));

    // A definition pasted into a note is written inside it and read back there: one block.
    Document doc = Document::from_kinds(
        false, {K::Paragraph{RichText::from_runs({InlineRun::of_atom(FootnoteRef{"1", "1"})})},
                K::FootnoteDefinition{FootnoteDef::make("1", {K::Paragraph{}, K::FencedEmbed{"raw-markdown", "[r]:/"},
                                                               K::Paragraph{}})}});
    std::string written = serialize_markdown(doc);
    EXPECT_EQ(parse_markdown(written).blocks().size(), 2u) << debug_quote(written);
}

// The writer puts every line of a note's child four columns in. A child kept as source that
// would read differently there is kept whole where it stands: a tab off its stop ("- \tx" at
// column 6 is a list holding code, at column 4 a list holding "x"), or a line that belonged to a
// list item only as measured from the label's line.
TEST(Blocks, NoteChildThatWouldReadDifferentlyKeepsTheNoteWhole) {
    const struct {
        std::string_view text;
        bool whole;
    } rows[] = {
        {" [^b]:- \tx\n", true},
        {" [^b]:- \t\xEF\xBF\xBD\n", true},
        {" [^d]:- b\n\n      e\n", true},
        {"[^r]: intro\n\n\t- a\n\n\t  b\n", false},  // the tabs the note's indentation takes
        {"[^r]: intro\n\n    - a\n\n      b\n", false},
    };
    for (const auto& r : rows) {
        Document doc = parse_markdown(r.text);
        ASSERT_EQ(doc.blocks().size(), 1u) << debug_quote(r.text);
        const BlockKind& kind = doc.blocks()[0].kind;
        if (r.whole) {
            const auto* c = kind.as<K::FootnoteContainer>();
            ASSERT_NE(c, nullptr) << debug_quote(r.text);
            ASSERT_EQ(c->notes.size(), 1u);
        } else {
            EXPECT_TRUE(kind.is<K::FootnoteDefinition>()) << debug_quote(r.text);
        }
        // Written without the kept source, it reads back as the same blocks.
        std::string written = serialize_markdown_canonical(doc);
        Document back = parse_markdown(written);
        ASSERT_EQ(back.blocks().size(), 1u) << debug_quote(written);
        EXPECT_EQ(debug_string(comparable_content(back.blocks()[0].kind)), debug_string(comparable_content(kind)))
            << debug_quote(written);
    }
}

TEST(Blocks, Tables) {
    EXPECT_TRUE(is_raw(one("| a | b |\n|---|---|\n| 1 | 2 | 3 |\n")));
    BlockKind padded = one("| a | b |\n|:--|--:|\n| 1 |\n");
    const auto* t = padded.as<K::Table>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data.alignments, (std::vector<ColumnAlign>{ColumnAlign::Left, ColumnAlign::Right}));
    ASSERT_EQ(t->data.rows.size(), 1u);
    EXPECT_EQ(t->data.rows[0], (std::vector<RichText>{plain("1"), RichText{}}));
    EXPECT_TRUE(one("a | b\n--|--\n1 | 2\n").is<K::Table>());
}

// Raw Markdown must read alone as it read in place: a table whose header line came from the
// paragraph before, or a paragraph going on after a link definition, keeps what it continues.
TEST(Blocks, RawBlockKeepsTheBlockItContinues) {
    struct Case {
        std::string_view text;
        std::vector<BlockKind> want;
    };
    const Case cases[] = {
        // "+" alone is an empty list item; the table and its paragraph stay one raw block.
        {"\x05\n+\n-|\nb|Q", {K::FencedEmbed{"raw-markdown", "\x05\n+\n-|\nb|Q"}}},
        {"  intro\n2. x\n|---|\n| 1 | 2 |\n", {K::FencedEmbed{"raw-markdown", "intro\n2. x\n|---|\n| 1 | 2 |"}}},
        // A paragraph goes on after a link definition: "[^d]:" is text there, alone a note.
        {"[f]:\"\n[^d]:<e\np>", {K::FencedEmbed{"raw-markdown", "[f]:\"\n[^d]:<e\np>"}}},
        // A header line that is a table row on its own keeps the paragraph apart.
        {"intro\n| a |\n|---|\n| 1 | 2 |\n",
         {K::Paragraph{plain("intro")}, K::FencedEmbed{"raw-markdown", "| a |\n|---|\n| 1 | 2 |"}}},
        // After a blank line nothing is joined.
        {"intro\n\n+\n-|\nb|Q\n", {K::Paragraph{plain("intro")}, K::BulletList{{ListItem{0, RichText{}}}},
                                   K::Paragraph{plain("-| b|Q")}}},
    };
    for (const Case& c : cases) {
        std::vector<BlockKind> kinds = read(c.text);
        EXPECT_EQ(kinds, c.want) << debug_quote(c.text);
        // Copied as Markdown and pasted again, the blocks come back.
        std::string copied = serialize_markdown_canonical(Document::from_kinds(false, kinds));
        EXPECT_EQ(read(copied), kinds) << debug_quote(c.text) << " copied as " << debug_quote(copied);
    }
}

TEST(Blocks, OtherConstructsFallBack) {
    EXPECT_TRUE(is_raw(one("<div>\nx\n</div>\n")));
    EXPECT_EQ(one("***\n"), K::ThematicBreak{});
    EXPECT_TRUE(is_raw(one("- a\n- [b]: /url\n")));
    EXPECT_TRUE(is_raw(one("> [b]: /url\n> text\n")));
}

TEST(Blocks, IndentedFallbackIsDeIndentedWhereItReadsTheSame) {
    // A list item with two paragraphs, indented by two spaces: the first line alone loses them.
    std::vector<Segment> segments = parse_blocks("  - a\n\n    b\n", LabelScope{}, true, true);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].start, 0u);
    EXPECT_EQ(segments[0].kind, (K::FencedEmbed{"raw-markdown", "- a\n\n    b"}));
    // There the code would change: every line loses the two spaces instead.
    std::vector<Segment> code = parse_blocks("  - a\n\n        b\n", LabelScope{}, true, true);
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].kind, (K::FencedEmbed{"raw-markdown", "- a\n\n      b"}));
    // A paragraph that falls back just loses its indentation.
    std::vector<Segment> para = parse_blocks("  a <span\n  b>\n", LabelScope{}, true, true);
    ASSERT_EQ(para.size(), 1u);
    EXPECT_EQ(para[0].kind, (K::FencedEmbed{"raw-markdown", "a <span\n  b>"}));
}

TEST(Blocks, SegmentsCoverTheirSources) {
    std::string_view text = "# h\n\n  para  \n\n- a\n- b\n\n\n";
    std::vector<Segment> s = parse_blocks(text, LabelScope{}, true, true);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(text.substr(s[0].start, s[0].end - s[0].start), "# h");
    EXPECT_EQ(text.substr(s[1].start, s[1].end - s[1].start), "  para  ");
    EXPECT_EQ(text.substr(s[2].start, s[2].end - s[2].start), "- a\n- b");
}

}  // namespace
}  // namespace morv
