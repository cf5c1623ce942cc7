// Which info strings name a chart, the body reader and the type switch, and chart numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "view/chart.hpp"

namespace morv {
namespace {

// The word must be exactly "chart", in lower case and at the very start, followed by the end of
// the string, a space, a tab or a colon. So "chart:line" passes, while "chartx" fails on the
// letter after the word and " chart" on the space before it.
TEST(ChartServices, InfoStringsThatNameAChart) {
    for (const char* yes : {"chart", "chart type=line", "chart:line", "chart\tx", "chart "})
        EXPECT_TRUE(chart::is_chart(yes)) << yes;
    for (const char* no : {"Chart", "charts", "chartx", "", " chart", "char", "CHART"})
        EXPECT_FALSE(chart::is_chart(no)) << no;
}

// The points of a body as "label=value" texts, or "none".
std::string points(std::string_view body, std::string_view info = "chart") {
    // Values pass through format_chart_number, so the expected texts hold rounded numbers: 12.0
    // reads "12" and 1.40 reads "1.4". Points are joined by one space without escaping, so
    // "Region, Sales=12" is a single point whose label contains a space.
    const std::optional<Chart> c = chart::parse(info, body);
    if (!c)
        return "none";
    std::string out;
    for (const Datum& d : c->data)
        out += (out.empty() ? "" : " ") + d.label + "=" + format_chart_number(d.value);
    return out;
}

TEST(ChartServices, EveryLineFormGivesItsPoints) {
    struct Case {
        // These are C strings, which end at their first NUL, so a body with a NUL byte cannot be a
        // row here; BadBodiesGiveNoneOrTheirReadablePoints builds that one with an explicit
        // length.
        const char* body;
        const char* points;
    };
    // A point without a label is numbered by the points kept so far, not by its place in the
    // source: in [ 'a', 2, "3", x ] the 'a' is skipped, so 2 gets label 1. A tab beats a comma
    // even when what follows it is no number, so "a\tb, 3" gives nothing. A number too large for a
    // double is dropped, while 1e-999 becomes 0. The literal with \x01 is split because a hex
    // escape would take the following b as another digit.
    const Case cases[] = {
        // bracketed lists, labelled by position
        {"data: [1.27, 1.40, 12.0]", "1=1.27 2=1.4 3=12"},
        {"values: [[1, 2], [3, 4]]", "1=1"},
        {"points: 3", "none"},
        {"data: [ 'a', 2, \"3\", x ]", "1=2 2=3"},
        // rows at the last tab, else the last comma
        {"Write, 3.2\nReview, 5.1\nPublish, 4.4", "Write=3.2 Review=5.1 Publish=4.4"},
        {"Region, Sales, 12", "Region, Sales=12"},
        {"a\tb, 3", "none"},
        {"North\t7", "North=7"},
        {"\"Q1, early\", 4", "Q1, early=4"},
        {", 5", "1=5"},
        {"42\n-7\n+3\n.5", "1=42 2=-7 3=3 4=0.5"},
        {"12:30", "none"},
        // labelled rows
        {"Apples: 12", "Apples=12"},
        {"Apples: twelve", "none"},
        {"Äpfel und Birnen: 2", "Äpfel und Birnen=2"},
        {"\"Pears\": 5", "Pears=5"},
        {"1st: 5", "none"},
        {"Apples:12", "none"},
        {"Apples: 12 # a comment", "Apples=12"},
        {"Apples: 12# not a comment", "none"},
        {"# Apples: 12", "none"},
        {"Apples: '12 # quoted'", "none"},
        // item lists
        {"data:\n  - { q: Q1, value: 10 }", "Q1=10"},
        {"data:\n  - label: Q1\n    value: 10", "Q1=10"},
        {"data:\n- label: Q1\n- label: Q2\n  value: 2", "Q2=2"},
        {"data:\n  - { label: A, value: 3 }\n  - { label: B, value: 5 }\n  - 7", "A=3 B=5 3=7"},
        {"data:\n  - { name: \"x, y\", count: 4, colour: red }", "x, y=4"},
        {"data:\n  - { label: A }", "none"},
        {"data:\n  - { label: A, value: 1,200 }", "A=1"},  // cut at the comma: "value: 1" and "200"
        {"data:\n  - label: A\n    value: 1,200", "none"},
        {"data:\n  - label: A\n    value: .5\n  - label: B\n    value: +3", "A=0.5 B=3"},
        {"data:\n  - label: A\nvalue: 10", "value=10"},  // not indented: a labelled row
        {"data:\n  - label: A\n  \n    value: 10", "A=10"},
        {"data:\n  - { label: A, value: 3 }\ntitle: T\n  - { label: B, value: 5 }", "A=3"},
        {"- 5", "none"},  // an item outside a list
        {"data:\n  -5", "1=-5"},
        {"data:\n  - { y: 2, x: Late }", "Late=2"},
        {"data:\n  - {\"label\": \"A\", \"value\": 1}", "A=1"},
        // no point at all
        {"{\"series\": [[1, 2], [3, 4]]}", "none"},
        {"", "none"},
        {"\n\n   \n", "none"},
        {"title: Only a title\ntype: line", "none"},
        {"This chart shows how sales grew.", "none"},
        // numbers
        {"a: 1e3\nb: -2.5E-1\nc: 5.", "a=1000 b=-0.25 c=5"},
        {"a: 1e999\nb: -1e999\nc: inf\nd: nan\ne: -inf\nf: 0x10", "none"},
        {"a: 1e-999", "a=0"},
        {"a: 12%\nb: 3 kg\nc: $4\nd: 1_000\ne: +-3\nf: --3\ng: .\nh: 1e\ni: e3", "none"},
        {"a: '7'\nb: \"8\"", "a=7 b=8"},
        // CR LF
        {"Apples: 12\r\nPears: 3\r\n", "Apples=12 Pears=3"},
        {"data:\r\n  - label: A\r\n    value: 2\r\n", "A=2"},
        // control characters in labels are blanked
        {"\"a\x01" "b\", 1", "a b=1"},
        {"\"a\tb\", 1", "none"},  // a tab is the separator even inside quotes
    };
    for (const Case& c : cases)
        EXPECT_EQ(points(c.body), c.points) << c.body;
}

TEST(ChartServices, AtMostTwentyFourPoints) {
    std::string body = "data: [";
    // The last number closes the bracket instead of adding a comma, which gives one list of 30
    // entries, six above the limit.
    for (int i = 1; i <= 30; ++i)
        body += std::to_string(i) + (i < 30 ? ", " : "]");
    const std::optional<Chart> c = chart::parse("chart", body);
    // ASSERT leaves the test here when there is no chart; the lines below dereference the
    // optional, which is undefined when it is empty.
    ASSERT_TRUE(c);
    ASSERT_EQ(c->data.size(), 24u);
    EXPECT_EQ(c->data.back(), (Datum{"24", 24}));
    // Rows past the 24th are dropped as well; labels keep their positions.
    std::string rows;
    for (int i = 1; i <= 25; ++i)
        rows += "r" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    const std::optional<Chart> r = chart::parse("chart", rows);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->data.size(), 24u);
    EXPECT_EQ(r->data.back().label, "r24");
    // A 25th point with no label after dropped ones is not numbered 25.
    EXPECT_EQ(points(body + "\n99").find("=99"), std::string::npos);
}

TEST(ChartServices, TitlesAndLabelsAreCleanAndCutAtSixtyFourCharacters) {
    const std::string long_title(70, 'x');
    struct Case {
        std::string body;
        // nullopt stands for no title at all. A blank title line gives that result, and an empty
        // one after "First" leaves the earlier title in place.
        std::optional<std::string> title;
        std::string first_label;
    };
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 70; ++i)
        accents += e_acute;
    std::string accents64;
    for (int i = 0; i < 64; ++i)
        accents64 += e_acute;
    // The accent case tells characters from bytes: 70 two-byte characters are 140 bytes, and the
    // cut leaves 64 characters in 128 bytes. Control characters turn into spaces inside a text and
    // vanish at its ends, so "\x01tab\x7f" becomes "tab". A lone \xC3 is replaced by U+FFFD,
    // written here as its three bytes. A quoted label that is empty or blank falls back to the
    // position number.
    const Case cases[] = {
        {"title: " + long_title + "\n1", std::string(64, 'x'), "1"},
        {"title: " + accents + "\n1", accents64, "1"},  // characters, not bytes
        {"title: \"Sales 2024\"\nA: 1", "Sales 2024", "A"},
        {"title: First\ntitle: Second\n1", "Second", "1"},
        {"title: First\ntitle: \"\"\n1", "First", "1"},
        {"title:\n1", std::nullopt, "1"},
        {"title: \x01tab\x7f\n1", "tab", "1"},
        {"title: a\xC2\x85" "b\n1", "a b", "1"},  // U+0085 is a control character
        {"title: Caf\xC3\n1", "Caf\xEF\xBF\xBD", "1"},  // a body cut inside a character
        {"title: T # note\n1", "T", "1"},
        {"\"" + std::string(66, 'y') + "\", 1", std::nullopt, std::string(64, 'y')},
        {"\"   \", 1", std::nullopt, "1"},
        {"\"\", 1", std::nullopt, "1"},
    };
    for (const Case& c : cases) {
        const std::optional<Chart> parsed = chart::parse("chart", c.body);
        ASSERT_TRUE(parsed) << c.body;
        EXPECT_EQ(parsed->title, c.title) << c.body;
        EXPECT_EQ(parsed->data.at(0).label, c.first_label) << c.body;
    }
}

