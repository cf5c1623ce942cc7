// The inline writer: run preparation, the plain-text shortcut, the search for the plainest
// text that reads back, and the fixed point.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/markdown/testing/fake_reader.hpp"
#include "core/markdown/write_inline.hpp"

namespace morv {
namespace {

using testing::ScriptedReader;

InlineRun text_run(std::string text, MarkSet marks = {}, std::optional<std::string> link = {}) {
    return InlineRun{std::move(text), marks, std::move(link), std::nullopt};
}
// Goes through from_runs, while RichText{runs} in the tests below wraps the runs just as they are.
RichText rich(std::vector<InlineRun> runs) { return RichText::from_runs(std::move(runs)); }
BlockKind paragraph(std::vector<InlineRun> runs) { return BlockKind::Paragraph{rich(std::move(runs))}; }

constexpr MarkSet BOLD{MarkSet::BOLD};
constexpr MarkSet ITALIC{MarkSet::ITALIC};
constexpr MarkSet CODE{MarkSet::CODE};

// Blanks on both sides of a break go, and so do breaks at the start and end of the field, but
// breaks between text are kept in number: "a\n\n\nb" stays as it is. Vertical tab and form feed
// count as blanks, so "a\v\n\fb" gives "a\nb".
TEST(PrepareRuns, HardBreaksInBody) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a  \n  b", "a\nb"},   {"\n\na", "a"},        {"a\n\n\nb", "a\n\n\nb"}, {"  a", "a"},
        {"a \t\n", "a"},        {"a\n ", "a"},         {"\t\v\fa", "a"},         {"a\v\n\fb", "a\nb"},
        {"a b  ", "a b"},
    };
    for (const Case& c : cases) {
        auto runs = prepare_runs(RichText::plain(c.in), InlineContext::Body);
        EXPECT_EQ(RichText{runs}.text(), c.out) << c.in;
    }
}

TEST(PrepareRuns, TrimsBeforeBreakAcrossRunsButNotIntoCode) {
    // The bold blank before the break is dropped along with its run, and the blank of "a " after
    // it, so what is left joins into one unmarked run.
    auto runs = prepare_runs(rich({text_run("a "), text_run(" ", BOLD), text_run("\nb")}), InlineContext::Body);
    EXPECT_EQ(runs, (std::vector<InlineRun>{text_run("a\nb")}));
    // Trimming goes back through the plain blank and stops at the code run, whose own final blank
    // is content.
    auto code = prepare_runs(rich({text_run("a ", CODE), text_run(" \nb")}), InlineContext::Body);
    EXPECT_EQ(code, (std::vector<InlineRun>{text_run("a ", CODE), text_run("\nb")}));
}

TEST(PrepareRuns, SingleLineContextsAndCode) {
    EXPECT_EQ(RichText{prepare_runs(RichText::plain("a\nb"), InlineContext::Heading)}.text(), "a b");
    EXPECT_EQ(RichText{prepare_runs(RichText::plain("a\nb"), InlineContext::TableCell)}.text(), "a b");
    // A code span holds no line break: in a body field it is a hard break between two spans,
    // in a one-line field a space.
    auto code = prepare_runs(rich({text_run("x\ny", CODE)}), InlineContext::Body);
    EXPECT_EQ(code, (std::vector<InlineRun>{text_run("x", CODE), text_run("\n"), text_run("y", CODE)}));
    auto heading_code = prepare_runs(rich({text_run("x\ny", CODE)}), InlineContext::Heading);
    EXPECT_EQ(heading_code, (std::vector<InlineRun>{text_run("x y", CODE)}));
    // VERBATIM wins over CODE: raw HTML between backticks would be shown as text, so the code mark
    // is taken off.
    auto verbatim = prepare_runs(rich({text_run("<b>", MarkSet(MarkSet::VERBATIM | MarkSet::CODE))}),
                                 InlineContext::Body);
    EXPECT_EQ(verbatim, (std::vector<InlineRun>{text_run("<b>", MarkSet(MarkSet::VERBATIM))}));
}

