// The canonical block writer, kind by kind.
#include <gtest/gtest.h>

#include "core/markdown/testing/fake_reader.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

// Leaves the link and the last field empty, so the marks alone decide how the writer treats the
// text.
InlineRun text_run(std::string text, MarkSet marks = {}) { return InlineRun{std::move(text), marks, {}, {}}; }
RichText plain(std::string text) { return RichText::plain(std::move(text)); }

// With no marker given, the expectations below show "-" for bullets and "." after numbers. The
// default reader has no callbacks set, so any form that has to be proven by reading it back cannot
// be, and the tests that need such proof pass a reader of their own.
std::string written(const BlockKind& kind, std::optional<char> marker = {}, const MarkdownReader& reader = {}) {
    std::string out;
    write_block(out, kind, marker, LabelScope{}, reader);
    return out;
}

// Depths are narrowed from int to eight bits, so a depth must stay within 0 to 255.
std::vector<ListItem> items(std::initializer_list<std::pair<int, const char*>> list) {
    std::vector<ListItem> out;
    for (auto [depth, text] : list)
        out.push_back(ListItem{static_cast<std::uint8_t>(depth), plain(text)});
    return out;
}

// An empty heading is its hashes alone, with no trailing space. The "#" that ends "C#" is escaped
// even though no space stands before it, so it cannot be taken for a closing run of hashes.
TEST(WriteBlock, Headings) {
    EXPECT_EQ(written(BlockKind::Heading{3, {}}), "###");
    EXPECT_EQ(written(BlockKind::Heading{3, plain("Title")}), "### Title");
    EXPECT_EQ(written(BlockKind::Heading{1, plain("C#")}), "# C\\#");
}

TEST(WriteBlock, BulletAndOrderedLists) {
    auto list = items({{0, "one"}, {1, "two"}, {0, "three"}});
    EXPECT_EQ(written(BlockKind::BulletList{list}), "- one\n  - two\n- three");
    EXPECT_EQ(written(BlockKind::BulletList{list}, '*'), "* one\n  * two\n* three");
    // The nested item is indented by three columns, the width of "7. ", and counts from 1 whatever
    // number the outer list starts at.
    EXPECT_EQ(written(BlockKind::OrderedList{7, list}), "7. one\n   1. two\n8. three");
    EXPECT_EQ(written(BlockKind::OrderedList{7, list}, ')'), "7) one\n   1) two\n8) three");
    // Nine digits are the most CommonMark allows in a list number. The second item repeats
    // 999999999, since a tenth digit would stop the line from reading as a list item.
    EXPECT_EQ(written(BlockKind::OrderedList{999999999, items({{0, "a"}, {0, "b"}})}), "999999999. a\n999999999. b");
    // Nested counters start over under each parent.
    EXPECT_EQ(written(BlockKind::OrderedList{1, items({{0, "a"}, {1, "b"}, {1, "c"}, {0, "d"}, {1, "e"}})}),
              "1. a\n   1. b\n   2. c\n2. d\n   1. e");
    // Indents follow the widths of the prefixes above.
    EXPECT_EQ(written(BlockKind::OrderedList{9, items({{0, "a"}, {0, "b"}, {1, "c"}})}), "9. a\n10. b\n    1. c");
}

// A line feed inside an item becomes a backslash hard break, and the next line is indented to
// where the item's text starts: two columns for the outer item, four for the nested one.
TEST(WriteBlock, ContinuationLinesAreIndented) {
    BlockKind list = BlockKind::BulletList{{ListItem{0, plain("a\nb")}, ListItem{1, plain("c\nd")}}};
    EXPECT_EQ(written(list), "- a\\\n  b\n  - c\\\n    d");
}