TEST(ChartServices, TheKindComesFromTheBodyElseTheInfoString) {
    struct Case {
        const char* info;
        const char* body;
        ChartKind kind;
    };
    // The last recognised kind line in the body wins, then the last recognised type= in the info
    // string, then Bar. An unknown word such as pie is passed over rather than resetting the kind:
    // "type: line" followed by "type: pie" stays Line. In the info string, "type = line" with
    // spaces around the sign is not read.
    const Case cases[] = {
        {"chart", "1", ChartKind::Bar},
        {"chart type=line", "1", ChartKind::Line},
        {"chart:type=line", "1", ChartKind::Line},
        {"chart size=2,TYPE=Lines", "1", ChartKind::Line},
        {"chart type=pie type=line", "1", ChartKind::Line},
        {"chart type = line", "1", ChartKind::Bar},
        {"chart line", "1", ChartKind::Bar},
        {"chart type=line", "type: bar\n1", ChartKind::Bar},
        {"chart", "type: line\n1", ChartKind::Line},
        {"chart", "Kind: \"Columns\"\n1", ChartKind::Bar},
        {"chart", "chart: lines\n1", ChartKind::Line},
        {"chart", "type: line\ntype: bar\n1", ChartKind::Bar},
        {"chart", "type: line\ntype: pie\n1", ChartKind::Line},
        {"chart type=line", "type: pie\n1", ChartKind::Line},
        {"chart", "type: pie\n1", ChartKind::Bar},
    };
    for (const Case& c : cases) {
        const std::optional<Chart> parsed = chart::parse(c.info, c.body);
        ASSERT_TRUE(parsed) << c.info << " / " << c.body;
        EXPECT_EQ(parsed->kind, c.kind) << c.info << " / " << c.body;
    }
}