TEST(PrepareRuns, MathAtoms) {
    // In a body field the formula loses its outer line breaks, "\r\n" becomes "\n", and the bold
    // mark goes. Inline math is trimmed to "x".
    InlineRun display = InlineRun::of_atom(InlineMath{"\n\na\r\nb\n", true}, BOLD);
    InlineRun inline_math = InlineRun::of_atom(InlineMath{" x ", false});
    auto body = prepare_runs(rich({display, inline_math}), InlineContext::Body);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0], InlineRun::of_atom(InlineMath{"a\nb", true}));
    EXPECT_EQ(body[1], InlineRun::of_atom(InlineMath{"x", false}));
    // A heading has one line, so the line feed and the carriage return inside the formula each
    // become a space.
    auto heading = prepare_runs(rich({InlineRun::of_atom(InlineMath{"a\nb\rc", true})}), InlineContext::Heading);
    EXPECT_EQ(heading[0], InlineRun::of_atom(InlineMath{"a b c", true}));
}

TEST(PrepareRuns, MarksNeverBeginOrEndWithWhiteSpace) {
    // The blanks leave the italic run and join the neighbouring plain runs, since a delimiter
    // beside an inner blank would not be read as emphasis.
    auto runs = prepare_runs(rich({text_run("a"), text_run(" b ", ITALIC), text_run("c")}), InlineContext::Body);
    EXPECT_EQ(runs, (std::vector<InlineRun>{text_run("a "), text_run("b", ITALIC), text_run(" c")}));
    // The blanks around "y" lose italic but keep bold, which the runs on both sides share, so bold
    // goes on unbroken. The blank before "x" stands at the start of the field and is dropped.
    auto nested = prepare_runs(rich({text_run(" x", BOLD), text_run(" y ", MarkSet(MarkSet::BOLD | MarkSet::ITALIC)),
                                     text_run("z", BOLD)}),
                               InlineContext::Body);
    EXPECT_EQ(nested, (std::vector<InlineRun>{text_run("x ", BOLD), text_run("y", MarkSet(MarkSet::BOLD | MarkSet::ITALIC)),
                                              text_run(" z", BOLD)}));
    // White space inside code stays marked.
    auto code = prepare_runs(rich({text_run(" c ", MarkSet(MarkSet::CODE | MarkSet::BOLD))}), InlineContext::Body);
    EXPECT_EQ(code, (std::vector<InlineRun>{text_run(" c ", MarkSet(MarkSet::CODE | MarkSet::BOLD))}));
}

// Runs taken for prepared are the runs prepare_runs gives, and the first text is offered exactly
// when preparing leaves the runs as they are, over fields of blanks, line feeds, marks, raw
// HTML, links and every atom in each context.
TEST(FirstInlineText, PlainlyPreparedRunsAndTheOfferedFirstText) {
    const char* texts[] = {"a", " ", "\t", "\n", "b c", " x ", "y ", " z", "`", "<b>", "\r", ""};
    // Zero is listed three times among twelve entries, so about a quarter of the runs have no
    // marks.
    const std::uint8_t marks[] = {0, 0, 0, MarkSet::CODE, MarkSet::VERBATIM, MarkSet::VERBATIM | MarkSet::CODE,
                                  MarkSet::BOLD, MarkSet::ITALIC, MarkSet::STRIKE, MarkSet::CODE | MarkSet::BOLD,
                                  MarkSet::BOLD | MarkSet::ITALIC, MarkSet::ITALIC | MarkSet::STRIKE};
    const InlineAtom atoms[] = {InlineImage{"p.png", "alt", "", std::nullopt}, FootnoteRef{"n", "n"},
                                InlineMath{" x ", false}, InlineMath{"\ny\n", true}};
    // The fixed seed gives the same numbers on every run of a build, so a failing round can be
    // repeated.
    std::mt19937 rng(18);
    for (int round = 0; round < 6000; ++round) {
        std::vector<InlineRun> runs;
        for (std::size_t n = 1 + rng() % 5; n > 0; --n) {
            std::optional<std::string> link;
            // About one run in five is linked, and with just two addresses to draw from,
            // neighbours sometimes share a link and sometimes differ.
            if (rng() % 5 == 0)
                link = "https://e.x/" + std::to_string(rng() % 2);
            if (rng() % 6 == 0)
                runs.push_back(InlineRun::of_atom(atoms[rng() % std::size(atoms)], MarkSet(marks[rng() % std::size(marks)]), link));
            else
                runs.push_back(text_run(texts[rng() % std::size(texts)], MarkSet(marks[rng() % std::size(marks)]), link));
        }
        // Runs as given, not normal, are never taken for prepared when preparing changes them.
        for (InlineContext context : {InlineContext::Body, InlineContext::Heading, InlineContext::TableCell})
            if (plainly_prepared(runs, context)) {
                // This check goes one way: a yes from plainly_prepared must mean that preparing
                // changes nothing, while a no promises nothing. prepare_runs gets a copy, because
                // `runs` is still needed for the comparison and for the remaining contexts.
                ASSERT_EQ(prepare_runs(std::vector<InlineRun>(runs), context), runs) << "\"" << RichText{runs}.text() << "\"";
            }
        const RichText text = rich(std::move(runs));
        for (InlineContext context : {InlineContext::Body, InlineContext::Heading, InlineContext::TableCell}) {
            const std::vector<InlineRun> prepared = prepare_runs(text, context);
            const std::optional<std::string> first = first_inline_text(text, context);
            // This check goes both ways. A first text offered for runs that preparing would change
            // is wrong, and so is none offered for runs it leaves alone.
            ASSERT_EQ(first.has_value(), prepared == text.runs) << "\"" << text.text() << "\" in context " << int(context);
            if (plainly_prepared(text.runs, context)) {
                EXPECT_EQ(prepared, text.runs);
            }
        }
    }
}

