// Our own rules on top of the published suites: footnotes, math, alerts, the fixed choices
// about events and ranges, the resolver and link definitions, and hostile inputs.
#include "platform/markdown/markdown.hpp"
#include "platform/markdown/testing/brief.hpp"
#include "platform/markdown/testing/support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morv::markdown {
namespace {

using testing::brief;

struct Case {
    const char* input;
    const char* events;
};

std::string read(std::string_view text, const Options& options = Options::all()) {
    Parsed p = parse(text, options);
    std::string ranges = testing::check_ranges(text, p.events);
    EXPECT_EQ(ranges, "") << text;
    return brief(p.events);
}

void run_table(std::initializer_list<Case> cases, const Options& options = Options::all()) {
    for (const Case& c : cases)
        EXPECT_EQ(read(c.input, options), c.events) << "input: " << c.input;
}

TEST(Math, BindingExamples) {
    run_table({
        {"Cost $5-$10 and $100", "<Paragraph> 'Cost $5-$10 and $100' </Paragraph>"},
        {"Inline `$x$` stays code.", "<Paragraph> 'Inline ' Code($x$) ' stays code.' </Paragraph>"},
        {"| a |\n| - |\n| $\\|x\\|$ |",
         "<Table -> <TableHead> <TableCell> 'a' </TableCell> </TableHead> <TableRow> <TableCell> InlineMath(|x|) "
         "</TableCell> </TableRow> </Table>"},
        {"$$x$$", "<Paragraph> DisplayMath(x) </Paragraph>"},
        {"$$ x $$", "<Paragraph> DisplayMath( x ) </Paragraph>"},
        {"$$\nx\n$$", "<Paragraph> DisplayMath(\\nx\\n) </Paragraph>"},
        {"$x\\$y$", "<Paragraph> InlineMath(x\\$y) </Paragraph>"},
        {"$ x$", "<Paragraph> '$ x$' </Paragraph>"},
        {"$x $", "<Paragraph> '$x $' </Paragraph>"},
        {"$x$2", "<Paragraph> '$x$2' </Paragraph>"},
    });
}

TEST(Math, ScannedWithCodeAutolinksAndHtml) {
    run_table({
        {"$a`b$`c`", "<Paragraph> InlineMath(a`b) Code(c) </Paragraph>"},
        {"`a$b$", "<Paragraph> '`a' InlineMath(b) </Paragraph>"},
        {"`a$b`$c$", "<Paragraph> Code(a$b) InlineMath(c) </Paragraph>"},
        {"<http://x/$a>$b$", "<Paragraph> <Link autolink 'http://x/$a'> 'http://x/$a' </Link> InlineMath(b) </Paragraph>"},
        {"$$$$", "<Paragraph> DisplayMath() </Paragraph>"},
        {"\\$x$", "<Paragraph> '$x$' </Paragraph>"},
        {"$*a*$ *b*", "<Paragraph> InlineMath(*a*) ' ' <Emphasis> 'b' </Emphasis> </Paragraph>"},
        {"$$a\\$$b$$", "<Paragraph> DisplayMath(a\\$$b) </Paragraph>"},
        {"a $$b\n\nc$$", "<Paragraph> 'a $$b' </Paragraph> <Paragraph> 'c$$' </Paragraph>"},
        {"> $$a\n> b$$", "<BlockQuote> <Paragraph> DisplayMath(a\\nb) </Paragraph> </BlockQuote>"},
    });
}

TEST(Math, OffReadsDollarsAsText) {
    Options o = Options::all();
    o.math = false;
    run_table({{"$x$ and $$y$$", "<Paragraph> '$x$ and $$y$$' </Paragraph>"}}, o);
}

TEST(Footnotes, DefinitionsAndReferences) {
    run_table({
        {"a[^1]\n\n[^1]: note",
         "<Paragraph> 'a' FootnoteReference(1) </Paragraph> <FootnoteDefinition '1'> <Paragraph> 'note' </Paragraph> "
         "</FootnoteDefinition>"},
        // defined later, case and spacing differences
        {"[^Big  Note]\n\n[^big note]: x",
         "<Paragraph> FootnoteReference(Big  Note) </Paragraph> <FootnoteDefinition 'big note'> <Paragraph> 'x' "
         "</Paragraph> </FootnoteDefinition>"},
        // undefined: literal text
        {"a[^none]", "<Paragraph> 'a[^none]' </Paragraph>"},
        // empty definition
        {"[^x]:\n\n[^x]", "<FootnoteDefinition 'x'> </FootnoteDefinition> <Paragraph> FootnoteReference(x) </Paragraph>"},
        // continuation: indented 4, blank, lazy; an unindented line ends it
        {"[^a]: one\nlazy\n\n    two\n\nout",
         "<FootnoteDefinition 'a'> <Paragraph> 'one' SoftBreak 'lazy' </Paragraph> <Paragraph> 'two' </Paragraph> "
         "</FootnoteDefinition> <Paragraph> 'out' </Paragraph>"},
        // does not interrupt a paragraph
        {"p\n[^a]: x", "<Paragraph> 'p' SoftBreak '[^a]: x' </Paragraph>"},
        // nested, and inside a list and a quote
        {"[^a]: [^b]: x", "<FootnoteDefinition 'a'> <FootnoteDefinition 'b'> <Paragraph> 'x' </Paragraph> "
                          "</FootnoteDefinition> </FootnoteDefinition>"},
        {"- [^a]: x", "<List> <Item> <FootnoteDefinition 'a'> <Paragraph> 'x' </Paragraph> </FootnoteDefinition> </Item> </List>"},
        {"> [^a]: x", "<BlockQuote> <FootnoteDefinition 'a'> <Paragraph> 'x' </Paragraph> </FootnoteDefinition> </BlockQuote>"},
        // not a definition: empty label, line break, bracket, 4 columns of indentation
        {"[^] x", "<Paragraph> '[^] x' </Paragraph>"},
        {"[^a[b]: x", "<Paragraph> '[^a[b]: x' </Paragraph>"},
        {"    [^a]: x", "<CodeBlock indented> '[^a]: x\\n' </CodeBlock>"},
    });
}

TEST(Footnotes, PrecedenceAgainstLinks) {
    run_table({
        // an inline link wins
        {"[^a](/u)\n\n[^a]: x",
         "<Paragraph> <Link inline '/u'> '^a' </Link> </Paragraph> <FootnoteDefinition 'a'> <Paragraph> 'x' </Paragraph> "
         "</FootnoteDefinition>"},
        // so does a full reference
        {"[^a][r]\n\n[^a]: x\n\n[r]: /r",
         "<Paragraph> <Link reference '/r' id='r'> '^a' </Link> </Paragraph> <FootnoteDefinition 'a'> <Paragraph> 'x' "
         "</Paragraph> </FootnoteDefinition>"},
        // an undefined full reference does not: adjacent calls stay two calls
        {"[^a][^b] [^a][nope]\n\n[^a]: x\n\n[^b]: y",
         "<Paragraph> FootnoteReference(a) FootnoteReference(b) ' ' FootnoteReference(a) '[nope]' </Paragraph> "
         "<FootnoteDefinition 'a'> <Paragraph> 'x' </Paragraph> </FootnoteDefinition> <FootnoteDefinition 'b'> "
         "<Paragraph> 'y' </Paragraph> </FootnoteDefinition>"},
        // never inside code, math, autolinks, HTML or destinations
        {"`[^a]` $[^a]$ <http://x/[^a]> <b t=\"[^a]\"> [l](/[^a])\n\n[^a]: x",
         "<Paragraph> Code([^a]) ' ' InlineMath([^a]) ' ' <Link autolink 'http://x/[^a]'> 'http://x/[^a]' </Link> ' ' "
         "InlineHtml(<b t=\"[^a]\">) ' ' <Link inline '/[^a]'> 'l' </Link> </Paragraph> <FootnoteDefinition 'a'> "
         "<Paragraph> 'x' </Paragraph> </FootnoteDefinition>"},
        // escaped opening bracket
        {"\\[^a]\n\n[^a]: x", "<Paragraph> '[^a]' </Paragraph> <FootnoteDefinition 'a'> <Paragraph> 'x' </Paragraph> "
                              "</FootnoteDefinition>"},
    });
}

TEST(Footnotes, KnownLabelsAndResolverOrder) {
    Options o = Options::all();
    o.known_footnotes = {"Outer"};
    EXPECT_EQ(brief(parse("see [^outer]", o).events), "<Paragraph> 'see ' FootnoteReference(outer) </Paragraph>");
    // a footnote reference beats a shortcut reference the resolver would answer
    int calls = 0;
    Resolver resolver = [&](std::string_view label) -> std::optional<ResolvedLink> {
        ++calls;
        if (label == "^outer" || label == "r")
            return ResolvedLink{"/dest", "T"};
        return std::nullopt;
    };
    EXPECT_EQ(brief(parse("[^outer] [r] [r]", o, resolver).events),
              "<Paragraph> FootnoteReference(outer) ' ' <Link shortcut '/dest' title='T' id='r'> 'r' </Link> ' ' "
              "<Link shortcut '/dest' title='T' id='r'> 'r' </Link> </Paragraph>");
    EXPECT_EQ(calls, 1);  // answers are cached per label
    Options off;
    off.known_footnotes = {"outer"};
    EXPECT_EQ(brief(parse("[^outer]", off).events), "<Paragraph> '[^outer]' </Paragraph>");
}

TEST(Resolver, AnswersUndefinedReferencesWithTheirLinkType) {
    Resolver resolver = [](std::string_view label) -> std::optional<ResolvedLink> {
        if (label == "Ext")
            return ResolvedLink{"/ext", ""};
        return std::nullopt;
    };
    Options o = Options::all();
    EXPECT_EQ(brief(parse("[a][Ext] [Ext][] [Ext] ![Ext] [in]\n\n[in]: /in", o, resolver).events),
              "<Paragraph> <Link reference '/ext' id='Ext'> 'a' </Link> ' ' <Link collapsed '/ext' id='Ext'> 'Ext' </Link> ' ' "
              "<Link shortcut '/ext' id='Ext'> 'Ext' </Link> ' ' <Image shortcut '/ext' id='Ext'> 'Ext' </Image> ' ' "
              "<Link shortcut '/in' id='in'> 'in' </Link> </Paragraph>");
    // an in-text definition is preferred and the resolver is not asked
    bool asked = false;
    Resolver spy = [&](std::string_view) -> std::optional<ResolvedLink> {
        asked = true;
        return std::nullopt;
    };
    parse("[in]\n\n[in]: /in", o, spy);
    EXPECT_FALSE(asked);
}

TEST(Alerts, FirstLineMarksTheQuote) {
    run_table({
        {"> [!NOTE]\n> text", "<BlockQuote note> <Paragraph> 'text' </Paragraph> </BlockQuote>"},
        {"> [!tip]  ", "<BlockQuote tip> </BlockQuote>"},
        {"> [!Important]\n> a\n>\n> b",
         "<BlockQuote important> <Paragraph> 'a' </Paragraph> <Paragraph> 'b' </Paragraph> </BlockQuote>"},
        {"> [!WARNING]\nlazy", "<BlockQuote warning> <Paragraph> 'lazy' </Paragraph> </BlockQuote>"},
        {"> > [!CAUTION]\n> > x", "<BlockQuote> <BlockQuote caution> <Paragraph> 'x' </Paragraph> </BlockQuote> </BlockQuote>"},
        {"- > [!NOTE]", "<List> <Item> <BlockQuote note> </BlockQuote> </Item> </List>"},
        // not alerts: unknown kind, text after the marker, not the first line, not a quote
        {"> [!OTHER]\n> x", "<BlockQuote> <Paragraph> '[!OTHER]' SoftBreak 'x' </Paragraph> </BlockQuote>"},
        {"> [!NOTE] x", "<BlockQuote> <Paragraph> '[!NOTE] x' </Paragraph> </BlockQuote>"},
        {"> a\n> [!NOTE]", "<BlockQuote> <Paragraph> 'a' SoftBreak '[!NOTE]' </Paragraph> </BlockQuote>"},
        {"[!NOTE]", "<Paragraph> '[!NOTE]' </Paragraph>"},
        {"> [!NOTE]\n> | a |\n> | - |", "<BlockQuote note> <Table -> <TableHead> <TableCell> 'a' </TableCell> </TableHead> "
                                        "</Table> </BlockQuote>"},
    });
    Options o = Options::all();
    o.alerts = false;
    run_table({{"> [!NOTE]\n> x", "<BlockQuote> <Paragraph> '[!NOTE]' SoftBreak 'x' </Paragraph> </BlockQuote>"}}, o);
}

TEST(Pins, EventShapes) {
    run_table({
        // tight items hold their inline events directly; loose ones get paragraphs
        {"- a\n- b", "<List> <Item> 'a' </Item> <Item> 'b' </Item> </List>"},
        {"- a\n\n- b", "<List> <Item> <Paragraph> 'a' </Paragraph> </Item> <Item> <Paragraph> 'b' </Paragraph> </Item> </List>"},
        {"3. a", "<List 3> <Item> 'a' </Item> </List>"},
        // task markers; followed by end of line is an empty task item
        {"- [ ] \n- [x] done\n- [X]", "<List> <Item> [ ] </Item> <Item> [x] 'done' </Item> <Item> [x] </Item> </List>"},
        {"- [ ] a\n\n- [x] b",
         "<List> <Item> <Paragraph> [ ] 'a' </Paragraph> </Item> <Item> <Paragraph> [x] 'b' </Paragraph> </Item> </List>"},
        {"- [ ]x", "<List> <Item> '[ ]x' </Item> </List>"},
        // table head holds cells directly; short rows are not padded; long rows are cut
        {"| a | b |\n|---|--:|\n| 1 |\n| 1 | 2 | 3 |",
         "<Table -r> <TableHead> <TableCell> 'a' </TableCell> <TableCell> 'b' </TableCell> </TableHead> <TableRow> "
         "<TableCell> '1' </TableCell> </TableRow> <TableRow> <TableCell> '1' </TableCell> <TableCell> '2' </TableCell> "
         "</TableRow> </Table>"},
        // "\|" is unescaped before a cell's inline parsing, code spans included
        {"| `a\\|b` |\n|-|", "<Table -> <TableHead> <TableCell> Code(a|b) </TableCell> </TableHead> </Table>"},
        // code and HTML blocks: one event per line
        {"```rust x\nfn\n\n```", "<CodeBlock fenced 'rust x'> 'fn\\n' '\\n' </CodeBlock>"},
        {">\t\tcode\n>\t\tmore", "<BlockQuote> <CodeBlock indented> '  code\\n' '  more\\n' </CodeBlock> </BlockQuote>"},
        {"<div>\na\n</div>", "<HtmlBlock> Html(<div>\\n) Html(a\\n) Html(</div>\\n) </HtmlBlock>"},
        // a heading marker at the very end of the text
        {"#", "<Heading 1> </Heading>"},
        // text coalesced across escapes and entities
        {"a\\*b&amp;c", "<Paragraph> 'a*b&c' </Paragraph>"},
        // footnote definitions stay in place
        {"[^a]: x\n\np[^a]", "<FootnoteDefinition 'a'> <Paragraph> 'x' </Paragraph> </FootnoteDefinition> <Paragraph> 'p' "
                             "FootnoteReference(a) </Paragraph>"},
        // strikethrough
        {"~a~ ~~b~~ ~~~c~~~ ~d~~", "<Paragraph> <Strikethrough> 'a' </Strikethrough> ' ' <Strikethrough> 'b' </Strikethrough> "
                                   "' ~~~c~~~ ~d~~' </Paragraph>"},
    });
    // NUL and references to invalid code points become U+FFFD
    std::string nul("a\0b &#0; &#xD800;", 17);
    EXPECT_EQ(read(nul), "<Paragraph> 'a\xEF\xBF\xBD" "b \xEF\xBF\xBD \xEF\xBF\xBD' </Paragraph>");
}

// A NUL must read as the U+FFFD it becomes: otherwise the text the reader holds parses
// differently when written back (an autolink or a link appearing on paste).
TEST(Events, NulReadsAsTheReplacementCharacterInEveryScanner) {
    const char* cases[] = {
        "<tp:\1>",         // autolink: NUL is no control character
        "![<tp:]()\1>",    // the same inside an image's brackets
        "[a](b\1c)",       // unbracketed link destination
        "[a]: b\1c\n\n[a]",  // link reference definition
        "*\1*a",           // flanking: U+FFFD is a symbol, so punctuation
        "a*\1*",
        "**\1**b",
    };
    for (std::string_view c : cases) {
        std::string with_nul(c), with_fffd(c);
        for (char& ch : with_nul)
            if (ch == '\1')
                ch = '\0';
        std::string::size_type at;
        while ((at = with_fffd.find('\1')) != std::string::npos)
            with_fffd.replace(at, 1, "\xEF\xBF\xBD");
        EXPECT_EQ(read(with_nul), read(with_fffd)) << c;
    }
}

std::string ranges(std::string_view text) {
    Parsed p = parse(text, Options::all());
    EXPECT_EQ(testing::check_ranges(text, p.events), "") << text;
    std::string out;
    for (const Event& e : p.events) {
        if (e.kind == EventKind::End)
            continue;
        out += std::to_string(e.start) + ".." + std::to_string(e.end) + " ";
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

TEST(Ranges, Pins) {
    struct RangeCase {
        const char* input;
        const char* starts;  // ranges of every event but End, in order
    };
    const RangeCase cases[] = {
        // quote through its lazy line; paragraph from its first byte; blocks end at line ends
        {"> a\nb\n\nc\n", "0..6 2..6 2..3 3..4 4..5 7..9 7..8"},
        // list and items exclude trailing blank lines
        {"- a\n- b\n\n\nx\n", "0..8 0..4 2..3 4..8 6..7 10..12 10..11"},
        // indented code from the line's first byte, trailing blank lines excluded
        {"    a\n\n    b\n\n\nx", "0..13 4..6 6..7 11..13 15..16 15..16"},
        // setext heading covers both lines; fenced code runs to the end of its container
        {"T\n===\n", "0..6 0..1"},
        {"> ```\n> code\n\nx", "0..13 2..13 8..13 14..15 14..15"},
        // table from header to last row; cells trimmed
        {"| a  |  b |\n|---|:-:|\n|  x | y | z |\n", "0..37 0..12 2..3 2..3 8..9 8..9 22..37 25..26 25..26 29..30 29..30"},
        // footnote reference from [ to past ], hard break spaces plus line feed, soft break the
        // line feed, definition from [
        {"a[^n]b  \nc\nd\n\n[^n]: x\n", "0..13 0..1 1..5 5..6 6..9 9..10 10..11 11..12 14..22 20..22 20..21"},
        // task marker is its 3 bytes; emphasis and code include their delimiters; link to its end
        {"- [x] *e* `c` [l](/u)\n", "0..22 0..22 2..5 6..9 7..8 9..10 10..13 13..14 14..21 15..16"},
        // backslash hard break
        {"a\\\nb", "0..4 0..1 1..3 3..4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges(c.input), c.starts) << "input: " << c.input;
}

// Lines inside fenced code and lines going on a paragraph: indentation, tabs, fence lookalikes,
// CRLF, lines that may or may not begin a block; definitions that leave a container empty.
TEST(Ranges, CodeAndParagraphLines) {
    run_table({
        // the opening fence's indentation is removed from each line as far as it goes
        {"  ```\n  a\n b\nc\n    d\n  ```\n", "<CodeBlock fenced ''> 'a\\n' 'b\\n' 'c\\n' '  d\\n' </CodeBlock>"},
        {"```\n\tx\n  \ty\n```", "<CodeBlock fenced ''> '\tx\\n' '  \ty\\n' </CodeBlock>"},
        // an indented fence is content; a shorter or other fence does not close
        {"```\na\n    ```\n   ```\nb", "<CodeBlock fenced ''> 'a\\n' '    ```\\n' </CodeBlock> <Paragraph> 'b' </Paragraph>"},
        {"~~~\n```\n~~~~\n", "<CodeBlock fenced ''> '```\\n' </CodeBlock>"},
        {"```\r\na\r\n\r\n```\r\n", "<CodeBlock fenced ''> 'a\\n' '\\n' </CodeBlock>"},
        // indented lines and tabs go on a paragraph; a marker at the margin starts a list
        {"a\n    - b\n  c\td\n\te\n- f",
         "<Paragraph> 'a' SoftBreak '- b' SoftBreak 'c\td' SoftBreak 'e' </Paragraph> <List> <Item> 'f' </Item> </List>"},
        {"a\n|b|\n", "<Paragraph> 'a' SoftBreak '|b|' </Paragraph>"},
        {"a\n***\nb\n===\n", "<Paragraph> 'a' </Paragraph> Rule <Heading 1> 'b' </Heading>"},
        {"- [ ] [x]: /u\n  a\n", "<List> <Item> [ ] 'a' </Item> </List>"},
    });
    struct RangeCase {
        const char* input;
        const char* starts;
    };
    const RangeCase cases[] = {
        {"  ```\n  a\n b\nc\n    d\n  ```\n", "2..27 8..10 11..13 13..15 17..21"},
        {"```\r\na\r\n\r\n```\r\n", "0..15 5..8 8..10"},
        {"a\n    - b\n  c\td\n\te\n- f", "0..19 0..1 1..2 6..9 9..10 12..15 15..16 17..18 19..22 19..22 21..22"},
        // a quote whose only paragraph was definitions still covers its line
        {"> [x]: /u\n\n> a\n[x]: /v\n", "0..10 11..23 13..23 13..14 14..15 15..18 16..17 18..22"},
        {"- a\n  [x]: /u\n\n  b\n", "0..19 0..19 2..14 2..3 3..4 6..13 17..19 17..18"},
        {"> - a\n>   - b\n>\n> c\n\nd", "0..20 2..14 2..14 4..5 10..14 10..14 12..13 18..20 18..19 21..22 21..22"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges(c.input), c.starts) << "input: " << c.input;
}

TEST(Ranges, LinkDefinitionsInTextCoordinates) {
    std::string_view text = "> [a]: /u\n> \"T\"\n\n- [b]:\n  <x y>\n\n[a] [b]\n";
    Parsed p = parse(text, Options::all());
    ASSERT_EQ(p.link_definitions.size(), 2u);
    const auto& a = p.link_definitions[0];
    EXPECT_EQ(a.label, "a");
    EXPECT_EQ(a.destination, "/u");
    EXPECT_EQ(a.title, "T");
    EXPECT_EQ(text.substr(a.start, a.end - a.start), "[a]: /u\n> \"T\"\n");
    const auto& b = p.link_definitions[1];
    EXPECT_EQ(b.destination, "x y");
    EXPECT_EQ(text.substr(b.start, b.end - b.start), "[b]:\n  <x y>\n");
    EXPECT_EQ(brief(p.events).substr(brief(p.events).find("<Paragraph>")),
              "<Paragraph> <Link shortcut '/u' title='T' id='a'> 'a' </Link> ' ' <Link shortcut 'x y' id='b'> 'b' </Link> "
              "</Paragraph>");
}

TEST(Ranges, NestingCapReadsDeeperMarkersAsText) {
    std::string quotes(200, '>');
    Parsed p = parse(quotes + " x", Options::all());
    int depth = 0, max_depth = 0;
    for (const Event& e : p.events) {
        if (e.kind == EventKind::Start)
            max_depth = std::max(max_depth, ++depth);
        if (e.kind == EventKind::End)
            --depth;
    }
    EXPECT_EQ(max_depth, 129);  // 128 quotes and the paragraph
    EXPECT_EQ(testing::check_ranges(quotes + " x", p.events), "");
}

// Hostile inputs: each must finish quickly (near-linear) with sound ranges and no deep recursion.
TEST(Pathological, FinishWithSoundRanges) {
    auto repeat = [](std::string_view s, std::size_t n) {
        std::string out;
        out.reserve(s.size() * n);
        for (std::size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    std::string nested_lists;
    for (int i = 0; i < 2000; ++i)
        nested_lists += std::string(std::size_t(i) * 2, ' ') + "- a\n";
    const std::string inputs[] = {
        repeat(">", 100000) + " x",
        repeat("- ", 50000) + "x",
        repeat("1. ", 30000) + "x",
        nested_lists,
        repeat("[", 50000) + "a",
        repeat("[a](", 20000),
        repeat("*a", 50000),
        repeat("*a **a ", 20000) + repeat("a** a*", 20000),
        repeat("_a ", 50000) + repeat("a_ ", 50000),
        repeat("`", 20000) + "a" + repeat("``", 2000),
        repeat("a` ``", 20000),
        repeat("<", 50000) + "a",
        repeat("<!-- ", 20000),
        repeat("<a b='", 20000),
        repeat("| a |\n", 2) + "|-|-|\n" + repeat("| x | y | z |\n", 60000),
        repeat("|", 200000) + "\n" + repeat("|-", 1000) + "\n",
        repeat("[a", 30000) + repeat("](b)", 30000),
        repeat("![", 30000) + repeat("](b)", 30000),
        repeat("$a", 50000),
        repeat("$$ ", 30000),
        repeat("~~a ", 30000),
        repeat("[^a]", 30000) + "\n\n[^a]: x",
        repeat("[x]: /u\n", 30000),
        repeat("&amp", 50000),
        repeat("\\", 100000),
        repeat("a  \n", 50000),
        repeat("    a\n\n", 30000),
        repeat("> - [^a]: ", 2000) + "x",
    };
    for (const auto& in : inputs) {
        Parsed p = parse(in, Options::all());
        EXPECT_EQ(testing::check_ranges(in, p.events), "") << in.substr(0, 40);
        EXPECT_EQ(testing::check_handed_over(in, Options::all()), "") << in.substr(0, 40);
    }
}

// A long text whose top-level blocks cannot reach one another (each part ends in a rule after a
// blank line, and its link definitions serve only itself) reads as its parts read alone, at
// their offsets: the tree of a long text is set aside in groups while it is read, and the
// events of every group must come back whole and in order.
TEST(LongDocuments, ReadAsTheirPartsAlone) {
    const char* shapes[] = {
        "# Title *{}* with `code`\n",
        "A paragraph {} over\ntwo lines with **strong** and a [link](/u \"t\").\n",
        "```c++ {}\nint x;\n\n  indented\n```\n",
        "    indented code {}\n    more\n",
        "> quote {}\n> - item\n>   1. inner\n",
        "> [!NOTE]\n> alert {}\n",
        "- tight {}\n- list\n  - nested\n",
        "- loose {}\n\n- list\n",
        "3. ordered {}\n4. list\n",
        "- [ ] task {}\n- [x] done\n",
        "| a | b {} |\n|:-|-:|\n| `c` | d |\n",
        "<div>\nhtml {}\n</div>\n",
        "[r{}]: /def \"title\"\n\nUses [r{}] and ![img](/i.png).\n",
        "Setext {}\n===\n",
        "\tTabbed {}\n>\tquoted\tcode\n",
        "Text {} with a footnote-free $x$ and ~~strike~~\\\nbreak.\n",
    };
    std::vector<std::string> parts;
    std::string whole;
    for (int i = 0; i < 400; ++i) {
        std::string part = shapes[i % std::size(shapes)];
        for (std::size_t at; (at = part.find("{}")) != std::string::npos;)
            part.replace(at, 2, std::to_string(i));
        part += "\n***\n\n";
        parts.push_back(part);
        whole += part;
    }
    auto line = [](const Event& e, std::size_t shift) {
        return brief(std::vector<Event>{e}) + " @" + std::to_string(e.start - shift) + "-" +
               std::to_string(e.end - shift) + " " + std::string(e.destination()) + " " + std::string(e.title());
    };
    std::vector<std::string> expected, got;
    std::vector<std::size_t> starts, counts;  // each part's offset and number of events
    std::size_t offset = 0;
    for (const std::string& part : parts) {
        Parsed alone = parse(part, Options::all());
        for (const Event& e : alone.events)
            expected.push_back(line(e, 0) + " +" + std::to_string(offset));
        starts.push_back(offset);
        counts.push_back(alone.events.size());
        offset += part.size();
    }
    Parsed all = parse(whole, Options::all());
    EXPECT_EQ(testing::check_ranges(whole, all.events), "");
    EXPECT_EQ(testing::check_handed_over(whole, Options::all()), "");
    std::size_t part = 0, in_part = 0;
    for (const Event& e : all.events) {
        while (part + 1 < parts.size() && in_part == counts[part]) {
            ++part;
            in_part = 0;
        }
        got.push_back(line(e, starts[part]) + " +" + std::to_string(starts[part]));
        ++in_part;
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "event " << i;
}

// A large text's events outgrow the room reserved by its length when the text turns dense
// late (list markers, one event per two bytes, after sparse prose), and the other way round:
// the events kept whole are those handed over block by block.
TEST(LongDocuments, DensityChangesDoNotChangeTheEvents) {
    std::string prose, dense;
    for (int i = 0; i < 8000; ++i)
        prose += "A line of plain prose that holds no markup at all, number " + std::to_string(i) + ".\n";
    for (int i = 0; i < 200000; ++i)
        dense += i % 7 ? "- *a*\n" : "\n";
    for (const std::string& text : {prose + "\n" + dense, dense + "\n" + prose}) {
        Parsed all = parse(text, Options::all());
        EXPECT_GT(all.events.size(), text.size() / 12);
        EXPECT_EQ(testing::check_ranges(text, all.events), "");
        EXPECT_EQ(testing::check_handed_over(text, Options::all()), "");
    }
}

// Handed over block by block, a reader knows every definition before the first block: notes and
// link definitions that stand after their uses, inside containers, or come from outside.
TEST(HandedOver, DefinitionsComeBeforeTheirUses) {
    const std::string texts[] = {
        "Uses [^late] and [ref].\n\n> [^late]: in a quote\n\n- [ref]: /u\n\n[^Other Label]: top\n",
        "[^a]: one\n    [^b]: lazy\n\n[^b]: two [^a]\n\n| x [^a] |\n|-|\n| [^b] |\n",
        "- a\n\n  [^n]: in an item\n- b [^n] [^outer] [known]\n",
        "",
        "\n\n",
        "***",
    };
    Options options = Options::all();
    options.known_footnotes = {"outer"};
    Resolver resolver = [](std::string_view label) -> std::optional<ResolvedLink> {
        if (label == "known")
            return ResolvedLink{"/k", ""};
        return std::nullopt;
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(testing::check_handed_over(text, options, resolver), "") << text;
        EXPECT_EQ(testing::check_handed_over(text, Options{}), "") << text;
    }
    // The labels come as written, in the text's order.
    std::vector<std::string_view> labels;
    parse_each(texts[0], options, {}, [&](const Parsed& head) { labels = head.footnote_labels; },
               [](std::span<const Event>) {});
    EXPECT_EQ(labels, (std::vector<std::string_view>{"late", "Other Label"}));
}

TEST(Determinism, SameInputSameEvents) {
    std::string text = "# T\n\n- [ ] a $x$ [^n]\n\n[^n]: *b*\n\n| a |\n|-|\n| `c` |\n";
    EXPECT_EQ(brief(parse(text, Options::all()).events), brief(parse(text, Options::all()).events));
}

TEST(Labels, NormalizeLabel) {
    EXPECT_EQ(normalize_label(" a  b\t"), "a b");
    EXPECT_EQ(normalize_label("a\nb"), "a b");
    EXPECT_EQ(normalize_label("ABC"), normalize_label("abc"));
    EXPECT_EQ(normalize_label("\xE1\xBA\x9E"), "ss");  // capital sharp s
    EXPECT_EQ(normalize_label("a\xC2\xA0" "b"), "a\xC2\xA0" "b");  // no-break space stays
    EXPECT_EQ(normalize_label(" \t "), "");
    EXPECT_EQ(normalize_label(normalize_label("Straße  X")), normalize_label("Straße  X"));
}

}  // namespace
}  // namespace morv::markdown
