// Character-level forms of inline Markdown: escapes in every mode, line starts, link
// destinations, entity guards, images, math atoms, code spans and tokens.
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/markdown/write_inline.hpp"

namespace morv {
namespace {

// The last member stays empty here; runs that carry an image, a footnote reference or math are
// built with InlineRun::of_atom instead.
InlineRun text_run(std::string text, MarkSet marks = {}, std::optional<std::string> link = {}) {
    return InlineRun{std::move(text), marks, std::move(link), std::nullopt};
}

// Joins build_tokens and render_tokens directly, so neither prepare_runs nor a read-back takes
// part and the expected texts show what these two stages do by themselves. The false passed to
// build_tokens asks for the plain form of math; TaggedMathSpansKeptApart passes true. Positions in
// `forced` start at zero and count characters over all runs.
std::string render(const std::vector<InlineRun>& runs, EscapeMode mode, InlineContext context = InlineContext::Body,
                   const OptionSet& options = OPTION_ROWS[0], const std::set<std::size_t>& forced = {}) {
    return render_tokens(build_tokens(runs, options, false), context, options, mode, forced);
}

std::string full(std::string text, InlineContext context = InlineContext::Body) {
    return render({text_run(std::move(text))}, EscapeMode::Full, context);
}

// The neighbours of a character settle whether it is escaped. An underscore between letters or
// digits stays, also in "é_ü", while one at either end of the text gets a backslash. '<' is
// escaped before a letter, a digit, '!', '/' or '?', but not before a space, and '&' where an
// entity follows. As the last character both are escaped, since no following character rules
// markup out.
TEST(Escape, EverySpecialCharacterInFullMode) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A line feed is a hard break and comes out as a backslash before the line end. Markdown reads
    // a raw carriage return as a line ending, so that one becomes "&#13;".
    const Case cases[] = {
        {"a$b", "a\\$b"},   {"a*b", "a\\*b"},       {"a[b", "a\\[b"},       {"a\\b", "a\\\\b"},
        {"a`b", "a\\`b"},   {"a~b", "a\\~b"},       {"a]b", "a]b"},         {"a!b", "a!b"},
        {"a_b", "a_b"},     {"_a", "\\_a"},         {"a_", "a\\_"},         {"é_ü", "é_ü"},
        {"a_1", "a_1"},     {"A&B", "A&B"},         {"x &amp; y", "x \\&amp; y"},
        {"x &#123; y", "x \\&#123; y"},             {"x &", "x \\&"},       {"a & b", "a & b"},
        {"a<b", "a\\<b"},   {"a< b", "a< b"},       {"a<!b", "a\\<!b"},     {"a</b", "a\\</b"},
        {"a<?b", "a\\<?b"}, {"a <", "a \\<"},       {"a<1", "a\\<1"},       {"a#b", "a#b"},  // "<1" may open an e-mail autolink
        {"a|b", "a|b"},     {"a\nb", "a\\\nb"},       {"a\rb", "a&#13;b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(full(c.in), c.out) << c.in;
}

TEST(Escape, UnderscoreWithBoundaryReferencesAlwaysEscaped) {
    // Row 3 may write letters beside delimiters as character references, and with it even the
    // underscore inside "a_b" is escaped. Row 0, used by the next check, leaves that one and
    // escapes the one that begins a word.
    EXPECT_EQ(render({text_run("a_b _c")}, EscapeMode::FullExceptUrls, InlineContext::Body, OPTION_ROWS[3]),
              "a\\_b \\_c");
    EXPECT_EQ(render({text_run("a_b _c")}, EscapeMode::FullExceptUrls), "a_b \\_c");
}

TEST(Escape, MinimalModeEscapesOnlyForcedPositions) {
    std::vector<InlineRun> runs{text_run("2*3*4")};
    EXPECT_EQ(render(runs, EscapeMode::Minimal), "2*3*4");
    // The stars of "2*3*4" stand at 1 and 3. Forcing {1} leaves the second one bare, and Minimal
    // adds no backslash to it.
    EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {1}), "2\\*3*4");
    EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {1, 3}), "2\\*3\\*4");
}