// Where one run ends and the next begins does not matter; the marks and link of each character do.
// Blanks outside code are skipped, so "a b" equals "ab", but inside code they count as content.
// The last check differs in nothing but the link target.
TEST(StyledChars, WhiteSpaceOutsideCodeIgnored) {
    EXPECT_TRUE(styled_chars_equal({text_run("a b")}, {text_run("a"), text_run("b")}));
    EXPECT_TRUE(styled_chars_equal({text_run("ab")}, {text_run("a"), text_run("b")}));
    EXPECT_FALSE(styled_chars_equal({text_run("ab")}, {text_run("a"), text_run("b", BOLD)}));
    EXPECT_FALSE(styled_chars_equal({text_run("a b", CODE)}, {text_run("ab", CODE)}));
    EXPECT_FALSE(styled_chars_equal({text_run("a", {}, "u")}, {text_run("a", {}, "v")}));
}

TEST(WriteInline, PlainSentenceNeedsNoReadBack) {
    ScriptedReader script;
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(RichText::plain("Hello, world (again)."), InlineContext::Body, {}, reader),
              "Hello, world (again).");
    EXPECT_EQ(write_inline(RichText::plain("Ünïcode wörds 42 « ok »"), InlineContext::Body, {}, reader),
              "Ünïcode wörds 42 « ok »");
    // `asked` records the texts handed to the reader. If it is empty, both sentences were accepted
    // by the shortcut without any parsing.
    EXPECT_TRUE(script.asked->empty());
}

TEST(WriteInline, EmptyFieldIsEmpty) { EXPECT_EQ(write_inline(RichText{}, InlineContext::Body, {}, {}), ""); }

// An empty reader cannot confirm any text, so the writer does not try the minimal form and gives
// the fully escaped one with the delimiters of row 0.
TEST(WriteInline, WithoutReaderWritesTheFullyEscapedForm) {
    MarkdownReader none;
    EXPECT_EQ(write_inline(RichText::plain("2*3*4 _x_"), InlineContext::Body, {}, none), "2\\*3\\*4 \\_x\\_");
    EXPECT_EQ(write_inline(rich({text_run("b", BOLD), text_run(" and "), text_run("i", ITALIC)}),
                           InlineContext::Body, {}, none),
              "**b** and *i*");
}

TEST(WriteInline, SearchFindsTheShortestEscapes) {
    // Minimal "2*3*4" reads as emphasis; fully escaped reads right; forcing the first '*' alone
    // reads right too, and is the answer.
    ScriptedReader script;
    script.says("2*3*4", paragraph({text_run("2"), text_run("3", ITALIC), text_run("4")}));
    script.says("2\\*3\\*4", paragraph({text_run("2*3*4")}));
    script.says("2\\*3*4", paragraph({text_run("2*3*4")}));
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(RichText::plain("2*3*4"), InlineContext::Body, {}, reader), "2\\*3*4");
    // The order shows the steps: the minimal text fails, the fully escaped one passes and gives a
    // result to fall back on, and then fewer escapes are tried. Forcing position 1 passes, so
    // nothing more is asked.
    EXPECT_EQ(*script.asked, (std::vector<std::string>{"2*3*4", "2\\*3\\*4", "2\\*3*4"}));
}

