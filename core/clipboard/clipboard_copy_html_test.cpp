// Copy as plain text and HTML: the payloads of selections over the fixture, the exact HTML of
// each construct of the dialect, and the dialect read back by the program's own HTML reader.
#include "core/clipboard/copy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/clipboard/html/html.hpp"
#include "core/clipboard/html/tokenizer.hpp"
#include "core/clipboard/paste_read.hpp"
#include "core/engine/engine.hpp"
#include "core/clipboard/testing/copy_fixture.hpp"
#include "core/clipboard/testing/describe_fragment.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/label.hpp"

namespace morv::clipboard {
namespace {

using namespace testing;

using K = BlockKind;
using S = SubTarget;

RichText rt(std::string s) { return RichText::plain(std::move(s)); }
// Marks are the MarkSet bits joined with |, and no link means plain text. The last member stays
// empty here; runs that hold a footnote reference, math or an image are made with
// InlineRun::of_atom instead.
InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = std::nullopt) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), std::nullopt};
}
RichText runs(std::vector<InlineRun> list) { return RichText{std::move(list)}; }
InlineRun note(std::string label) {
    // The key must be computed before the next line moves the label away.
    std::string key = normalize_label(label);
    return InlineRun::of_atom(FootnoteRef{std::move(label), std::move(key)});
}

// ---- Payloads of selections over the fixture ----

struct PayloadRow {
    // An empty payload means copy_selection must return nothing at all, which differs from a
    // payload whose texts are empty.
    const char* name;
    std::function<Selection(const Document&)> select;
    std::optional<ClipboardPayload> payload;
};
void PrintTo(const PayloadRow& row, std::ostream* os) { *os << row.name; }

// Block 11 is the fixture's table. Row 0 is the header and rows 1 to 3 are the body, so cell(d, 2,
// 1) is "b2 [^a]".
TextPoint cell(const Document& d, std::size_t row, std::size_t col, std::size_t offset = 0) {
    return point_at(d, 11, S::table_cell(row, col), offset);
}

class Payload : public ::testing::TestWithParam<PayloadRow> {};

TEST_P(Payload, Gives) {
    const Document& d = copy_fixture();
    std::optional<ClipboardPayload> got = copy_selection(d, GetParam().select(d));
    // Must be an ASSERT: once both sides are known to agree, a value in got means the row has a
    // payload too, and the accesses below are valid.
    ASSERT_EQ(got.has_value(), GetParam().payload.has_value());
    if (got) {
        // The flavours are compared one by one, so a failure shows which of them differs.
        EXPECT_EQ(got->plain, GetParam().payload->plain);
        EXPECT_EQ(got->html, GetParam().payload->html);
    }
}

// Shared by the forward and the backward selection of the same cells, which must give the same
// bytes. The first column is absent, and the cells keep the alignment of their own columns, center
// and right.
const char* const FIXTURE_TABLE_B2_C3 =
    "<meta charset=\"utf-8\"><table><tbody><tr><td style=\"text-align:center\">b2 <sup data-morv-footnote=\"a\">[^a]"
    "</sup></td><td style=\"text-align:right\">c2</td></tr><tr><td style=\"text-align:center\">b3</td>"
    "<td style=\"text-align:right\">c3</td></tr></tbody></table>";