// A lone "-" under a line of text would read as a heading underline and turn "a" into a heading,
// hence the blank line. It is not needed when the nested item has text, when the parent is empty
// and leaves nothing to underline, or when a task's "[ ]" follows the dash.
TEST(WriteBlock, BlankLineBeforeAnUnderlineLikeNestedItem) {
    EXPECT_EQ(written(BlockKind::BulletList{items({{0, "a"}, {1, ""}})}), "- a\n\n  - ");
    EXPECT_EQ(written(BlockKind::BulletList{items({{0, "a"}, {1, "b"}})}), "- a\n  - b");
    EXPECT_EQ(written(BlockKind::BulletList{items({{0, ""}, {1, ""}})}), "- \n  - ");
    EXPECT_EQ(written(BlockKind::TaskList{{TaskItem{0, false, plain("a")}, TaskItem{1, false, {}}}}),
              "- [ ] a\n  - [ ] ");
}

TEST(WriteBlock, TaskLists) {
    BlockKind tasks = BlockKind::TaskList{{TaskItem{0, true, plain("done")}, TaskItem{1, false, plain("open")}}};
    EXPECT_EQ(written(tasks), "- [x] done\n  - [ ] open");
    EXPECT_EQ(written(tasks, '+'), "+ [x] done\n  + [ ] open");
}

// Item text that starts like a checkbox gets its bracket escaped, or a plain item would come back
// as a task. This holds for verbatim runs too, which are otherwise copied as they are.
TEST(WriteBlock, ListItemGuards) {
    MarkdownReader none;
    EXPECT_EQ(write_list_item_text(plain("[ ] x"), {}, none), "\\[ ] x");
    EXPECT_EQ(write_list_item_text(plain("[x]"), {}, none), "\\[x]");
    EXPECT_EQ(write_list_item_text(plain("[X]y"), {}, none), "\\[X]y");
    EXPECT_EQ(write_list_item_text(RichText::from_runs({text_run("[ ] x", MarkSet(MarkSet::VERBATIM))}), {}, none),
              "\\[ ] x");
    // Behind a "*" marker this text would give the line "* * *", which is a thematic break and not
    // an item.
    EXPECT_EQ(write_list_item_text(RichText::from_runs({text_run("* *", MarkSet(MarkSet::VERBATIM))}), {}, none),
              "\\* *");
    // No marker turns this text into a thematic break, so the verbatim run stays unescaped.
    EXPECT_EQ(write_list_item_text(RichText::from_runs({text_run("* a", MarkSet(MarkSet::VERBATIM))}), {}, none),
              "* a");
}

// Empty paragraphs are dropped: the one between "a\nb" and "c" adds no second ">" line. Quoted
// text that looks like a callout header is escaped even when verbatim, so that the quote does not
// come back as a callout.
TEST(WriteBlock, QuotesAndCallouts) {
    EXPECT_EQ(written(BlockKind::BlockQuote{{plain("a\nb"), {}, plain("c")}}), "> a\\\n> b\n>\n> c");
    EXPECT_EQ(written(BlockKind::BlockQuote{{}}), ">");
    EXPECT_EQ(written(BlockKind::BlockQuote{{RichText{}}}), ">");
    BlockKind alert_like = BlockKind::BlockQuote{{RichText::from_runs({text_run("[!NOTE]", MarkSet(MarkSet::VERBATIM))})}};
    EXPECT_EQ(written(alert_like), "> \\[!NOTE]");
    EXPECT_EQ(written(BlockKind::Callout{CalloutKind::Warning, {plain("x"), plain("y")}}), "> [!WARNING]\n> x\n>\n> y");
    EXPECT_EQ(written(BlockKind::Callout{CalloutKind::Tip, {}}), "> [!TIP]");
}

// The name may be unknown, as "custom" is, but has to be made of letters and start at the first
// column. Only spaces and the line ending may follow it on that line; later lines do not matter.
TEST(WriteBlock, CalloutHeaderLines) {
    EXPECT_TRUE(is_callout_header_line("[!NOTE]"));
    EXPECT_TRUE(is_callout_header_line("[!custom]  \r\nmore"));
    EXPECT_FALSE(is_callout_header_line(" [!NOTE]"));
    EXPECT_FALSE(is_callout_header_line("[!]"));
    EXPECT_FALSE(is_callout_header_line("[!NO TE]"));
    EXPECT_FALSE(is_callout_header_line("[!NOTE] x"));
    EXPECT_FALSE(is_callout_header_line("[!N1]"));
}