TEST(WriteInline, SearchForcesLineStartsWhenNothingReadsBack) {
    // Minimal "[a]: b*" reads as no paragraph at all (a definition, say); the search escapes the
    // '[' at the start of the line and leaves the '*' alone.
    ScriptedReader script;
    // The minimal text has no scripted answer, and a text without one reads back as nothing. That
    // is how the definition is played here.
    script.says("\\[a]: b\\*", paragraph({text_run("[a]: b*")}));
    script.says("\\[a]: b*", paragraph({text_run("[a]: b*")}));
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(RichText::plain("[a]: b*"), InlineContext::Body, {}, reader), "\\[a]: b*");
}

TEST(WriteInline, FallsBackToTheSafeResultWhenTheSearchFails) {
    // Nothing stands at a line start to force, so the escaped form stands.
    ScriptedReader script;
    // Just the text with both stars escaped has an answer. Forcing a single one, as in "a\*b*c",
    // finds none, so the search ends without a shorter text.
    script.says("a\\*b\\*c", paragraph({text_run("a*b*c")}));
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(RichText::plain("a*b*c"), InlineContext::Body, {}, reader), "a\\*b\\*c");
}

TEST(WriteInline, TriesDelimiterRowsInOrder) {
    // Bold glued to a word: row 0 fails everywhere, row 1 ("_" emphasis) changes nothing for
    // bold, row 2 ("__") passes.
    std::vector<InlineRun> runs{text_run("a"), text_run("b", BOLD), text_run("c")};
    ScriptedReader script;
    // CommonMark would not read "__" inside a word as bold. The scripted answer merely makes row 2
    // the first one that passes, after "a**b**c" has failed.
    script.says("a__b__c", paragraph(runs));
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(rich(runs), InlineContext::Body, {}, reader), "a__b__c");
}

// A field is read back inside the block it belongs to, "# " before a heading and a one-column
// table around a cell, and then taken out of the parsed block. The wrapper does not show up in the
// result, which is "a\*b" in both contexts.
TEST(WriteInline, ContextsReadBackThroughTheirTemplates) {
    std::vector<InlineRun> runs{text_run("a*b")};
    ScriptedReader script;
    script.says("# a\\*b", BlockKind::Heading{1, rich(runs)});
    TableData table = TableData::empty(1, 1);
    table.header[0] = rich(runs);
    script.says("| a\\*b |\n| --- |", BlockKind::Table{table});
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(rich(runs), InlineContext::Heading, {}, reader), "a\\*b");
    EXPECT_EQ(write_inline(rich(runs), InlineContext::TableCell, {}, reader), "a\\*b");
    // A heading of another level is not a read-back.
    ScriptedReader wrong;
    wrong.says("# a\\*b", BlockKind::Heading{2, rich(runs)});
    MarkdownReader wrong_reader = wrong.reader();
    // The block must match the wrapper as well as the runs: "# " asks for level 1, so level 2
    // counts as no reading even though its runs are the same.
    EXPECT_EQ(reread_inline("a\\*b", InlineEnv{InlineContext::Heading, nullptr, &wrong_reader}), std::nullopt);
    EXPECT_EQ(reread_inline("a\\*b", InlineEnv{InlineContext::Heading, nullptr, &reader}), runs);
}

TEST(WriteInline, FixedPointSettlesOnTheRunsReadBack) {
    // The written runs read back with the white space moved; the second write settles.
    std::vector<InlineRun> first{text_run("x", BOLD), text_run("!")};
    std::vector<InlineRun> settled{text_run("x!", BOLD)};
    ScriptedReader script;
    script.says("**x**!", paragraph(settled));
    script.says("**x!**", paragraph(settled));
    MarkdownReader reader = script.reader();
    // styled_chars_equal fails for "**x**!" (the '!' loses bold), so write_inline keeps looking;
    // with only those answers nothing passes and the marks are dropped.
    EXPECT_EQ(write_inline(rich(first), InlineContext::Body, {}, reader), "x!");
    // The fallbacks render texts again (every delimiter choice, each rewrite); a call reads
    // each of them once.
    std::set<std::string> distinct(script.asked->begin(), script.asked->end());
    EXPECT_EQ(distinct.size(), script.asked->size());
    // Writing the settled runs gives "**x!**", which reads back as those same runs, so another
    // write would change nothing and the result is fixed.
    auto fixed = write_inline_fixed(settled, InlineEnv{InlineContext::Body, nullptr, &reader});
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->text, "**x!**");
    EXPECT_EQ(fixed->runs, settled);
}

