// parse_html: HTML lists, task lists and the list paragraphs of word-processor HTML.
#include "core/clipboard/html/html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/clipboard/html/testing/describe.hpp"

namespace morv::clipboard {
namespace {

using testing::describe;

// The expected string is in the notation of describe: the list kind, then depth and text of each
// item. "OL3[0:a]" is an ordered list starting at 3, and in a "TL" the x after the depth marks a
// checked item.
struct Case {
    const char* name;
    std::string html;
    std::string blocks;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Both the HTML cases and the word-processor cases below run through this one fixture and the
// single test body that follows.
class Lists : public ::testing::TestWithParam<Case> {};

TEST_P(Lists, Give) { EXPECT_EQ(describe(parse_html(GetParam().html)), GetParam().blocks) << GetParam().html; }

// Numbers worth tracing: start 2000000000 is readable and cut to 999999999, while 4294967296 (2 to
// the 32nd) counts as unreadable and gives 1. An aria-level counts from 1, so level 2 is depth 1
// and level 9 is cut to depth 5. In DepthsNormalised, level 5 would be depth 4, but the item
// before it has depth 2, so it comes out as 3. Text after a table inside an item becomes a
// paragraph, as the table has ended the list.
INSTANTIATE_TEST_SUITE_P(Html, Lists, ::testing::Values(
    Case{"TwoItems", "<ul><li>a</li><li>b</li></ul>", "UL[0:a; 0:b]"},
    Case{"NestedInSecondItem", "<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>", "UL[0:a; 0:b; 1:c]"},
    Case{"UnclosedItems", "<ul><li>a<li>b</ul>", "UL[0:a; 0:b]"},
    Case{"OrderedStart", "<ol start=\"3\"><li>a</li></ol>", "OL3[0:a]"},
    Case{"OrderedStartCapped", "<ol start=2000000000><li>a</li></ol>", "OL999999999[0:a]"},
    Case{"OrderedStartOverflowIsUnreadable", "<ol start=4294967296><li>a</li></ol>", "OL1[0:a]"},
    Case{"OrderedStartPlusAndSpaces", "<ol start=\" +7 \"><li>a</li></ol>", "OL7[0:a]"},
    Case{"OrderedStartUnreadable", "<ol start=x><li>a</li></ol>", "OL1[0:a]"},
    Case{"OuterListDecides", "<ul><li>a<ol><li>b</li></ol></li></ul>", "UL[0:a; 1:b]"},
    Case{"ItemOfTwoParagraphs", "<ul><li><p>a</p><p>b</p></li></ul>", "UL[0:a\\nb]"},
    Case{"AriaLevel", "<ul><li>a</li><li aria-level=\"2\">b</li><li aria-level=3>c</li></ul>",
         "UL[0:a; 1:b; 2:c]"},
    Case{"AriaLevelCapped", "<ul><li>a<li aria-level=2>b<li aria-level=3>c<li aria-level=4>d<li aria-level=5>e"
                            "<li aria-level=6>f<li aria-level=9>g</ul>",
         "UL[0:a; 1:b; 2:c; 3:d; 4:e; 5:f; 5:g]"},
    Case{"AriaLevelZero", "<ul><li aria-level=0>a</ul>", "UL[0:a]"},
    Case{"LoneItemIsBullet", "<li>a</li><li>b</li>", "UL[0:a; 0:b]"},
    Case{"TaskList",
         "<ul><li><input type=\"checkbox\" checked disabled> done</li><li><input type=CheckBox> open</li>"
         "<li>plain</li></ul>",
         "TL[0x:done; 0 :open; 0 :plain]"},
    Case{"OtherInputIgnored", "<ul><li><input type=text>a</li></ul>", "UL[0:a]"},
    Case{"CheckboxOutsideItem", "<p><input type=checkbox checked>a</p>", "P[a]"},
    Case{"TableEndsList", "<ul><li>a<table><tr><td>c</td></tr></table>after</li></ul>",
         "UL[0:a]\nT(-)[c]\nP[after]"},
    Case{"ListThenParagraph", "<ul><li>a</li></ul><p>b</p>", "UL[0:a]\nP[b]"},
    Case{"QuoteBeforeItem", "<blockquote><p>q</p><ul><li>a</li></ul></blockquote>", "Q[q]\nUL[0:a]"},
    Case{"ItemMarks", "<ul><li><b>bold</b> <a href=\"https://x.example\">link</a></li></ul>",
         "UL[0:{B:bold} {>https://x.example:link}]"},
    Case{"DepthsNormalised", "<ul><li>a<ul><li>b<ul><li>c</ul></ul><li aria-level=5>d</ul>",
         "UL[0:a; 1:b; 2:c; 3:d]"}));

// Word's clipboard dialect: list paragraphs carry "mso-list" and a marker between conditionals.
std::string word_item(const std::string& list, int level, const std::string& marker, const std::string& text) {
    // The mso-list style holds the list's identity and its level, counted from 1. The marker and
    // its no-break spaces sit between the conditionals in a span marked Ignore, so they may decide
    // the kind of list but must not show up in the item's text. That text follows the endif.
    return "<p class=MsoListParagraphCxSpMiddle style='margin-left:36.0pt;text-indent:-18.0pt;mso-list:" + list +
           " level" + std::to_string(level) + " lfo1'><![if !supportLists]><span style='font-family:Symbol'>"
           "<span style='mso-list:Ignore'>" + marker +
           "<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;&nbsp; </span></span></span><![endif]>" + text +
           "<o:p></o:p></p>";
}

// The first item's marker decides the kind: digits or letters followed by a dot or a closing
// parenthesis give an ordered list, while a middle dot or "(a)" gives bullets. The marker's number
// is not used as the start, so the list that resumes at "2." after a paragraph is still OL1. In
// LevelCapped, level 9 after an item of depth 1 becomes depth 2. Without a readable level word,
// the paragraph stays a paragraph.
INSTANTIATE_TEST_SUITE_P(WordProcessor, Lists, ::testing::Values(
    Case{"NumberedSameList", word_item("l0", 1, "1.", "one") + word_item("l0", 1, "2.", "two"), "OL1[0:one; 0:two]"},
    Case{"Bullets", word_item("l1", 1, "\xC2\xB7", "a") + word_item("l1", 2, "o", "b"), "UL[0:a; 1:b]"},
    Case{"OtherIdentityStartsNewList", word_item("l0", 1, "1.", "a") + word_item("l2", 1, "1.", "b"),
         "OL1[0:a]\nOL1[0:b]"},
    Case{"LettersWithParenthesis", word_item("l0", 1, "ab)", "a"), "OL1[0:a]"},
    Case{"OpeningParenthesisIsBullet", word_item("l0", 1, "(a)", "a"), "UL[0:a]"},
    Case{"FirstMarkerDecidesKind", word_item("l0", 1, "\xC2\xB7", "a") + word_item("l0", 1, "2.", "b"),
         "UL[0:a; 0:b]"},
    Case{"LevelCapped", word_item("l0", 1, "1.", "a") + word_item("l0", 2, "a.", "b") + word_item("l0", 9, "i.", "c"),
         "OL1[0:a; 1:b; 2:c]"},
    Case{"ParagraphBetweenEndsList",
         word_item("l0", 1, "1.", "a") + "<p class=MsoNormal>between</p>" + word_item("l0", 1, "2.", "b"),
         "OL1[0:a]\nP[between]\nOL1[0:b]"},
    Case{"LevelWordMustBeNumber", "<p style='mso-list:l0 levelx lfo1'>a</p>", "P[a]"},
    Case{"LevelWordMissing", "<p style='mso-list:l0 lfo1'>a</p>", "P[a]"},
    Case{"HeadingIsNoListItem", "<h1 style='mso-list:l0 level1 lfo1'>title</h1>", "H1[title]"},
    Case{"MarkerWithoutListStyleIsLost", "<p><![if !supportLists]>1.<![endif]>text</p>", "P[text]"}));

}  // namespace
}  // namespace morv::clipboard