TEST(Escape, PositionsCountCodeCharacters) {
    // "ab" in code takes positions 0 and 1, so the '*' is position 2.
    std::vector<InlineRun> runs{text_run("ab", MarkSet(MarkSet::CODE)), text_run("*x")};
    // The backticks come from the writer and take no position. If they counted, the '*' would be
    // at 4 and forcing 2 would miss it.
    EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {2}), "`ab`\\*x");
}

// Line breaks and carriage returns at every offset of a long stretch copied as it is, and
// positions counted in characters across long stretches of two-byte characters.
TEST(Escape, LongStretchesKeepBreaksAndCountCharacters) {
    // Growing the text one character at a time puts the break at each offset from 1 to 24, so a
    // copy that moves 8 or 16 bytes at once meets it at every place within a block.
    for (std::size_t n = 0; n < 24; ++n) {
        const std::string lead = "x" + std::string(n, 'a');
        EXPECT_EQ(render({text_run(lead + "\rb")}, EscapeMode::Minimal), lead + "&#13;b") << n;
        EXPECT_EQ(render({text_run(lead + "\nb")}, EscapeMode::Minimal), lead + "\\\nb") << n;
        std::string accents;
        for (std::size_t i = 0; i < n; ++i)
            accents += "\xC3\xA9";
        std::vector<InlineRun> runs{text_run(accents + "q", MarkSet(MarkSet::CODE)), text_run("*x")};
        // With n = 3 the code run holds 4 characters in 7 bytes, so the '*' is at position 4.
        // Counting bytes would put it at 7, and the forced escape would be lost.
        EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {n + 1}),
                  "`" + accents + "q`\\*x")
            << n;
        EXPECT_EQ(render({text_run(accents + "*x")}, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {n}),
                  accents + "\\*x")
            << n;
    }
}

TEST(Escape, BareUrlsLeftAloneOrWrittenAsReferences) {
    std::vector<InlineRun> runs{text_run("see https://x.org/a_b*c now_")};
    EXPECT_EQ(render(runs, EscapeMode::FullExceptUrls), "see https://x.org/a_b*c now\\_");
    // Full does touch the address, but with "&#42;", because a backslash there could be taken as
    // part of the address. The address ends at the space, so the underscore of "now_" gets a plain
    // backslash in both modes.
    EXPECT_EQ(render(runs, EscapeMode::Full), "see https://x.org/a_b&#42;c now\\_");
    // Forced escapes inside an address take the reference form too.
    std::vector<InlineRun> www{text_run("www.a*b")};
    EXPECT_EQ(render(www, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {5}), "www.a&#42;b");
    // An address glued to a word is no address.
    EXPECT_EQ(render({text_run("xhttp://a*b")}, EscapeMode::FullExceptUrls), "xhttp://a\\*b");
}