TEST(WriteInline, AKeptReadingIsTheReading) {
    // Per context: a failed reading stays failed, and the reader is asked once.
    std::vector<InlineRun> bold{text_run("x!", BOLD)};
    ScriptedReader script;
    script.says("**x!**", paragraph(bold));
    MarkdownReader reader = script.reader();
    // Both environments share this store, so a reading has to be kept per context: "**x!**" reads
    // in the body but fails in the heading, where "# **x!**" has no answer.
    InlineReads reads;
    InlineEnv body{InlineContext::Body, nullptr, &reader, &reads};
    InlineEnv heading{InlineContext::Heading, nullptr, &reader, &reads};
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(reread_inline("**x!**", body), bold);
        EXPECT_EQ(reread_inline("**x!**", heading), std::nullopt);
        EXPECT_EQ(reread_inline("nothing", body), std::nullopt);
    }
    // Six calls lead to three questions. The second pass is answered from the store, including the
    // two failures.
    EXPECT_EQ(*script.asked, (std::vector<std::string>{"**x!**", "# **x!**", "nothing"}));
}

TEST(WriteInline, UnknownFootnoteReferenceIsDeclaredForTheReadBack) {
    InlineRun ref = InlineRun::of_atom(FootnoteRef{"Gone", "gone"});
    RichText text = rich({text_run("see"), ref});
    bool declared = false;
    MarkdownReader reader;
    // A hand-written reader is used because the test must see the scope. `declared` stays true
    // once one call has known "gone"; the scope given to write_inline is empty, so the label can
    // come only from the writer. Without it a reader would take "[^Gone]" for plain text.
    reader.parse_blocks = [&](std::string_view source, const LabelScope& scope, bool, bool) {
        declared = declared || scope.knows_footnote("gone");
        std::vector<Segment> out;
        if (source == "see[^Gone]")
            out.push_back(Segment{BlockKind::Paragraph{RichText::from_runs({text_run("see"), ref})}, 0, 0});
        return out;
    };
    EXPECT_EQ(write_inline(text, InlineContext::Body, {}, reader), "see[^Gone]");
    EXPECT_TRUE(declared);
    // Without a reader nothing has to be declared, and the text is the same.
    EXPECT_EQ(write_inline(text, InlineContext::Body, {}, MarkdownReader{}), "see[^Gone]");
}

TEST(WriteInline, MathFallsBackToTheTaggedForm) {
    InlineRun math = InlineRun::of_atom(InlineMath{"x", false});
    ScriptedReader script;
    // "$x$" has no scripted answer and so fails to read back. The tagged form holds the formula as
    // hex, 78 being "x", and is the first to pass.
    script.says("`morv-math:inline:78`", paragraph({math}));
    MarkdownReader reader = script.reader();
    EXPECT_EQ(write_inline(rich({math}), InlineContext::Body, {}, reader), "`morv-math:inline:78`");
}

TEST(NormalizeInline, ReplacesStyledFieldsAndFailsWhenOneDoesNotSettle) {
    std::vector<InlineRun> runs{text_run("b", BOLD)};
    ScriptedReader script;
    script.says("**b**", paragraph(runs));
    MarkdownReader reader = script.reader();
    BlockKind quote = BlockKind::BlockQuote{{rich(runs), RichText::plain("plain")}};
    // The second field needs no answer in the script: plain words take the shortcut and are not
    // read. The styled one reads back as itself, so the quote comes out unchanged.
    auto settled = normalize_inline(quote, {}, reader);
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, quote);
    BlockKind heading = BlockKind::Heading{1, rich(runs)};
    // The heading is read as "# **b**", which the script does not know. One field that does not
    // settle leaves the whole block without a result.
    EXPECT_FALSE(normalize_inline(heading, {}, reader));
    // A block without inline text has nothing to settle and is returned as it is.
    EXPECT_EQ(normalize_inline(BlockKind::ThematicBreak{}, {}, reader), BlockKind::ThematicBreak{});
}

}  // namespace
}  // namespace morv