// Selections between two cells of the table take a rectangle of whole cells: rows 2 to 3 and
// columns 1 to 2 give four cells, whichever corners are the ends, and offset 1 inside "b3" cuts
// nothing. The header row becomes thead only when the rectangle includes it, and a header alone
// opens no tbody.
INSTANTIATE_TEST_SUITE_P(Fixture, Payload, ::testing::Values(
    PayloadRow{"CollapsedGivesNothing", [](const Document& d) {
            // Equal ends are the case that yields no payload, so this differs from the next row,
            // where there is a selection but nothing in it to copy.
            return selection_of(point_at(d, 2, S::body(), 4), point_at(d, 2, S::body(), 4));
        }, std::nullopt},
    PayloadRow{"BodyIntoANoteGivesThePrefixAlone", [](const Document& d) {
            // The ends differ, so a payload is returned although its fragment is empty: the plain
            // text is empty and the HTML is the meta prefix with nothing after it.
            return selection_of(point_at(d, 2, S::body(), 0), point_at(d, 14, S::footnote_child(0), 2));
        }, ClipboardPayload{"", "<meta charset=\"utf-8\">"}},
    PayloadRow{"CellsOfBodyRowsAreTdOnly", [](const Document& d) { return selection_of(cell(d, 2, 1), cell(d, 3, 2)); },
               ClipboardPayload{"b2 [^a]\tc2\nb3\tc3", FIXTURE_TABLE_B2_C3}},
    PayloadRow{"CellsSelectedBackwards", [](const Document& d) { return selection_of(cell(d, 3, 1, 1), cell(d, 2, 2)); },
               ClipboardPayload{"b2 [^a]\tc2\nb3\tc3", FIXTURE_TABLE_B2_C3}},
    PayloadRow{"CellsFromTheHeaderRow", [](const Document& d) { return selection_of(cell(d, 0, 0), cell(d, 1, 1)); },
               ClipboardPayload{"Left\tCenter\na1\tb1",
                                "<meta charset=\"utf-8\"><table><thead><tr><th style=\"text-align:left\">Left</th>"
                                "<th style=\"text-align:center\">Center</th></tr></thead><tbody><tr>"
                                "<td style=\"text-align:left\">a1</td><td style=\"text-align:center\"><strong>b1"
                                "</strong></td></tr></tbody></table>"}},
    PayloadRow{"HeaderCellsAloneOpenNoBody", [](const Document& d) { return selection_of(cell(d, 0, 2), cell(d, 0, 1)); },
               ClipboardPayload{"Center\tRight",
                                "<meta charset=\"utf-8\"><table><thead><tr><th style=\"text-align:center\">Center</th>"
                                "<th style=\"text-align:right\">Right</th></tr></thead></table>"}},
    PayloadRow{"ListItemsToAHeadingCut", [](const Document& d) {
            // Starting at the third item, "six", the list is numbered from 5 + 1 = 6, as "inner"
            // does not count. The numbers and check boxes exist only in the HTML; the plain text
            // holds bare item lines. The code block is cut after "fn" and loses the rest of its
            // info string.
            return selection_of(point_at(d, 6, S::list_item(2), 0), point_at(d, 8, S::body(), 2));
        }, ClipboardPayload{"six\nseven\nopen\ndone\nfn",
                            "<meta charset=\"utf-8\"><ol start=\"6\"><li>six</li><li>seven</li></ol><ul><li>"
                            "<input type=\"checkbox\" disabled> open</li><li><input type=\"checkbox\" checked disabled> "
                            "done</li></ul><pre><code class=\"language-rust\">fn</code></pre>"}},
    PayloadRow{"RefusedLinkAndImageLeaveTextAndLabel", [](const Document& d) {
            // The link and the image at the start of block 17 have addresses the writer refuses.
            // The link shrinks to its text "evil" and the image to its label "bad", with no
            // element left around either of them.
            return selection_of(point_at(d, 17, S::body(), 0),
                                point_at(d, 17, S::body(), offset_of(d, 17, S::body(), ", twice")));
        }, ClipboardPayload{"evil and bad", "<meta charset=\"utf-8\"><p>evil and bad</p>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Select All over the fixture: every block kind in the dialect.
TEST(Payload, SelectAllOverTheFixture) {
    const Document& d = copy_fixture();
    std::optional<ClipboardPayload> got = copy_selection(d, select_all(d));
    ASSERT_TRUE(got);
    // Blocks are joined by one line break and no blank line. Marks, link addresses, list numbers,
    // nesting and code fences disappear, table cells are parted by tabs, and footnote references
    // and math keep their source form. The definitions in blocks 14 and 15 are missing, while the
    // container appears as its Markdown source.
    EXPECT_EQ(got->plain,
              "Copy fixture\n"
              "First paragraph.\n"
              "Plain bold both and a link with code, gone, all, $x^2$ and a note[^a]. Soft break.\n"
              "Hard break <here> & \"there\".\n"
              "Mind the step.\n"
              "A quote[^b]\nin two paragraphs\n"
              "one\nnested [^b]\ntwo\n"
              "five\ninner\nsix\nseven\n"
              "open\ndone\n"
              "fn main() {}\nlet x = 1;\n"
              "---\n"
              "Alt text\n"
              "Left\tCenter\tRight\na1\tb1\tc1\na2\tb2 [^a]\tc2\na3\tb3\tc3\n"
              "$$e = mc^2$$\n"
              "a,1\n"
              "- item with a note[^c]\n\n  [^c]: Inside a list item, see [^d].\n\n  [^d]: Also inside.\n"
              "evil and bad, twice [^a] and [^c].");
    // The bold run and the bold italic run after it stay two strong elements because runs are
    // written one at a time. A nested list sits inside the li of the item above it, as HTML
    // requires. The code block's info string "rust extra words" is reduced to language-rust.
    EXPECT_EQ(got->html,
              "<meta charset=\"utf-8\">"
              "<h1>Copy <em>fixture</em></h1>"
              "<p>First paragraph.</p>"
              "<p>Plain <strong>bold </strong><strong><em>both</em></strong> and "
              "<a href=\"https://example.com/a?b=1&amp;c=2\">a link</a> with <code>code</code>, <del>gone</del>, "
              "<a href=\"https://e.example/x\"><strong><em>all</em></strong></a>, "
              "<span data-morv-math=\"inline\">$x^2$</span> and a note<sup data-morv-footnote=\"a\">[^a]</sup>. "
              "Soft break.<br>Hard break &lt;here&gt; &amp; \"there\".</p>"
              "<blockquote data-callout=\"warning\"><p>Mind the step.</p></blockquote>"
              "<blockquote><p>A quote<sup data-morv-footnote=\"b\">[^b]</sup></p><p>in two paragraphs</p></blockquote>"
              "<ul><li>one<ul><li>nested <sup data-morv-footnote=\"b\">[^b]</sup></li></ul></li><li>two</li></ul>"
              "<ol start=\"5\"><li>five<ol><li>inner</li></ol></li><li>six</li><li>seven</li></ol>"
              "<ul><li><input type=\"checkbox\" disabled> open</li>"
              "<li><input type=\"checkbox\" checked disabled> done</li></ul>"
              "<pre><code class=\"language-rust\">fn main() {}\nlet x = 1;</code></pre>"
              "<hr>"
              "<figure><img src=\"img/pic.png\" alt=\"Alt text\" title=\"Title\"></figure>"
              "<table><thead><tr><th style=\"text-align:left\">Left</th><th style=\"text-align:center\">Center</th>"
              "<th style=\"text-align:right\">Right</th></tr></thead><tbody>"
              "<tr><td style=\"text-align:left\">a1</td><td style=\"text-align:center\"><strong>b1</strong></td>"
              "<td style=\"text-align:right\">c1</td></tr>"
              "<tr><td style=\"text-align:left\">a2</td><td style=\"text-align:center\">b2 "
              "<sup data-morv-footnote=\"a\">[^a]</sup></td><td style=\"text-align:right\">c2</td></tr>"
              "<tr><td style=\"text-align:left\">a3</td><td style=\"text-align:center\">b3</td>"
              "<td style=\"text-align:right\">c3</td></tr></tbody></table>"
              "<div data-morv-math=\"block\">$$e = mc^2$$</div>"
              "<pre><code class=\"language-chart\">a,1</code></pre>"
              "<pre><code>- item with a note[^c]\n\n  [^c]: Inside a list item, see [^d].\n\n  [^d]: Also inside."
              "</code></pre>"
              "<p>evil and bad, twice <sup data-morv-footnote=\"a\">[^a]</sup> and "
              "<sup data-morv-footnote=\"c\">[^c]</sup>.</p>");
}

// A document read as plain text offers no HTML flavour at all, so its < and & need no escaping.
// The final line break of the source is not part of the copied text.
TEST(Payload, PlainTextDocumentsHaveNoHtml) {
    Document d = parse_plain_text("one <b>\ntwo & three\n");
    std::optional<ClipboardPayload> got = copy_selection(d, select_all(d));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->plain, "one <b>\ntwo & three");
    EXPECT_EQ(got->html, std::nullopt);
}

// ---- The dialect, construct by construct ----

struct HtmlRow {
    // The fragment is given directly instead of being selected, which allows blocks the fixture
    // does not hold, such as a heading of level 0 or a list that starts deep.
    const char* name;
    std::vector<BlockKind> fragment;
    const char* html;
};
void PrintTo(const HtmlRow& row, std::ostream* os) { *os << row.name; }

class Dialect : public ::testing::TestWithParam<HtmlRow> {};

// fragment_to_html writes the blocks alone; the meta prefix seen in the payloads above is added by
// copy_selection, so no row here has it.
TEST_P(Dialect, Writes) { EXPECT_EQ(fragment_to_html(GetParam().fragment), GetParam().html); }

INSTANTIATE_TEST_SUITE_P(Runs, Dialect, ::testing::Values(
    HtmlRow{"BoldItalicLinkedRun", {K::Paragraph{runs({run("x", MarkSet::BOLD | MarkSet::ITALIC, "https://a.example/")})}},
            "<p><a href=\"https://a.example/\"><strong><em>x</em></strong></a></p>"},
    HtmlRow{"EveryMarkInItsOrderVerbatimHasNone",
            {K::Paragraph{runs({run("x", MarkSet::CODE | MarkSet::STRIKE | MarkSet::ITALIC | MarkSet::BOLD | MarkSet::VERBATIM)})}},
            "<p><strong><em><del><code>x</code></del></em></strong></p>"},
    HtmlRow{"NeighbouringRunsAreNotMerged", {K::Paragraph{runs({run("a", MarkSet::BOLD), run("b", MarkSet::BOLD)})}},
            "<p><strong>a</strong><strong>b</strong></p>"},
    HtmlRow{"RefusedLinkLeavesItsText",
            {K::Paragraph{runs({run("click", MarkSet::BOLD, " JavaScript:alert(1)"), run(" or ", 0, "java\tscript:x"),
                                run("this", 0, "vbscript:x")})}},
            "<p><strong>click</strong> or this</p>"},
    HtmlRow{"AcceptedLinkIsCleanedAndEscaped", {K::Paragraph{runs({run("a", 0, "  https://a.example/?q=\"x\"&\tb \n")})}},
            "<p><a href=\"https://a.example/?q=&quot;x&quot;&amp;b\">a</a></p>"},
    HtmlRow{"HardBreaksBecomeBr", {K::Paragraph{rt("one\ntwo\n")}}, "<p>one<br>two<br></p>"},
    HtmlRow{"CarriageReturnStays", {K::Paragraph{rt("a\rb")}}, "<p>a\rb</p>"},
    HtmlRow{"EmptyParagraph", {K::Paragraph{}}, "<p><br></p>"},
    HtmlRow{"TextEscapesLeaveTheQuote", {K::Paragraph{rt("a<b>&\"c' \xC3\xA9")}}, "<p>a&lt;b&gt;&amp;\"c' \xC3\xA9</p>"},
    HtmlRow{"FootnoteReference", {K::Paragraph{runs({run("x"), note("n\"<1>")})}},
            "<p>x<sup data-morv-footnote=\"n&quot;&lt;1&gt;\">[^n\"&lt;1&gt;]</sup></p>"},
    HtmlRow{"InlineAndDisplayMath",
            {K::Paragraph{runs({InlineRun::of_atom(InlineMath{"a<b", false}), InlineRun::of_atom(InlineMath{"c", true})})}},
            "<p><span data-morv-math=\"inline\">$a&lt;b$</span><span data-morv-math=\"display\">$$c$$</span></p>"},
    HtmlRow{"InlineImages",
            {K::Paragraph{runs({InlineRun::of_atom(InlineImage{"p.png", "a \"b\"", "", std::nullopt}),
                                InlineRun::of_atom(InlineImage{"https://x.example/q.png", "", "T<", std::nullopt}),
                                InlineRun::of_atom(InlineImage{"file:///etc/x/pic.png?s=1", "", "", std::nullopt})})}},
            "<p><img src=\"p.png\" alt=\"a &quot;b&quot;\"><img src=\"https://x.example/q.png\" alt=\"\" "
            "title=\"T&lt;\">pic.png</p>"},
    HtmlRow{"LinkedMarkedAtom", {K::Paragraph{runs({InlineRun::of_atom(InlineMath{"x", false}, MarkSet(MarkSet::BOLD), "#m")})}},
            "<p><a href=\"#m\"><strong><span data-morv-math=\"inline\">$x$</span></strong></a></p>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Edge values by kind. Heading levels are clamped to 1 and 6, and a start attribute is left out
// only for 1. Depth jumping from 0 to 2 opens an li without text, since a list may not stand
// directly inside another. An empty paragraph in a quote gets no br, unlike one at top level. An
// info string that is exactly raw-markdown gives no language class, but "raw-markdown x" does.
// Columns beyond the alignment list carry no style.
INSTANTIATE_TEST_SUITE_P(Blocks, Dialect, ::testing::Values(
    HtmlRow{"HeadingLevels", {K::Heading{3, rt("c")}, K::Heading{0, rt("z")}, K::Heading{9, rt("n")}},
            "<h3>c</h3><h1>z</h1><h6>n</h6>"},
    HtmlRow{"OrderedStarts", {K::OrderedList{1, {ListItem{0, rt("a")}}}, K::OrderedList{0, {ListItem{0, rt("b")}}},
                              K::OrderedList{12, {ListItem{0, rt("c")}}}},
            "<ol><li>a</li></ol><ol start=\"0\"><li>b</li></ol><ol start=\"12\"><li>c</li></ol>"},
    HtmlRow{"NestingUpAndDown",
            {K::BulletList{{ListItem{0, rt("a")}, ListItem{1, rt("b")}, ListItem{2, rt("c")}, ListItem{0, rt("d")},
                            ListItem{1, rt("e")}}}},
            "<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li><li>d<ul><li>e</li></ul></li></ul>"},
    HtmlRow{"SkippedLevelGetsAnItemWithoutText", {K::OrderedList{3, {ListItem{0, rt("a")}, ListItem{2, rt("b")}}}},
            "<ol start=\"3\"><li>a<ol><li><ol><li>b</li></ol></li></ol></li></ol>"},
    HtmlRow{"ListStartingDeepStillBalances", {K::BulletList{{ListItem{1, rt("a")}}}},
            "<ul><li><ul><li>a</li></ul></li></ul>"},
    HtmlRow{"TaskBoxes", {K::TaskList{{TaskItem{0, true, rt("done")}, TaskItem{1, false, rt("open")}}}},
            "<ul><li><input type=\"checkbox\" checked disabled> done<ul><li><input type=\"checkbox\" disabled> open"
            "</li></ul></li></ul>"},
    HtmlRow{"QuoteWithAnEmptyParagraph", {K::BlockQuote{{rt("a"), RichText{}}}}, "<blockquote><p>a</p><p></p></blockquote>"},
    HtmlRow{"Callouts", {K::Callout{CalloutKind::Warning, {rt("w")}}, K::Callout{CalloutKind::Tip, {rt("t")}}},
            "<blockquote data-callout=\"warning\"><p>w</p></blockquote><blockquote data-callout=\"tip\"><p>t</p>"
            "</blockquote>"},
    HtmlRow{"CodeTakesTheFirstInfoWord",
            {K::CodeBlock{"c++ -O2", "a < b && c\n"}, K::CodeBlock{"", "x"}, K::CodeBlock{"a\"b", "y"},
             K::CodeBlock{"raw-markdown", "z"}, K::CodeBlock{"raw-markdown x", "w"}},
            "<pre><code class=\"language-c++\">a &lt; b &amp;&amp; c\n</code></pre><pre><code>x</code></pre>"
            "<pre><code class=\"language-a&quot;b\">y</code></pre><pre><code>z</code></pre>"
            "<pre><code class=\"language-raw-markdown\">w</code></pre>"},
    HtmlRow{"Embeds", {K::FencedEmbed{"chart line", "a,1"}, K::FencedEmbed{"raw-markdown", "<div>\n"}},
            "<pre><code class=\"language-chart\">a,1</code></pre><pre><code>&lt;div&gt;\n</code></pre>"},
    HtmlRow{"RuleImageAndMath",
            {K::ThematicBreak{}, K::Image{"a.png", "", ""}, K::Image{"data:x", "", ""}, K::MathBlock{"a<b"}},
            "<hr><figure><img src=\"a.png\" alt=\"\"></figure><figure>data:x</figure>"
            "<div data-morv-math=\"block\">$$a&lt;b$$</div>"},
    HtmlRow{"DefinitionIsItsChildren",
            {K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{rt("p")}, K::CodeBlock{"", "c"}})}},
            "<p>p</p><pre><code>c</code></pre>"},
    HtmlRow{"ContainerIsItsSource", {K::FootnoteContainer{"> [^x]: <b>", {}}}, "<pre><code>&gt; [^x]: &lt;b&gt;</code></pre>"},
    HtmlRow{"TableWithAShortAlignmentList",
            {K::Table{TableData{{ColumnAlign::Right}, {rt("h"), rt("i")}, {{rt("a"), rt("b")}}}}},
            "<table><thead><tr><th style=\"text-align:right\">h</th><th>i</th></tr></thead><tbody><tr>"
            "<td style=\"text-align:right\">a</td><td>b</td></tr></tbody></table>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the table writer directly, because the flag and the alignment list are separate arguments:
// rows copied without the header must not promote their first row to thead.
TEST(TableHtml, HeaderFlagDecidesHeadAndBody) {
    std::vector<std::vector<RichText>> two = {{rt("a")}, {rt("b")}};
    // With the flag off, both rows go into tbody and, as no alignments are given, no cell has a
    // style attribute.
    EXPECT_EQ(table_html(two, false, {}), "<table><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>");
    EXPECT_EQ(table_html(two, true, {ColumnAlign::Center}),
              "<table><thead><tr><th style=\"text-align:center\">a</th></tr></thead><tbody><tr>"
              "<td style=\"text-align:center\">b</td></tr></tbody></table>");
    // A header with no rows after it must not leave an empty tbody behind.
    EXPECT_EQ(table_html({{rt("h")}}, true, {}), "<table><thead><tr><th>h</th></tr></thead></table>");
}

// ---- Read back by the program's own HTML reader ----

// What the reader takes back of the dialect: text, marks, accepted links and footnote
// references; a callout comes back as a plain quote, math as its TeX text, images not at all.
TEST(ReadBack, TheFixtureThroughTheHtmlReader) {
    const Document& d = copy_fixture();
    std::optional<ClipboardPayload> got = copy_selection(d, select_all(d));
    // Both levels are checked, as the payload and its HTML are each optional and the next line
    // reads through both.
    ASSERT_TRUE(got && got->html);
    // Some details are lost on the way besides those named above. Info strings come back as their
    // first word, so "chart bar" returns as Embed(chart), and the footnote container returns as a
    // code block without a language. The refused link is now plain "evil". List starts, task
    // boxes, table alignments and code lines survive unchanged.
    EXPECT_EQ(describe_blocks(parse_html(*got->html)),
              "H1[Copy {I:fixture}]\n"
              "P[First paragraph.]\n"
              "P[Plain {B:bold }{BI:both} and {>https://example.com/a?b=1&c=2:a link} with {C:code}, {S:gone}, "
              "{BI>https://e.example/x:all}, $x^2$ and a note{^a}. Soft break.\\nHard break <here> & \"there\".]\n"
              "Q[Mind the step.]\n"
              "Q[A quote{^b} | in two paragraphs]\n"
              "UL[0:one; 1:nested {^b}; 0:two]\n"
              "OL5[0:five; 1:inner; 0:six; 0:seven]\n"
              "TL[0 :open; 0x:done]\n"
              "Code(rust)[fn main() {}\\nlet x = 1;]\n"
              "HR\n"
              "T(LCR)[Left | Center | Right / a1 | {B:b1} | c1 / a2 | b2 {^a} | c2 / a3 | b3 | c3]\n"
              "P[$$e = mc^2$$]\n"
              "Embed(chart)[a,1]\n"
              "Code()[- item with a note[^c]\\n\\n  [^c]: Inside a list item, see [^d].\\n\\n  [^d]: Also inside.]\n"
              "P[evil and bad, twice {^a} and {^c}.]");
}

// ---- Hostile content stays text ----

// Whether an address would run script or carry a document when opened: its scheme, with
// controls and white space removed and letters folded, is javascript, vbscript or data.
bool dangerous_target(std::string_view value) {
    // Holds the address in the form a browser would judge it by: "Java\tScript:x" becomes
    // "javascript:x".
    std::string folded;
    // The byte must be unsigned: as a signed char, bytes of non-ASCII letters would be negative,
    // fail the test against 0x20 and be dropped, which could join text that is not adjacent.
    for (unsigned char c : value)
        if (c > 0x20 && c != 0x7F)
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // The colon is part of each prefix, so a relative address such as "data.html" is not taken for
    // a scheme.
    for (std::string_view scheme : {"javascript:", "vbscript:", "data:"})
        if (folded.starts_with(scheme))
            return true;
    return false;
}

// Every start tag of the HTML one of the dialect's, none with an event attribute or a link or
// source that could run script.
void expect_no_script(const std::string& html) {
    // A closed list: an element outside it fails the test, so a new element in the HTML writer
    // must be added here too. The transparent comparator std::less<> lets the set be searched with
    // a string type other than std::string.
    static const std::set<std::string, std::less<>> dialect = {
        "a",  "blockquote", "br", "code", "del", "div",   "em",    "figure", "h1",    "h2", "h3", "h4",
        "h5", "h6",         "hr", "img",  "input", "li", "meta", "ol",     "p",     "pre", "span", "strong",
        "sup", "table",     "tbody", "td", "th",   "thead", "tr", "ul"};
    // Going through tokens rather than searching the text matters, because escaped markup such as
    // &lt;script&gt; is allowed to appear as text and must not count as an element.
    Tokenizer tokens(html);
    while (const std::optional<HtmlToken> token = tokens.next()) {
        // Other kinds of token, such as text and end tags, give a null pointer here and are
        // skipped.
        const auto* tag = std::get_if<StartTag>(&*token);
        if (!tag)
            continue;
        EXPECT_TRUE(dialect.contains(tag->name)) << "<" << tag->name << "> in " << html;
        for (const Attribute& a : tag->attrs) {
            // The prefix covers the whole family of event attributes, such as onclick, onerror and
            // onload, without listing them.
            EXPECT_FALSE(a.name.starts_with("on")) << a.name << " in " << html;
            // These two are the attributes through which the dialect carries an address; the
            // others hold text, styles or flags.
            if (a.name == "href" || a.name == "src") {
                EXPECT_FALSE(dangerous_target(a.value)) << a.value << " in " << html;
            }
        }
    }
}

// Raw HTML, hostile links and images in Markdown read as the user's text: the HTML flavour of a
// copy holds only the dialect's own elements, no event attribute and no link or source that
// could run script, while the Markdown of the same document keeps every byte the user wrote.
TEST(HostileContent, CopiedHtmlCarriesNoScriptWhateverTheDocumentHolds) {
    // Each source tries another way in: raw tags, schemes in mixed case or split by a tab, a colon
    // written as the entity &#58;, quotes that try to close an attribute, a reference definition,
    // and the same inside table cells, task items, notes and callouts. Each is valid input that
    // must survive unchanged as Markdown.
    const std::string_view sources[] = {
        "<a href=\"javascript:alert(1)\">click</a> and <img src=x onerror=alert(1)>\n",
        "<script>alert(1)</script>\n\n<div onclick=\"alert(1)\">block html</div>\n",
        "[js](javascript:alert(1)) [JS](JaVaScRiPt:alert(1)) [tab](java\tscript:alert(1))\n",
        "[vb](vbscript:msgbox(1)) [data](data:text/html;base64,PHNjcmlwdD4=) [ent](javascript&#58;alert(1))\n",
        "![pic](data:image/svg+xml;base64,PHN2Zz4=) ![pic2](javascript:alert(1) \"t\\\" onload=\\\"x\")\n",
        "<javascript:alert(1)> <https://example.com/\" onmouseover=\"alert(1)>\n",
        "[ref]\n\n[ref]: javascript:alert(1)\n",
        "Table:\n\n| <b onmouseover=alert(1)>x</b> | [c](vbscript:x) |\n|---|---|\n| `<i onclick=y>` | ![i](data:,x) |\n\nEnd.\n",
        "Tasks:\n\n- [ ] <svg onload=alert(1)>\n- item [x](data:text/html,PHNjcmlwdD4=)\n\nEnd.\n",
        "Note[^\" onclick=\"alert(1)]\n\n[^\" onclick=\"alert(1)]: <img src=javascript:alert(1)>\n",
        "Quote:\n\n> [!NOTE]\n> <iframe src=\"javascript:alert(1)\"></iframe>\n\nEnd.\n",
    };
    for (std::string_view source : sources) {
        // Names the source in every failure below, including those reported inside
        // expect_no_script, which sees only the HTML.
        SCOPED_TRACE(source);
        const Document doc = parse_markdown(source);
        // Rules out the easy way to pass: the document must not have lost or altered anything
        // while reading, so what is missing from the HTML was left out by the copy.
        EXPECT_EQ(serialize_markdown(doc), source) << "the user's text stays as written";
        const std::optional<ClipboardPayload> payload = copy_selection(doc, select_all(doc));
        // An ASSERT here ends the whole test, so the sources after a failing one are not tried in
        // that run.
        ASSERT_TRUE(payload && payload->html);
        expect_no_script(*payload->html);

        // Pasted as Markdown into a document, and copied again.
        EditorEngine engine(parse_markdown(""));
        // Paste goes through the engine as a command, into a document that starts empty, so the
        // result holds only what the paste brought in.
        engine.dispatch(EditCommand::Paste{parse_markdown_paste(source)});
        const std::string pasted = serialize_markdown(engine.document());
        // Link targets crossing the clipboard are gated; raw HTML is text and arrives whole.
        for (std::string_view kept : {"<a href=\"javascript:alert(1)\">", "<img src=x onerror=alert(1)>",
                                      "<script>alert(1)</script>", "<div onclick=\"alert(1)\">"})
            if (source.find(kept) != std::string_view::npos) {
                // Checked only for the tags this source really contains, as the condition above
                // skips the rest. Finding the tag whole shows that pasting neither removed nor
                // escaped it.
                EXPECT_NE(pasted.find(kept), std::string::npos) << kept << " in " << pasted;
            }
        // The second copy starts from the engine's document, whose blocks came through the paste
        // and not straight from the parser, so both routes into a document are covered.
        const std::optional<ClipboardPayload> again = copy_selection(engine.document(), select_all(engine.document()));
        ASSERT_TRUE(again && again->html);
        expect_no_script(again->html.value());
    }
}

}  // namespace
}  // namespace morv::clipboard