// With `several` set, characters that matter next to other lines are guarded too: a line of '='
// below text, for example, would turn that text into a heading. That is why "=", ":a", "|a" and
// "-a" change under true, while "=", ":" and "-a" stay under false.
TEST(Escape, LineStartsInBody) {
    struct Case {
        const char* line;
        bool several;
        const char* out;
    };
    // A '#' marker or a single '-' counts when a space, the line end or the backslash of a hard
    // break follows, so "##\" changes and "#a" does not; "---x" and "+++x" change without any of
    // these. In a numbered item the backslash goes before the '.' or ')', since Markdown keeps a
    // backslash before a digit as text. Ten digits are left alone because CommonMark allows at
    // most nine in a list number.
    const Case cases[] = {
        {"# a", false, "\\# a"},     {"#", false, "\\#"},        {"##\\", false, "\\##\\"},  {"#a", false, "#a"},
        {"> a", false, "\\> a"},     {"- a", false, "\\- a"},    {"-", false, "\\-"},        {"+", false, "\\+"},
        {"-a", false, "-a"},         {"-a", true, "\\-a"},       {"-\\", false, "\\-\\"},    {"- - -", false, "\\- - -"},
        {"---x", false, "\\---x"},   {"+++x", false, "\\+++x"},  {"=", false, "="},          {"=", true, "\\="},
        {":", false, ":"},           {":a", true, "\\:a"},       {"|a", true, "\\|a"},       {"1. a", false, "1\\. a"},
        {"12) a", false, "12\\) a"}, {"1.", false, "1\\."},      {"1.\\", false, "1\\.\\"},  {"1.5", false, "1.5"},
        {"1234567890. a", false, "1234567890. a"},               {"", true, ""},             {"a", true, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escape_line_start(c.line, c.several), c.out) << c.line << " several=" << c.several;
}

TEST(Escape, ContextRules) {
    EXPECT_EQ(full("a|b", InlineContext::TableCell), "a\\|b");
    // Table rows are split at pipes before code spans are read, so the pipe needs its backslash
    // even between backticks.
    EXPECT_EQ(render({text_run("a|b", MarkSet(MarkSet::CODE))}, EscapeMode::Full, InlineContext::TableCell),
              "`a\\|b`");
    // In a heading the risk is at the other end: a closing '#' can be read as part of the
    // heading's markup, while a leading one follows the heading's own marker and is not at a line
    // start.
    EXPECT_EQ(full("C#", InlineContext::Heading), "C\\#");
    EXPECT_EQ(full("# a", InlineContext::Heading), "# a");
    EXPECT_EQ(full("# a", InlineContext::TableCell), "# a");
    // A hard break in a multi-line body makes later line starts guarded.
    EXPECT_EQ(full("a\n=\n- b"), "a\\\n\\=\\\n\\- b");
    // A reader may drop a raw byte order mark at the start of its input; as a reference it
    // survives.
    EXPECT_EQ(full("\xEF\xBB\xBFx"), "&#xFEFF;x");
}

// Directly after "[^1]" a '(' or '[' could turn the brackets into a link, and a ':' at the start
// of a line would make a footnote definition. These guards apply in Minimal mode without being
// forced. In the last check the reference does not begin the line, so its ':' stays.
TEST(Escape, AfterFootnoteReference) {
    InlineRun ref = InlineRun::of_atom(FootnoteRef{"1", "1"});
    EXPECT_EQ(render({ref, text_run("(x)")}, EscapeMode::Minimal), "[^1]&#40;x)");
    EXPECT_EQ(render({ref, text_run("[x")}, EscapeMode::Minimal), "[^1]&#91;x");
    EXPECT_EQ(render({ref, text_run(": x")}, EscapeMode::Minimal), "[^1]&#58; x");
    EXPECT_EQ(render({text_run("a "), ref, text_run(": x")}, EscapeMode::Minimal), "a [^1]: x");
}

TEST(Escape, BoundaryReferencesAroundDelimiters) {
    std::vector<InlineRun> runs{text_run("a"), text_run("b", MarkSet(MarkSet::BOLD)), text_run("c")};
    // The letters touching the delimiters become references, 'a' as 97 and 'c' as 99, so the stars
    // stand beside ';' and '&' instead of letters. The space and the comma of the next case
    // already let bold open and close, and nothing is replaced.
    EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[3]), "&#97;**b**&#99;");
    std::vector<InlineRun> spaced{text_run("a "), text_run("b", MarkSet(MarkSet::BOLD)), text_run(", c")};
    EXPECT_EQ(render(spaced, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[3]), "a **b**, c");
}

TEST(Escape, BangBeforeLinkAndBracketInsideLink) {
    std::vector<InlineRun> runs{text_run("wow!"), text_run("a]b", {}, "http://x")};
    // Without its backslash the '!' would join the '[' and make an image. The ']' is escaped here,
    // though not in ordinary text, because it would end the link text early.
    EXPECT_EQ(render(runs, EscapeMode::FullExceptUrls), "wow\\![a\\]b](http://x)");
}