// The fence is one character longer than the longest run of that character in the code, and at
// least three: six backticks inside need seven outside. CommonMark forbids a backtick in the info
// string of a backtick fence, so "a`b" switches to tildes, and "~~~~" in the code then asks for
// five.
TEST(WriteBlock, CodeFences) {
    EXPECT_EQ(written(BlockKind::CodeBlock{"rust", "fn main() {}"}), "```rust\nfn main() {}\n```");
    EXPECT_EQ(written(BlockKind::CodeBlock{"", "a\n```\nb"}), "````\na\n```\nb\n````");
    EXPECT_EQ(written(BlockKind::CodeBlock{"", "``````"}), "```````\n``````\n```````");
    EXPECT_EQ(written(BlockKind::CodeBlock{"a`b", "~~~~"}), "~~~~~a`b\n~~~~\n~~~~~");
    EXPECT_EQ(written(BlockKind::CodeBlock{"", ""}), "```\n```");
    // Three line feeds in all: one ends the opening fence and two are the code itself, with none
    // added before the closing fence.
    EXPECT_EQ(written(BlockKind::CodeBlock{"", "\n\n"}), "```\n\n\n```");
    std::string out;
    write_fence(out, "~x", "y");
    EXPECT_EQ(out, "```~x\ny\n```");
    out.clear();
    write_fence(out, "`x", "y");
    EXPECT_EQ(out, "~~~`x\ny\n~~~");
    out.clear();
    // The backtick rules out a backtick fence, and a leading "~" would lengthen a tilde fence, so
    // a space keeps them apart.
    write_fence(out, "~`x", "y");
    EXPECT_EQ(out, "~~~ ~`x\ny\n~~~");
    out.clear();
    // Backslash escapes and entities are decoded in info strings, so both characters are escaped
    // to come back as typed.
    write_fence(out, "a\\b&amp;", "");
    EXPECT_EQ(out, "```a\\\\b\\&amp;\n```");
}

// Raw markdown and footnote containers are copied without a fence, raw markdown losing its blank
// end. Other embeds use their name as the info string.
TEST(WriteBlock, BreaksImagesAndEmbeds) {
    EXPECT_EQ(written(BlockKind::ThematicBreak{}), "---");
    EXPECT_EQ(written(BlockKind::Image{"a b.png", "Alt", "T"}), "![Alt](<a b.png> \"T\")");
    EXPECT_EQ(written(BlockKind::FencedEmbed{"raw-markdown", "<div>\n</div>\n \t\n"}), "<div>\n</div>");
    EXPECT_EQ(written(BlockKind::FencedEmbed{"chart bar", "a,1"}), "```chart bar\na,1\n```");
    EXPECT_EQ(written(BlockKind::FootnoteContainer{"- x\n\n  [^1]: y", {}}), "- x\n\n  [^1]: y");
}

// The blank run beside the image is dropped, leaving the same form as an image block.
TEST(WriteBlock, ParagraphOfOneImageOrDisplayMath) {
    InlineImage image{"a.png", "A", "", std::nullopt};
    EXPECT_EQ(written(BlockKind::Paragraph{RichText::from_runs({text_run(" "), InlineRun::of_atom(image)})}),
              "![A](a.png)");
    BlockKind display = BlockKind::Paragraph{RichText::from_runs({InlineRun::of_atom(InlineMath{"x", true})})};
    EXPECT_EQ(written(display), "`morv-math:display:78`");
}

// The 3 counts the header, so two body rows follow. A pipe is escaped even inside a code span,
// because tables are split into cells before code spans are read. Empty cells are still written,
// which keeps four columns in each row.
TEST(WriteBlock, Tables) {
    TableData data = TableData::empty(3, 4);
    data.alignments = {ColumnAlign::None, ColumnAlign::Left, ColumnAlign::Center, ColumnAlign::Right};
    data.header = {plain("a"), plain("b|c"), {}, plain("d")};
    data.rows[0] = {plain("1"), {}, plain("x"), plain("y")};
    data.rows[1] = {{}, {}, {}, RichText::from_runs({text_run("p|q", MarkSet(MarkSet::CODE))})};
    EXPECT_EQ(written(BlockKind::Table{data}),
              "| a | b\\|c |  | d |\n| --- | :--- | :---: | ---: |\n| 1 |  | x | y |\n|  |  |  | `p\\|q` |");
}