TEST(ChartServices, SettingTheTypeRewritesOnlyKindLines) {
    struct Case {
        const char* body;
        bool line;
        const char* result;
    };
    // Each kind line is rewritten in place with the key "type", whatever its key or old value was,
    // keeping its indentation, trailing comment and line ending. Spacing before the comment
    // shrinks to one space, as "lines  # was" shows. With no kind line, a new one goes first and
    // takes the body's own line ending, so "1\r\n2" gains "type: line\r\n"; an empty body gains no
    // line ending.
    const Case cases[] = {
        {"title: Sales\ndata: [1, 2]", true, "type: line\ntitle: Sales\ndata: [1, 2]"},
        {"  Type: bar # old", true, "  type: line # old"},
        {"type: line\n1", false, "type: bar\n1"},
        {"kind: pie\r\nchart: lines  # was\r\n1\r\n", false, "type: bar\r\ntype: bar # was\r\n1\r\n"},
        {"\ttype: bar\n", true, "\ttype: line\n"},
        {"", true, "type: line"},
        {"1\r\n2", true, "type: line\r\n1\r\n2"},
        // an item and an indented field inside a list are not kind lines
        {"data:\n  - type: bar\n    value: 1", true, "type: line\ndata:\n  - type: bar\n    value: 1"},
        {"data:\n  - label: A\n    type: bar", true, "type: line\ndata:\n  - label: A\n    type: bar"},
        {"# type: bar\n'type: bar'", true, "type: line\n# type: bar\n'type: bar'"},
        {"\"type\": bar", true, "type: line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart::with_type(c.body, c.line), c.result) << c.body;
}

TEST(ChartServices, SettingTheTypeKeepsThePoints) {
    // The first body has no kind line and so gets a new first line; the other two have theirs
    // rewritten, one with a comment and one with CR LF endings.
    const char* bodies[] = {
        "title: Sales\ndata: [1, 2]",
        "type: bar # b\ndata:\n  - { label: A, value: 3 }\n  - label: B\n    value: 5\nC, 2",
        "Kind: column\r\nApples: 12\r\n",
    };
    for (const char* body : bodies)
        for (bool line : {true, false}) {
            const std::optional<Chart> before = chart::parse("chart", body);
            // The rewritten body is a temporary that dies at the end of this statement, so the
            // chart must own its labels and title for the comparisons below to be valid.
            const std::optional<Chart> after = chart::parse("chart", chart::with_type(body, line));
            ASSERT_TRUE(before && after) << body;
            EXPECT_EQ(after->data, before->data) << body;
            EXPECT_EQ(after->title, before->title) << body;
            EXPECT_EQ(after->kind, line ? ChartKind::Line : ChartKind::Bar) << body;
        }
}

TEST(ChartServices, BadBodiesGiveNoneOrTheirReadablePoints) {
    // Unbalanced quotes run to the end of the line: no comment, no split.
    EXPECT_EQ(points("\"Apples: 12"), "none");
    // The "#" comes before the apostrophe here, so the comment is cut off before any quote opens.
    EXPECT_EQ(points("Apples: 12 # it's fine"), "Apples=12");
    EXPECT_EQ(points("it's, 4 # 'x"), "none");  // the apostrophes quote the "#"
    // Every prefix of a body, cut anywhere (also inside a character), reads without failing
    // and keeps valid UTF-8 in its labels.
    const std::string body = "type: line\ntitle: Ventes d\xE2\x80\x99\xC3\xA9t\xC3\xA9\ndata:\n  - { label: \xC3\x89t\xC3\xA9, value: 3 }\n"
                             "  - label: Hiver\n    value: 4\nPrintemps, 5\r\n";
    // The bound is inclusive, so both the empty body and the whole one are read.
    for (std::size_t n = 0; n <= body.size(); ++n) {
        const std::optional<Chart> c = chart::parse("chart", body.substr(0, n));
        // Having no chart is a valid outcome for a prefix that ends before the first readable
        // point.
        if (!c)
            continue;
        for (const Datum& d : c->data) {
            EXPECT_FALSE(d.label.empty());
            EXPECT_TRUE(utf8::is_valid(d.label)) << n;
            EXPECT_TRUE(std::isfinite(d.value));
        }
        if (c->title) {
            // A UTF-8 character takes at most 4 bytes, so 64 characters fit in 256 bytes.
            EXPECT_LE(c->title->size(), 64u * 4);
        }
    }
    // The unindented "Printemps, 5" after the item list is read as an ordinary row and still adds
    // its point.
    EXPECT_EQ(points(body), "Été=3 Hiver=4 Printemps=5");
    // A NUL byte is a control character like any other.
    EXPECT_EQ(points(std::string("a\0b, 1", 6)), "a b=1");
}

TEST(ChartServices, NumbersShowAboutFourSignificantDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // Whole-number digits are kept even beyond four, so 999999 stays as it is, while 1e6 switches
    // to an exponent. On the small side 0.001 is still plain and 0.0004 is not. Negative zero,
    // infinities and NaN show as "0". The largest double keeps all its digits: rounded to four it
    // would read 1.798e308, which is more than a double can hold.
    const Case cases[] = {
        {0, "0"},           {-0.0, "0"},        {inf, "0"},          {-inf, "0"},
        {std::nan(""), "0"}, {1234.56, "1235"},  {12.5, "12.5"},      {0.5, "0.5"},
        {-7.25, "-7.25"},    {2, "2"},           {0.25, "0.25"},      {6, "6"},
        {0.001234, "0.001234"}, {0.0012345678, "0.001235"}, {999999, "999999"},
        {0.00012, "1.2e-4"}, {2500000, "2.5e6"}, {1e300, "1e300"},    {-1e300, "-1e300"},
        {1e6, "1e6"},        {-0.0004, "-4e-4"}, {123.456, "123.5"},  {0.001, "0.001"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_chart_number(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace morv