TEST(Tokens, NestedMarksAndWhiteSpaceOutsideDelimiters) {
    std::vector<InlineRun> runs{text_run("a "), text_run("b", MarkSet(MarkSet::BOLD)),
                                text_run("c", MarkSet(MarkSet::BOLD | MarkSet::ITALIC)),
                                text_run("d", MarkSet(MarkSet::BOLD))};
    // Bold covers all three runs, so it is opened once and italic nests inside it. Row 1 changes
    // the italic delimiter to '_', row 2 the bold one to "__".
    EXPECT_EQ(render(runs, EscapeMode::Minimal), "a **b*c*d**");
    EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[1]), "a **b_c_d**");
    EXPECT_EQ(render(runs, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[2]), "a __b*c*d__");
    // The mark that lasts longer is written outermost; ties go to bold.
    std::vector<InlineRun> tie{text_run("x", MarkSet(MarkSet::BOLD | MarkSet::ITALIC | MarkSet::STRIKE))};
    EXPECT_EQ(render(tie, EscapeMode::Minimal), "***~~x~~***");
    std::vector<InlineRun> italic_out{text_run("x", MarkSet(MarkSet::ITALIC | MarkSet::BOLD)),
                                      text_run("y", MarkSet(MarkSet::ITALIC))};
    EXPECT_EQ(render(italic_out, EscapeMode::Minimal), "***x**y*");
    std::vector<InlineRun> padded{text_run(" x ", MarkSet(MarkSet::ITALIC))};
    // Delimiters next to the inner blanks would not be read as emphasis. The blanks are moved out
    // by the token stages themselves, as prepare_runs is not called here.
    EXPECT_EQ(render(padded, EscapeMode::Minimal), " *x* ");
}

// The angle form is used when the text equals the address, with "mailto:" left off for e-mail, and
// the run has no marks, since marks inside "<...>" would be read as part of the address. "a|b" has
// no scheme, and mail addresses with '+', '_' or a final '.' also take the bracket form.
TEST(Tokens, LinksAndAutolinks) {
    EXPECT_EQ(render({text_run("https://x.org", {}, "https://x.org")}, EscapeMode::Minimal), "<https://x.org>");
    EXPECT_EQ(render({text_run("site", {}, "https://x.org")}, EscapeMode::Minimal), "[site](https://x.org)");
    EXPECT_EQ(render({text_run("https://x.org", MarkSet(MarkSet::BOLD), "https://x.org")}, EscapeMode::Minimal),
              "[**https://x.org**](https://x.org)");
    EXPECT_EQ(render({text_run("a|b", {}, "a|b")}, EscapeMode::Minimal), "[a|b](a|b)");
    EXPECT_EQ(render({text_run("me@x.org", {}, "mailto:me@x.org")}, EscapeMode::Minimal), "<me@x.org>");
    EXPECT_EQ(render({text_run("a+b@x.org", {}, "mailto:a+b@x.org")}, EscapeMode::Minimal),
              "[a+b@x.org](mailto:a+b@x.org)");
    EXPECT_EQ(render({text_run("a_b@x.org", {}, "mailto:a_b@x.org")}, EscapeMode::Minimal),
              "[a_b@x.org](mailto:a_b@x.org)");
    EXPECT_EQ(render({text_run("me@x.org.", {}, "mailto:me@x.org.")}, EscapeMode::Minimal),
              "[me@x.org.](mailto:me@x.org.)");
    // A link wider than a mark holds the mark.
    std::vector<InlineRun> runs{text_run("a", MarkSet(MarkSet::BOLD), "u"), text_run("b", {}, "u")};
    EXPECT_EQ(render(runs, EscapeMode::Minimal), "[**a**b](u)");
}

// The fence is the shortest number of backticks that does not occur as a run in the content:
// "a``b" needs one, "x`y``z" has runs of one and two and needs three. A space is added on both
// sides when a backtick touches an end, or when blanks stand at both ends, because the reader
// strips one from each. All-blank text and a blank at one end are not stripped and need none.
TEST(Tokens, CodeSpans) {
    EXPECT_EQ(write_code_span("a"), "`a`");
    EXPECT_EQ(write_code_span("`"), "`` ` ``");
    EXPECT_EQ(write_code_span("a``b"), "`a``b`");
    EXPECT_EQ(write_code_span("`a` b"), "`` `a` b ``");
    EXPECT_EQ(write_code_span(" a "), "`  a  `");
    EXPECT_EQ(write_code_span("  "), "`  `");
    EXPECT_EQ(write_code_span(" a"), "` a`");
    EXPECT_EQ(write_code_span("x`y``z"), "```x`y``z```");
}