// A leading paragraph shares the label's line, while a list or a lone image starts on the next
// one. Content below the label is indented by four spaces, except blank lines, which stay empty
// even inside code. The second of two adjacent lists switches to "*", or both would read back as
// one.
TEST(WriteBlock, FootnoteDefinitions) {
    FootnoteDef one = FootnoteDef::make("Note", {BlockKind::Paragraph{plain("first")},
                                                 BlockKind::Paragraph{plain("second")}});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{one}), "[^Note]: first\n\n    second");
    FootnoteDef list = FootnoteDef::make("1", {BlockKind::BulletList{items({{0, "a"}, {1, "b"}})}});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{list}), "[^1]:\n    - a\n      - b");
    FootnoteDef code = FootnoteDef::make("c", {BlockKind::Paragraph{plain("x")}, BlockKind::CodeBlock{"", "a\n\nb"}});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{code}), "[^c]: x\n\n    ```\n    a\n\n    b\n    ```");
    FootnoteDef lists = FootnoteDef::make("l", {BlockKind::BulletList{items({{0, "a"}})},
                                                BlockKind::BulletList{items({{0, "b"}})}});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{lists}), "[^l]:\n    - a\n\n    * b");
    FootnoteDef blank = FootnoteDef::make("e", {});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{blank}), "[^e]:");
    InlineImage image{"a.png", "", "", std::nullopt};
    FootnoteDef figure = FootnoteDef::make("i", {BlockKind::Paragraph{RichText::from_runs({InlineRun::of_atom(image)})}});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{figure}), "[^i]:\n    ![](a.png)");
}

TEST(WriteBlock, MathBlocks) {
    // Without a reader nothing reads back: the fence is the safe form.
    EXPECT_EQ(written(BlockKind::MathBlock{"x^2"}), "```morv-math\nx^2\n```");
    // Blank lines around the formula are trimmed and its line endings become plain line feeds.
    EXPECT_EQ(written(BlockKind::MathBlock{"\r\na\r\nb\n\n"}), "```morv-math\na\nb\n```");

    // Builds a reader that recognises exactly one text and finds no blocks in any other, so each
    // case decides which form can be proven.
    auto math_reader = [](std::string accepted) {
        MarkdownReader r;
        r.parse_blocks = [accepted](std::string_view text, const LabelScope&, bool, bool figures) {
            EXPECT_TRUE(figures);
            std::vector<Segment> out;
            // The block found holds "x" whatever formula was being written, and spans the whole
            // text.
            if (text == accepted)
                out.push_back(Segment{BlockKind::MathBlock{"x"}, 0, text.size()});
            return out;
        };
        return r;
    };
    EXPECT_EQ(written(BlockKind::MathBlock{"x"}, {}, math_reader("$$\nx\n$$")), "$$\nx\n$$");
    // In a note "$$" is display math in a paragraph: the math block keeps its fence there.
    FootnoteDef note = FootnoteDef::make("m", {BlockKind::MathBlock{"x"}});
    EXPECT_EQ(written(BlockKind::FootnoteDefinition{note}, {}, math_reader("$$\nx\n$$")),
              "[^m]:\n    ```morv-math\n    x\n    ```");
    // The one-line form is taken when it is the one that reads back; when neither dollar form
    // does, the fence is written.
    EXPECT_EQ(written(BlockKind::MathBlock{"x"}, {}, math_reader("$$ x $$")), "$$ x $$");
    EXPECT_EQ(written(BlockKind::MathBlock{"x"}, {}, math_reader("nothing")), "```morv-math\nx\n```");
    // Finding a math block is not enough, its content has to match: the reader returns "x" both
    // times, so asking for "y" fails.
    EXPECT_TRUE(math_reads_back("x", "$$\nx\n$$", math_reader("$$\nx\n$$")));
    EXPECT_FALSE(math_reads_back("y", "$$\nx\n$$", math_reader("$$\nx\n$$")));
}

}  // namespace
}  // namespace morv
