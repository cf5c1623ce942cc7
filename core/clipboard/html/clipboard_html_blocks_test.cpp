// parse_html: the element walk, inline formatting, text, paragraphs, headings, quotes, code
// blocks and footnote references, as tables of HTML and the blocks it gives.
#include "core/clipboard/html/html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/clipboard/html/builder.hpp"
#include "core/clipboard/html/testing/describe.hpp"
#include "core/markdown/write.hpp"
#include "core/model/document.hpp"
#include "core/model/testing/print.hpp"

namespace morv::clipboard {
namespace {

using testing::describe;

// Checks what parse_html makes of HTML by comparing its blocks, written out as text by describe(),
// with an expected string. Most checks are rows of two tables that run through one parameterized
// test; a row fails on its own and shows its HTML. The separate tests cover what a row cannot show
// well: the Markdown that the blocks lead to, the limit on tracked open elements, and the language
// word of a code block. The tests share no state.
struct Case {
    const char* name;
    std::string html;
    std::string blocks;  // describe() of the result
};

// GoogleTest finds this overload through the namespace of Case and prints the row's name for the
// parameter. The suites pass no name generator, so the tests themselves are only numbered.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Blocks : public ::testing::TestWithParam<Case> {};

TEST_P(Blocks, Give) {
    const Case& c = GetParam();
    // The expected text has one line per block, with the block's content in square brackets.
    // Braces hold a formatted run: its mark letters or, after `>`, its link target, then a colon
    // and the text; `^` introduces a footnote label. A line feed inside a block appears as a
    // backslash and an n, so a real line feed in the string separates blocks.
    EXPECT_EQ(describe(parse_html(c.html)), c.blocks) << c.html;
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Some literals need care when they are edited. The row with a NUL passes the length 10, since a
// std::string made from the bare literal would end at the NUL. Literals are split before a `b`
// that follows a hex escape, because the escape would otherwise take the letter as a further
// digit. Rows often come in pairs that mark a border: a plain space merges with its neighbours
// while a no-break space does not, and of two line feeds at either end of a pre just one is
// dropped.
INSTANTIATE_TEST_SUITE_P(Walk, Blocks, ::testing::Values(
    Case{"ScriptHeadingLinkList",
         "<script>x()</script><h2>Pasted</h2><p><b>bold</b> and <a href=\"javascript:y\">link</a></p><ul><li>a</li></ul>",
         "H2[Pasted]\nP[{B:bold} and link]\nUL[0:a]"},
    Case{"Empty", "", ""},
    Case{"CommentsScriptsHeadOnly",
         "<!-- a --><script>b</script><head><meta charset=utf-8><title>t</title><style>p{}</style></head>", ""},
    Case{"TwoParagraphs", "<p>one</p><p>two</p>", "P[one]\nP[two]"},
    Case{"TextAfterDiv", "<div>in</div>after", "P[in]\nP[after]"},
    Case{"UnclosedParagraphsCloseEachOther", "<p>one<p>two", "P[one]\nP[two]"},
    Case{"WhiteSpaceCollapses", "<p>  a \n\t b   c  </p>", "P[a b c]"},
    Case{"NoBreakSpaceDoesNotMerge", "<p>a&nbsp; b</p>", "P[a  b]"},
    Case{"LineBreakDropsSpaceBefore", "<p>one <br>two</p>", "P[one\\ntwo]"},
    Case{"LineBreakEndTag", "<p>one</br>two</p>", "P[one\\ntwo]"},
    Case{"BoldSpacesOutside", "<p>a<b> word </b>b</p>", "P[a {B:word} b]"},
    Case{"BoldSpacesKeepSharedMarks", "<p><i>x<b> y </b>z</i></p>", "P[{I:x }{BI:y}{I: z}]"},
    Case{"LinkSpacesOutside", "<p>see<a href=\"https://a.example/\"> here </a>now</p>",
         "P[see {>https://a.example/:here} now]"},
    Case{"FontWeightNormal", "<p><b style=\"font-weight: normal\">x</b></p>", "P[x]"},
    Case{"FontWeight700", "<p><span style=\"font-weight:700\">x</span></p>", "P[{B:x}]"},
    Case{"FontWeightImportant", "<p><span style=\"FONT-WEIGHT: bold !important\">x</span></p>", "P[{B:x}]"},
    Case{"FontWeightLow", "<p><strong style=\"font-weight:400\">x</strong></p>", "P[x]"},
    Case{"FontWeightUnknownKeepsElement", "<p><strong style=\"font-weight:heavy\">x</strong></p>", "P[{B:x}]"},
    Case{"LastDeclarationCounts", "<p><span style=\"font-weight:700;font-weight:300\">x</span></p>", "P[x]"},
    Case{"FontStyle", "<p><span style=\"font-style:oblique 10deg\">x</span><em style=\"font-style:normal\">y</em></p>",
         "P[{I:x}y]"},
    Case{"CourierIsCode", "<p><span style=\"font-family:'Courier New', monospace\">x</span></p>", "P[{C:x}]"},
    Case{"LineThrough", "<p><span style=\"text-decoration: underline line-through\">x</span><u>y</u></p>",
         "P[{S:x}y]"},
    Case{"MarksNest", "<p><b>a<i>b<del>c</del></i></b><code>d</code><kbd>e</kbd></p>",
         "P[{B:a}{BI:b}{BIS:c}{C:de}]"},
    Case{"InnerLinkNoneRemovesOuter",
         "<p><a href=\"https://x.example\">a<a href=\"javascript:z\">b</a></a></p>",
         "P[{>https://x.example:a}b]"},
    Case{"PreWithLanguage", "<pre><code class=\"language-rust\">\n  fn main() {}\n</code></pre>",
         "Code(rust)[  fn main() {}]"},
    Case{"PreKeepsOnlyOneLeadingAndTrailingFeed", "<pre>\n\na\n\n</pre>", "Code()[\\na\\n]"},
    Case{"PreLangClass", "<pre class=\"lang-c++ other\">x</pre>", "Code(c++)[x]"},
    Case{"PreChartIsEmbed", "<pre class=\"language-chart\">bar\n</pre>", "Embed(chart)[bar]"},
    Case{"PreNoMarks", "<pre><b>x</b> <code>y</code></pre>", "Code()[x y]"},
    Case{"PreCarriageReturns", "<pre>a\r\nb\rc\x01\td</pre>", "Code()[a\\nb\\nc\td]"},
    Case{"PreParagraphsBecomeLines", "<pre><p>a</p><p>b</p></pre>", "Code()[a\\nb]"},
    Case{"DivWhiteSpacePre", "<div style=\"white-space: pre\">a  b\nc</div>", "Code()[a  b\\nc]"},
    Case{"EmptyPre", "<pre></pre>", "Code()[]"},
    Case{"PreInListItemIsText", "<ul><li>a<pre>b\n   c</pre></li></ul>", "UL[0:a\\nb c]"},
    Case{"HeadingHoldingDiv", "<h3>a<div>b</div></h3>", "H3[a]\nH3[b]"},
    Case{"QuoteOfTwoParagraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "Q[a | b]"},
    Case{"CalloutIsPlainQuote", "<blockquote data-callout=\"note\"><p>n</p></blockquote>", "Q[n]"},
    Case{"QuoteThenParagraph", "<blockquote>q</blockquote><p>p</p>", "Q[q]\nP[p]"},
    Case{"MathIsText", "<p><span data-morv-math=\"inline\">x^2</span></p>", "P[x^2]"},
    Case{"DroppedContent",
         "<p>a<img src=\"i.png\" alt=\"alt\"><svg><text>s</text></svg><math><mi>m</mi></math>"
         "<video><p>v</p></video><audio>au</audio>b</p>",
         "P[ab]"},
    Case{"RuleBetweenParagraphs", "<p>a</p><hr><p>b</p>", "P[a]\nHR\nP[b]"},
    Case{"RuleInItemOrTable", "<ul><li>a<hr>b</li></ul><table><tr><td>c<hr>d</td></tr></table>",
         "UL[0:a\\nb]\nT(-)[c d]"},
    Case{"UnmatchedEndTag", "<p>a</div>b</p>", "P[ab]"},
    Case{"UnclosedBold", "<b>a<p>b</p><p>c", "P[{B:a}]\nP[{B:b}]\nP[{B:c}]"},
    Case{"EndTagClosesWhatItHolds", "<p><b>a</p>b", "P[{B:a}]\nP[b]"},
    Case{"WordParagraphsWithNamespacedElements",
         "<p class=MsoNormal>Hello<o:p></o:p></p><p class=MsoNormal><span lang=EN-US>World<o:p>&nbsp;</o:p></span></p>",
         "P[Hello]\nP[World]"},
    Case{"ControlsRemovedFromText", "<p>a\x01\x7f\xc2\x85\xef\xbb\xbf" "b</p>", "P[ab]"},
    Case{"NulBecomesReplacement", std::string("<p>a\0b</p>", 10), "P[a\xEF\xBF\xBD" "b]"},
    Case{"CdataIsText", "<p><![CDATA[<x>]]></p>", "P[<x>]"},
    Case{"ReferencesInText", "<p>&lt;b&gt; &amp; &hellip; &copy=2</p>", "P[<b> & \xE2\x80\xA6 \xC2\xA9=2]"},
    Case{"DefinitionListIsBlocks", "<dl><dt>term<dd>meaning</dl>", "P[term]\nP[meaning]"}));

// An accepted label replaces the content of the sup, so `[x]` vanishes in favour of `Note A`. A
// refused label leaves that content as ordinary text and loses nothing: this holds for an empty
// label, one with a bracket or a line feed, and any reference inside code. The last two rows fix
// the length limit from both sides, with 999 bytes accepted and 1000 refused.
INSTANTIATE_TEST_SUITE_P(FootnoteReferences, Blocks, ::testing::Values(
    Case{"ProgramsOwnReference", "<p>text<sup data-morv-footnote=\"1\"><a href=\"#fn1\">1</a></sup> more</p>",
         "P[text{^1} more]"},
    Case{"WordLabel", "<p>a<sup data-morv-footnote=\"Note A\">[x]</sup></p>", "P[a{^Note A}]"},
    Case{"LabelWithBracketStaysText", "<p>a<sup data-morv-footnote=\"x]y\">2</sup></p>", "P[a2]"},
    Case{"LabelWithLineFeedStaysText", "<p>a<sup data-morv-footnote=\"x\ny\">2</sup></p>", "P[a2]"},
    Case{"EmptyLabelStaysText", "<p>a<sup data-morv-footnote=\"\">2</sup></p>", "P[a2]"},
    Case{"InsideCodeStaysText", "<p><code>a<sup data-morv-footnote=\"1\">1</sup></code></p>", "P[{C:a1}]"},
    Case{"InsideLinkTakesLink", "<p><a href=\"https://l.example\"><sup data-morv-footnote=\"1\">1</sup></a></p>",
         "P[{>https://l.example:^1}]"},
    Case{"PlainSupIsText", "<p>x<sup>2</sup></p>", "P[x2]"},
    Case{"LabelOfMaximumLength", "<p><sup data-morv-footnote=\"" + repeat("a", 999) + "\">1</sup></p>",
         "P[{^" + repeat("a", 999) + "}]"},
    Case{"LabelTooLong", "<p><sup data-morv-footnote=\"" + repeat("a", 1000) + "\">1</sup></p>", "P[1]"}));

// Nothing of the script or the refused target survives into the document's Markdown.
TEST(BlocksSafety, ScriptAndRefusedLinkLeaveNoTrace) {
    std::vector<BlockKind> blocks = parse_html(
        "<script>x()</script><h2>Pasted</h2><p><b>bold</b> and <a href=\"javascript:y\">link</a></p><ul><li>a</li></ul>");
    // The blocks are moved into the document and must not be read afterwards.
    std::string markdown = serialize_markdown_canonical(Document::from_kinds(false, std::move(blocks)));
    EXPECT_EQ(markdown.find("x()"), std::string::npos) << markdown;
    EXPECT_EQ(markdown.find("javascript"), std::string::npos) << markdown;
    // Refusing the target must not remove the words of the link, so an empty result would fail
    // here.
    EXPECT_NE(markdown.find("link"), std::string::npos) << markdown;
}

// The stack keeps 256 elements: deeper ones neither format nor drop their content.
TEST(BlocksCaps, ElementsPastTheStackDoNotFormat) {
    // The p and the first 255 b elements fill the stack, which leaves 45 b elements untracked. The
    // text keeps the bold of the tracked ones, and the 300 end tags outnumber the open b elements
    // without doing harm.
    std::string html = "<p>" + repeat("<b>", 300) + "deep" + repeat("</b>", 300) + "</p>";
    EXPECT_EQ(describe(parse_html(html)), "P[{B:deep}]");

    // The p and 255 spans make exactly 256 elements, so the i is the first one past the limit.
    // With room for one more, the result would be `P[{I:x}y]`.
    std::string italic = "<p>" + repeat("<span>", 255) + "<i>x</i>y</p>";
    EXPECT_EQ(describe(parse_html(italic)), "P[xy]") << "the 257th element (the p is the first) is not tracked";

    // Not tracked, a skipped element still ends the paragraph like any block.
    std::string svg = repeat("<span>", 256) + "<svg>kept</svg><head>also</head>";
    // Within the limit, svg and head are dropped with their content. Here the spans have filled
    // the stack, so the text of both comes through, and the start of head parts `kept` from
    // `also`.
    EXPECT_EQ(describe(parse_html(svg)), "P[kept]\nP[also]");
}

TEST(BlocksCaps, UntrackedBlockStillEndsParagraph) {
    std::string html = repeat("<span>", 256) + "a<div>b</div>c";
    // The div's start tag ends the paragraph of `a` although the div is not tracked. Its end tag
    // then finds no open div to close, so `c` joins `b`; a tracked div would have parted them, as
    // in the row TextAfterDiv.
    EXPECT_EQ(describe(parse_html(html)), "P[a]\nP[bc]");
}

TEST(BlocksCaps, LanguageIsCutAndCleaned) {
    auto blocks = parse_html("<pre><code class=\"language-" + repeat("x", 40) + "!\">a</code></pre>");
    // An assertion that stops the test, because the next line reads blocks[0].
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].as<BlockKind::CodeBlock>()->lang, repeat("x", 32));
    EXPECT_EQ(language_from_class("lang java language-rust"), "rust");  // short words are passed over
    // `languages-x` has neither prefix, since an `s` stands where the hyphen should be, and
    // `lang-` has nothing after its prefix. Both give an empty language.
    EXPECT_EQ(language_from_class("languages-x lang-"), "");
    EXPECT_EQ(language_from_class("x language-c#!"), "c#");
}

}  // namespace
}  // namespace morv::clipboard