TEST(Tokens, AtomsAndVerbatim) {
    InlineImage image{"a b.png", "alt", "", std::nullopt};
    EXPECT_EQ(render({InlineRun::of_atom(image)}, EscapeMode::Full), "![alt](<a b.png>)");
    image.source = "![alt][ref]";
    // A source that is itself image markup is written as it stands, without a second "![...](...)"
    // around it.
    EXPECT_EQ(render({InlineRun::of_atom(image)}, EscapeMode::Full), "![alt][ref]");
    EXPECT_EQ(render({text_run("<b>*</b>", MarkSet(MarkSet::VERBATIM))}, EscapeMode::Full), "<b>*</b>");
    EXPECT_EQ(render({InlineRun::of_atom(FootnoteRef{"Note 1", "note 1"})}, EscapeMode::Full), "[^Note 1]");
}

TEST(Tokens, TaggedMathSpansKeptApart) {
    InlineRun a = InlineRun::of_atom(InlineMath{"a", false});
    InlineRun b = InlineRun::of_atom(InlineMath{"b", false});
    auto tokens = build_tokens({a, b}, OPTION_ROWS[0], true);
    // Without the comment the closing and opening backticks would merge into a run of two, and
    // neither span would end where it should. 61 and 62 are the hex bytes of "a" and "b".
    EXPECT_EQ(render_tokens(tokens, InlineContext::Body, OPTION_ROWS[0], EscapeMode::Minimal, {}),
              "`morv-math:inline:61`<!--morv-math-->`morv-math:inline:62`");
    // Plain code spans next to each other are left as they are.
    std::vector<InlineRun> code{text_run("x", MarkSet(MarkSet::CODE))};
    auto plain = build_tokens({a, code[0]}, OPTION_ROWS[0], false);
    EXPECT_EQ(render_tokens(plain, InlineContext::Body, OPTION_ROWS[0], EscapeMode::Minimal, {}), "$a$`x`");
}

TEST(LinkDestination, Forms) {
    struct Case {
        const char* url;
        const char* out;
    };
    // Blanks, parentheses, angle brackets, backslashes and an empty address call for "<...>";
    // white space beyond ASCII does too. Line breaks cannot stand inside that form and become
    // references. An entity gets a backslash but does not need the brackets. The literals are
    // split before "b" because a hex escape would take that letter as another digit.
    const Case cases[] = {
        {"https://x.org/a", "https://x.org/a"},
        {"a b", "<a b>"},
        {"a(b)", "<a(b)>"},
        {"a<b>", "<a\\<b\\>>"},
        {"a\\b", "<a\\\\b>"},
        {"a\nb\rc", "<a&#10;b&#13;c>"},
        {"", "<>"},
        {"a\tb", "<a\tb>"},
        {"a\xC2\x85" "b", "<a\xC2\x85" "b>"},
        {"a\xE2\x80\x83" "b", "<a\xE2\x80\x83" "b>"},
        {"?a=1&amp;b", "?a=1\\&amp;b"},
        {"x y&lt;", "<x y\\&lt;>"},
        {"a&b", "a&b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link_destination(c.url), c.out) << c.url;
}

TEST(EntityRefs, OnlyEntityLikeAmpersands) {
    EXPECT_EQ(escape_entity_refs("a & b"), "a & b");
    EXPECT_EQ(escape_entity_refs("&amp;&#1;&x"), "\\&amp;\\&#1;&x");
    EXPECT_EQ(escape_entity_refs("&;"), "&;");
    EXPECT_EQ(escape_entity_refs("no amp"), "no amp");
}

TEST(ImageMarkdown, EscapesAltAndTitle) {
    EXPECT_EQ(image_markdown("a.png", "alt", ""), "![alt](a.png)");
    EXPECT_EQ(image_markdown("", "", ""), "![]()");
    // With a title the empty destination must be written as "<>", or the quoted title would be
    // read as the destination.
    EXPECT_EQ(image_markdown("", "", "t"), "![](<> \"t\")");
    EXPECT_EQ(image_markdown("a b.png", "[x]_*`~<&\\", "say \"hi\" & \\"),
              "![\\[x\\]\\_\\*\\`\\~\\<\\&\\\\](<a b.png> \"say \\\"hi\\\" \\& \\\\\")");
    EXPECT_EQ(image_markdown("p(1).png", "a\nb\r", "t\nu\r"), "![a&#10;b&#13;](<p(1).png> \"t&#10;u&#13;\")");
    // A description with dollars reads back as written, not as math holding the escapes.
    for (std::string_view alt : {"$_$", "$x$ and $$y$$", "a $ b", "$*a*$"}) {
        std::vector<BlockKind> back = parse_block_kinds(image_markdown("p.png", alt, ""), {});
        // The assertions end the test here, before back[0] or the image pointer is used without a
        // value behind it.
        ASSERT_EQ(back.size(), 1u) << alt;
        const auto* image = back[0].as<BlockKind::Image>();
        ASSERT_NE(image, nullptr) << alt;
        EXPECT_EQ(image->alt, alt);
    }
}

// Dollars are used when they can hold the formula. In "a\$b" the dollar is escaped, but in "a\\$b"
// the backslashes pair up and leave it bare, so the bytes go out in hex, as they do for a final
// backslash, which would escape the closing dollar, and for a line break. The second argument
// forces hex; a multi-line display formula has no "display:" in its tag.
TEST(MathAtom, PlainAndHexForms) {
    EXPECT_EQ(write_math_atom({"x^2", false}, false), "$x^2$");
    EXPECT_EQ(write_math_atom({" x ", false}, false), "$x$");
    EXPECT_EQ(write_math_atom({"x", true}, false), "$$x$$");
    EXPECT_EQ(write_math_atom({"a\\$b", false}, false), "$a\\$b$");
    EXPECT_EQ(write_math_atom({"a$b", false}, false), "`morv-math:inline:612462`");
    EXPECT_EQ(write_math_atom({"a\\\\$b", false}, false), "`morv-math:inline:615c5c2462`");
    EXPECT_EQ(write_math_atom({"a\\", false}, false), "`morv-math:inline:615c`");
    EXPECT_EQ(write_math_atom({"x", false}, true), "`morv-math:inline:78`");
    EXPECT_EQ(write_math_atom({"x", true}, true), "`morv-math:display:78`");
    EXPECT_EQ(write_math_atom({"a\nb", true}, false), "`morv-math:610a62`");
    EXPECT_EQ(write_math_atom({"a\nb", false}, false), "`morv-math:inline:610a62`");
    EXPECT_EQ(write_math_atom({"\xC3\xA9", false}, true), "`morv-math:inline:c3a9`");
}

// A character forced literal by the read-back that is not ASCII cannot take a backslash: it goes
// as a character reference, and the text stays UTF-8.
TEST(ForcedEscapes, ACharacterBeyondAsciiBecomesAReference) {
    // 'a', 'é' and '*' are positions 0 to 2. Markdown keeps a backslash before 'é' as text, so it
    // becomes 233, its code point in decimal.
    EXPECT_EQ(render({text_run("a\xC3\xA9*")}, EscapeMode::Minimal, InlineContext::Body, OPTION_ROWS[0], {1, 2}),
              "a&#233;\\*");
    // A link before "~\\\" and U+FFFD made the read-back force the last character literal.
    std::string input = "<t0:>~\\\\\\\xEF\xBF\xBD";
    Document document = parse_markdown(input);
    std::string written = serialize_markdown_canonical(document);
    EXPECT_TRUE(utf8::is_valid(written)) << written;
    // The blocks are compared, not the texts, because the canonical text may differ from the input
    // and still mean the same.
    EXPECT_EQ(parse_markdown(written).blocks()[0].kind, document.blocks()[0].kind);
    EXPECT_TRUE(utf8::is_valid(serialize_plain_text(document)));
}

}  // namespace
}  // namespace morv
