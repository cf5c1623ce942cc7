// parse_tex: the shapes callers rely on, every limit at and one past its value, and bad input.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "view/math/ast.hpp"
#include "view/math/testing/describe.hpp"

namespace morv {
namespace {

using testing::describe;

// The size is reserved up front because some callers ask for thousands of copies. A count of zero
// gives an empty string.
std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    out.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// A source that parses comes back as "parsed: " and its tree. That text cannot equal an expected
// error, and the failure message shows what was built instead.
std::string error_of(std::string_view source) {
    const Result<MathNode> r = parse_tex(source);
    return r ? "parsed: " + describe(*r) : r.error().text;
}

// The refusal test reuses this type and puts the expected error text in tree. Both fields are C
// strings, so a source ends at its first NUL byte.
struct Case {
    const char* source;
    const char* tree;
};

// The edge cases the layout and Office Math writer depend on, and the usual vocabulary.
TEST(ParseTex, BuildsTheTreeCallersExpect) {
    const Case cases[] = {
        {"x^2", R"t((sup (ord "x") (number "2")))t"},
        {"x+y", R"t((row (ord "x") (bin "+") (ord "y")))t"},
        {"", "(row)"},
        {"   \n\t", "(row)"},
        {"% only a comment", "(row)"},
        {"\\frac{a}{b}", R"t((frac (ord "a") (ord "b")))t"},
        {"\\genfrac{}{}{0pt}{}{a}{b}", R"t((frac (ord "a") (ord "b") thickness=0))t"},
        {"\\genfrac(]{2pt}{0}{a}{b}", R"t((styled display (fenced "(" "]" (frac (ord "a") (ord "b") thickness=0.2))))t"},
        {"\\begin{matrix} a & b \\\\ c & d \\\\ \\end{matrix}",
         R"t((table matrix [c] (row (ord "a") (ord "b")) (row (ord "c") (ord "d"))))t"},
        {"\\not=", R"t((rel "=" negated))t"},
        {"\\not\\in", R"t((rel "∈" negated))t"},
        {"\\not{=}", R"t((rel "="))t"},
        {"\\not\\not<", R"t((rel "<" negated))t"},
        {"a\xff\xfe", "(row (ord \"a\") (ord \"\uFFFD\") (ord \"\uFFFD\"))"},
        {"{\\displaystyle a b}", R"t((row (styled display (ord "a")) (styled display (ord "b"))))t"},
        {"\\displaystyle\\frac{a}{b}", R"t((styled display (frac (ord "a") (ord "b"))))t"},
        {"\\hspace{20em}", "(space 10)"},
        {"\\hspace{-25em}", "(space -10)"},
        {"\\kern 18mu", "(space 1)"},
        {"\\sqrt{x}", R"t((sqrt (ord "x")))t"},
        {"\\sqrt[n+1]{x}", R"t((root (ord "x") (row (ord "n") (bin "+") (number "1"))))t"},
        {"\\frac12", R"t((frac (number "1") (number "2")))t"},
        {"3.14+10", R"t((row (number "3.14") (bin "+") (number "10")))t"},
        {"1,5.", R"t((row (number "1") (punct ",") (number "5") (ord ".")))t"},
        {"\\sum_{i=1}^n x_i",
         R"t((row (subsup@movable (op "∑") (row (ord "i") (rel "=") (number "1")) (ord "n")) (sub (ord "x") (ord "i"))))t"},
        {"\\int_0^1", R"t((subsup (op "∫") (number "0") (number "1")))t"},
        {"\\int\\limits_0^1", R"t((subsup@above (op "∫") (number "0") (number "1")))t"},
        {"\\sum\\nolimits^k", R"t((sup (op "∑") (ord "k")))t"},
        {"\\lim_{x\\to 0} \\sin x",
         R"t((row (sub@movable (function "lim") (row (ord "x") (rel "→") (number "0"))) (function "sin") (ord "x")))t"},
        {"\\operatorname{sgn} \\operatorname*{arg\\,max}_x",
         R"t((row (function "sgn") (sub@movable (function "arg max") (ord "x"))))t"},
        {"\\mathop{Tr}\\limits_A", R"t((sub@above (function "Tr") (ord "A")))t"},
        {"\\mathrel{x} \\mathbin{\\#}", R"t((row (rel "x") (bin "#")))t"},
        {"a^b^c", R"t((sup (sup (ord "a") (ord "b")) (ord "c")))t"},
        {"a_1^2 b^2_1", R"t((row (subsup (ord "a") (number "1") (number "2")) (subsup (ord "b") (number "1") (number "2"))))t"},
        {"^2", R"t((sup (row) (number "2")))t"},
        {"f'", R"t((sup (ord "f") (ord "′")))t"},
        {"f''_k", R"t((subsup (ord "f") (ord "k") (ord "″")))t"},
        {"f'^2", R"t((sup (ord "f") (row (ord "′") (number "2"))))t"},
        {"\\hat{x}", R"t((sup@above (ord "x") (ord "^")))t"},
        {"\\widehat{xy}", R"t((sup@above (row (ord "x") (ord "y")) (ord "̂" stretchy)))t"},
        {"\\bar x \\vec v", R"t((row (sup@above (ord "x") (ord "ˉ")) (sup@above (ord "v") (ord "→"))))t"},
        {"\\overline{ab}", R"t((sup@above (row (ord "a") (ord "b")) (ord "¯" stretchy)))t"},
        {"\\underline{a}", R"t((sub@above (ord "a") (ord "_" stretchy)))t"},
        {"\\overrightarrow{AB}", R"t((sup@above (row (ord "A") (ord "B")) (ord "→" stretchy)))t"},
        {"\\overbrace{a+b}^{n}",
         R"t((sup@above (sup@above (row (ord "a") (bin "+") (ord "b")) (ord "⏞" stretchy)) (ord "n")))t"},
        {"\\underbrace{a}_{k}", R"t((sub@above (sub@above (ord "a") (ord "⏟" stretchy)) (ord "k")))t"},
        {"\\stackrel{?}{=} \\underset{x}{y}",
         R"t((row (sup@above (rel "=") (ord "?")) (sub@above (ord "y") (ord "x"))))t"},
        {"\\xrightarrow[a]{b} \\xleftarrow{c}",
         R"t((row (subsup@above (rel "→") (ord "a") (ord "b")) (sup@above (rel "←") (ord "c"))))t"},
        {"\\left( x \\middle| y \\right.", R"t((fenced "(" . (row (ord "x") (inner "|") (ord "y"))))t"},
        {"\\left\\langle x \\right>", R"t((fenced "⟨" "⟩" (ord "x")))t"},
        {"\\bigl( \\Big| \\biggr] \\Bigg\\}",
         R"t((row (open "(" stretchy size=0) (inner "|" stretchy size=1) (close "]" stretchy size=2) (close "}" stretchy size=3)))t"},
        {"(a]", R"t((row (open "(") (ord "a") (close "]")))t"},
        {"\\binom{n}{k}", R"t((fenced "(" ")" (frac (ord "n") (ord "k") thickness=0)))t"},
        {"\\tbinom12", R"t((styled text (fenced "(" ")" (frac (number "1") (number "2") thickness=0))))t"},
        {"\\dfrac{a}{b}", R"t((styled display (frac (ord "a") (ord "b"))))t"},
        {"\\mathbb{R} \\mathbf{x}_1 \\mathrm{d}",
         R"t((row (ord "R" double-struck) (sub (ord "x" bold) (number "1")) (ord "d" upright)))t"},
        {"\\mathbf{\\frac{a}{b}}", R"t((frac (ord "a" bold) (ord "b" bold)))t"},
        {"{\\bf x} y", R"t((row (ord "x" bold) (ord "y")))t"},
        {"\\boldsymbol\\alpha \\mathbbit{D} \\mathnormal{x}",
         R"t((row (ord "α" bold-symbol) (ord "D" double-struck-italic) (ord "x")))t"},
        {"\\text{if } x", R"t((row (text "if ") (ord "x")))t"},
        {"\\text{a  \\{b\\}~c}", "(text \"a {b}\u00A0c\")"},
        {"\\textbf{AB}", R"t((text "AB" bold))t"},
        {"\\color{red} x \\textcolor{blue}{y}", R"t((row (ord "x") (ord "y")))t"},
        {"a\\,b\\!c\\quad d~e", R"t((row (ord "a") (space 0.1667) (ord "b") (space -0.1667) (ord "c") (space 1) (ord "d") (space 0.3333) (ord "e")))t"},
        {"\\pmod{n}", R"t((row (space 0.4444) (open "(") (function "mod") (space 0.3333) (ord "n") (close ")")))t"},
        {"\\alpha\\Omega\\varphi\\varGamma\\infty", R"t((row (ord "α") (ord "Ω") (ord "φ") (ord "𝛤") (ord "∞")))t"},
        {"a\\le b \\times c \\coloneq d", R"t((row (ord "a") (rel "≤") (ord "b") (bin "×") (ord "c") (rel ":-") (ord "d")))t"},
        {"≤×∑α", R"t((row (rel "≤") (bin "×") (op "∑") (ord "α")))t"},
        {"\\smallint \\smallsetminus", R"t((row (op "∫" small) (bin "∖" small)))t"},
        {"\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}",
         R"t((fenced "(" ")" (table matrix [c] (row (number "1") (number "2")) (row (number "3") (number "4")))))t"},
        {"\\begin{matrix*}[r] 1 \\end{matrix*}", R"t((table matrix [r] (row (number "1"))))t"},
        {"\\begin{cases} a & x>0 \\\\ b & \\text{else} \\end{cases}",
         R"t((table cases-left [l] (row (ord "a") (row (ord "x") (rel ">") (number "0"))) (row (ord "b") (text "else"))))t"},
        {"\\begin{rcases} a \\end{rcases}", R"t((table cases-right [l] (row (ord "a"))))t"},
        {"\\begin{array}{l|c|r} \\hline 1&2&3\\\\[2pt] \\hline 4&5&6 \\\\ \\hline \\end{array}",
         R"t((table array [lcr] (row (number "1") (number "2") (number "3")) (row (number "4") (number "5") (number "6"))))t"},
        {"\\begin{aligned} a &= b \\\\ &= c \\end{aligned}",
         R"t((table align [] (row (ord "a") (row (rel "=") (ord "b"))) (row (row) (row (rel "=") (ord "c")))))t"},
        {"\\begin{alignat}{2} a &= b \\end{alignat}", R"t((table align [] (row (ord "a") (row (rel "=") (ord "b")))))t"},
        {"\\begin{gather} a \\\\ b \\end{gather}", R"t((table gather [c] (row (ord "a")) (row (ord "b"))))t"},
        {"\\begin{subarray}{l} i \\\\ j \\end{subarray}", R"t((table matrix [l] (row (ord "i")) (row (ord "j"))))t"},
        {"\\begin{matrix}\\end{matrix}", "(table matrix [c] (row (row)))"},
        {"\\begin{matrix} a \\\\ \\\\ b \\end{matrix}",
         R"t((table matrix [c] (row (ord "a")) (row (row)) (row (ord "b"))))t"},
        {"\\begin{matrix} \\begin{matrix} a \\end{matrix} & b \\end{matrix}",
         R"t((table matrix [c] (row (table matrix [c] (row (ord "a"))) (ord "b"))))t"},
        {"\\left[\\begin{array}{cc} a & b \\end{array}\\right]",
         R"t((fenced "[" "]" (table array [cc] (row (ord "a") (ord "b")))))t"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each
    // with its source.
    for (const Case& c : cases)
        EXPECT_EQ(describe(parse_tex(c.source)), c.tree) << c.source;
}

// Each bad input gives one short error text and no tree.
TEST(ParseTex, RefusesBadInputWithOneText) {
    // Here the second column is the error text. Where two things are wrong, the row also fixes
    // which one is named: in "{a & b}" within a matrix the & arrives while the group is open, so
    // the text is "Missing }" and not one about the &. The same holds for a \right inside an open
    // group.
    const Case cases[] = {
        {"\\foo", "Unknown command \\foo"},
        {"\\begin{foo} x \\end{foo}", "Unknown environment foo"},
        {"{x", "Missing }"},
        {"x}", "Unexpected }"},
        {"\\frac{a}{b", "Missing }"},
        {"\\left( x", "Missing \\right"},
        {"\\left( {x \\right)}", "Missing }"},
        {"\\right)t", "Unexpected \\right"},
        {"\\middle|", "Unexpected \\middle"},
        {"\\left x \\right)t", "Missing delimiter after \\left"},
        {"\\begin{matrix} a", "Missing \\end{matrix}"},
        {"\\begin{matrix} a \\end{pmatrix}", "Missing \\end{matrix}"},
        {"\\end{matrix}", "Unexpected \\end"},
        {"a & b", "Unexpected & outside an environment"},
        {"a \\\\ b", "Unexpected \\\\ outside an environment"},
        {"\\begin{matrix} {a & b} \\end{matrix}", "Missing }"},
        {"#1", "Unexpected #"},
        {"$x$", "Unexpected $"},
        {"a\x01", "Unexpected control character"},
        {"a\x7f", "Unexpected control character"},
        {"\\text{a\x02}", "Unexpected control character"},
        {"\\text{$x$}", "Unexpected $"},
        {"\\frac{a}", "Missing argument for \\frac"},
        {"x^", "Missing argument for ^"},
        {"x_}", "Missing argument for _"},
        {"\\sqrt", "Missing argument for \\sqrt"},
        {"x\\limits", "Misplaced \\limits"},
        {"\\hline x", "Misplaced \\hline"},
        {"\\begin{matrix} a \\hline \\end{matrix}", "Misplaced \\hline"},
        {"\\hspace{3}", "Bad dimension for \\hspace"},
        {"\\begin{array}{lxr} a \\end{array}", "Bad column specification"},
        {"\\", "Missing command name after \\"},
        {"\\def\\x{1}", "Formula contains unsupported macro definitions"},
        {"\\let\\x=y", "Formula contains unsupported macro definitions"},
        {"\\newcommand{\\x}{y} \\x", "Formula contains unsupported macro definitions"},
        {"\\gdef\\x{1}", "Formula contains unsupported macro definitions"},
        {"\\text{\\newcommand}", "Formula contains unsupported macro definitions"},
        // inside a skipped argument the pre-scan cannot see it, the reader refuses it itself
        {"\\frac{\\newcommand{\\x}{y}}{z}", "Formula contains unsupported macro definitions"},
    };
    // error_of is used instead of describe so that the bare error text is compared.
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.source), c.tree) << c.source;
}

// parse_tex keeps no state: threads parsing at once get what one thread gets.
TEST(ParseTex, RunsOnManyThreadsAtOnce) {
    // The mix covers failing paths as well as trees: \foo is an unknown command, and 9000 letters
    // pass the byte limit but exceed the budget of 8192 events.
    const std::vector<std::string> sources = {
        "\\frac{a}{b}", "\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}", "\\mathbb{R}^n", "\\sum_{i=1}^n x_i",
        "\\left( x \\middle| y \\right)", "\\text{if } x", "\\foo", std::string(9000, 'x'),
    };
    // The reference results are made on this thread before any other starts.
    std::vector<std::string> expected;
    for (const std::string& s : sources)
        expected.push_back(describe(parse_tex(s)));
    // The outer vector gets its final size here. The threads hold references to its elements, so
    // growing it later would leave them dangling.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own element of got and only reads sources, so no lock is needed.
    // Capturing out by reference binds to the vector's element, which outlives the loop step.
    for (auto& out : got)
        threads.emplace_back([&sources, &out] {
            // The results go in source order, round after round, which the check below relies on:
            // 20 rounds of 8 sources give 160 strings for each thread.
            for (int round = 0; round < 20; ++round)
                for (const std::string& s : sources)
                    out.push_back(describe(parse_tex(s)));
        });
    // Joining must come before got is read, and before the vector goes away, since destroying a
    // joinable std::thread ends the program.
    for (std::thread& t : threads)
        t.join();
    // The remainder maps a result back to its source: with 8 sources, result 17 is from the third
    // round and belongs to source 1. ASSERT_EQ stops at the first mismatch instead of printing up
    // to 640 of them.
    for (const auto& out : got)
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], expected[i % sources.size()]);
}

// A true result from prescan_tex means no objection, not that the formula is valid. The first
// source passes here because the arguments of \frac are skipped, and the table of bad input shows
// parse_tex refusing it.
TEST(ParseTex, MacroDefinitionsHiddenFromThePrescanAreStillRefused) {
    EXPECT_TRUE(prescan_tex("\\frac{\\newcommand{\\x}{y}}{z}"));
    EXPECT_TRUE(prescan_tex("% \\newcommand{\\x}{y}\nx"));
    // In plain text, outside arguments and comments, the pre-scan does see the definition.
    EXPECT_FALSE(prescan_tex("x \\newcommand{\\x}{y}"));
    // A definition inside a comment is dropped by the reader too, so only the x is left.
    EXPECT_EQ(describe(parse_tex("% \\newcommand{\\x}{y}\nx")), R"t((ord "x"))t");
}

// The accepted source is exactly 16384 bytes. It holds far more spaces than the 8192 events
// allowed, so it also shows that white space is not charged by the byte.
TEST(ParseTexLimits, SourceBytes) {
    const std::string at_limit = "x" + std::string(16383, ' ');
    EXPECT_EQ(describe(parse_tex(at_limit)), R"t((ord "x"))t");
    // one byte past fails before anything else runs, whatever the text holds
    const std::string past = "\\newcommand{#}" + std::string(16385 - 14, '{');
    // The prefix "\newcommand{#}" is 14 bytes long. This check catches an edit of the prefix that
    // forgets the 14 above, which would move the source off the limit.
    ASSERT_EQ(past.size(), 16385u);
    // The text also holds a macro definition, a stray # and thousands of open braces, yet the size
    // is what gets reported.
    EXPECT_EQ(error_of(past), "Formula exceeds 16384-byte safety limit");
}

// The limit is 2048 commands.
TEST(ParseTexLimits, ControlWords) {
    // \rm changes the font and builds no node, so only the command count limits it
    EXPECT_EQ(describe(parse_tex(repeat("\\rm", 2048))), "(row)");
    EXPECT_EQ(error_of(repeat("\\rm", 2049)), "Formula too complex (command limit exceeded)");
    // The \def comes after the command that breaks the limit, so the count is reported and not the
    // macro definition.
    EXPECT_EQ(error_of(repeat("\\rm", 2049) + "\\def"), "Formula too complex (command limit exceeded)");
}

// Thirty-two levels pass and 33 fail, for braces as for \left.
TEST(ParseTexLimits, NestedGroups) {
    EXPECT_EQ(describe(parse_tex(repeat("{", 32) + "x" + repeat("}", 32))), R"t((ord "x"))t");
    EXPECT_EQ(error_of(repeat("{", 33) + "x" + repeat("}", 33)), "Formula nested too deeply");
    EXPECT_EQ(error_of(repeat("\\left(", 33) + "x" + repeat("\\right)t", 33)), "Formula nested too deeply");
    // Seventeen nested environments are refused although 17 braces would pass, so an environment
    // costs more than one level.
    EXPECT_EQ(error_of(repeat("\\begin{matrix}", 17) + "x" + repeat("\\end{matrix}", 17)), "Formula nested too deeply");
}

// The estimate counts a script by the chain it extends plus its level plus one.
TEST(ParseTexLimits, ChainsOfScripts) {
    // At level 0, 31 scripts give 31 + 0 + 1 = 32, which is just allowed; one more gives 33.
    const std::string at_limit = "a" + repeat("^a", 31);
    const Result<MathNode> parsed = parse_tex(at_limit);
    // The ASSERT must come first, since parsed has no value to look at after a failure.
    ASSERT_TRUE(parsed) << parsed.error().text;
    // A formula with one element is returned as that element, without a row around it.
    EXPECT_TRUE(std::holds_alternative<MathNode::Scripts>(parsed->value));
    EXPECT_EQ(error_of("a" + repeat("^a", 32)), "Formula nested too deeply");
    EXPECT_EQ(error_of("a" + repeat("^a", 33)), "Formula nested too deeply");
    // Braces around each script do not break the chain: the scripts still hang on one another.
    EXPECT_EQ(error_of("a" + repeat("_{a}", 33)), "Formula nested too deeply");
    // a chain inside a group counts the group's level too
    EXPECT_TRUE(prescan_tex(repeat("{", 10) + "a" + repeat("^a", 21) + repeat("}", 10)));
    // Inside ten groups, 21 scripts give 21 + 10 + 1 = 32 and pass, while 22 give 33.
    EXPECT_FALSE(prescan_tex(repeat("{", 10) + "a" + repeat("^a", 22) + repeat("}", 10)));
    // other tokens end a chain; white space and comments do not
    EXPECT_TRUE(prescan_tex(repeat("a^a ", 40)));
    // Every ^ here still extends the same chain, so 33 scripts are too many. In the line above,
    // each "a^a" begins a new base and its chain stays at one.
    EXPECT_FALSE(prescan_tex("a" + repeat(" ^ a % c\n", 33)));
}

// Comments count as nesting only while they follow one another directly. Thirty-two pass and 33
// fail, but 40 with a letter after each pass, because the letter starts the count again.
TEST(ParseTexLimits, CommentsInARow) {
    EXPECT_TRUE(prescan_tex(repeat("%\n", 32)));
    EXPECT_EQ(error_of(repeat("%\n", 33)), "Formula nested too deeply");
    EXPECT_TRUE(prescan_tex(repeat("%\nx", 40)));
}

// A command of the table that meets a control word (or an unclosed group) where it wants a
// group raises the estimate, which never comes down again.
TEST(ParseTexLimits, ExtraDepthOfUnskippableArguments) {
    // Each \hat followed by \alpha adds one level for good, so the 33rd passes the limit although
    // nothing is really nested.
    EXPECT_TRUE(parse_tex(repeat("\\hat\\alpha", 32)));
    EXPECT_EQ(error_of(repeat("\\hat\\alpha", 33)), "Formula nested too deeply");
    // Each \buildrel finds the next one where its argument should be, which counts like \hat
    // before \alpha.
    EXPECT_EQ(error_of(repeat("\\buildrel", 33)), "Formula nested too deeply");
    // Braced arguments are skipped whole and leave the estimate alone, however many there are.
    EXPECT_TRUE(prescan_tex(repeat("\\frac{a}{b}", 100)));
    EXPECT_TRUE(prescan_tex(repeat("\\textcolor\\red{x}", 40)));
    // The position of the control word matters for \textcolor: as the second argument it raises
    // the estimate, while as the first, in the line above, it does not.
    EXPECT_FALSE(prescan_tex(repeat("\\textcolor{x}\\red", 33)));
    // An optional argument that is opened and not closed cannot be skipped either.
    EXPECT_FALSE(prescan_tex(repeat("\\sqrt[", 33)));
    // Extra depth adds to the groups open at that point: 20 + 13 = 33 fails, and 20 + 12 = 32
    // below passes. That passing source leaves its 20 braces open, which the pre-scan does not
    // report.
    EXPECT_FALSE(prescan_tex(repeat("{", 20) + repeat("\\bar\\x", 13)));
    EXPECT_TRUE(prescan_tex(repeat("{", 20) + repeat("\\bar\\x", 12)));
}

// The two budgets have different texts, and that is how these checks tell which of them was hit.
TEST(ParseTexLimits, Events) {
    // 8192 events pass the event budget (and then exceed the node budget); 8193 do not
    EXPECT_EQ(error_of(std::string(8192, 'x')), "Formula too complex (node limit exceeded)");
    EXPECT_EQ(error_of(std::string(8193, 'x')), "Formula too complex (token limit exceeded)");
    // This is the longest source the byte limit lets through, so the event budget has to stop it.
    EXPECT_EQ(error_of(std::string(16384, 'x')), "Formula too complex (token limit exceeded)");
    // a pair of braces is two events
    EXPECT_EQ(error_of(repeat("{}", 4096)), "Formula too complex (node limit exceeded)");
    // 4096 pairs use up all 8192 events, and the x is one too many.
    EXPECT_EQ(error_of(repeat("{}", 4096) + "x"), "Formula too complex (token limit exceeded)");
}

// The budget is 2048 nodes: 2047 atoms and their row fill it exactly.
TEST(ParseTexLimits, Nodes) {
    // every atom is a node and so is the formula's row
    const Result<MathNode> at_limit = parse_tex(std::string(2047, 'x'));
    // Without this stop, the next line would read a tree that is not there.
    ASSERT_TRUE(at_limit) << at_limit.error().text;
    EXPECT_EQ(std::get<MathNode::Row>(at_limit->value).children.size(), 2047u);
    EXPECT_EQ(error_of(std::string(2048, 'x')), "Formula too complex (node limit exceeded)");
    // a style in force wraps every element in one more node
    EXPECT_TRUE(parse_tex("\\displaystyle " + std::string(1023, 'x')));
    // Styled letters cost two nodes each: 1023 of them and the row make 2047, and 1024 make 2049.
    // The total goes up in steps of two, so this form cannot meet 2048 exactly.
    EXPECT_EQ(error_of("\\displaystyle " + std::string(1024, 'x')), "Formula too complex (node limit exceeded)");
}

// Fractions hide their arguments from the pre-scan; the tree builder's own depth limit holds.
TEST(ParseTexLimits, TreeDepth) {
    // each fraction adds two levels: the denominator, and its group
    EXPECT_TRUE(parse_tex(repeat("\\frac{1}{", 16) + "x" + repeat("}", 16)));
    // Sixteen fractions reach 32 levels and pass; 17 would need 34.
    EXPECT_EQ(error_of(repeat("\\frac{1}{", 17) + "x" + repeat("}", 17)), "Formula nested too deeply");
    // The braces are balanced and sit in a skipped argument, so the pre-scan accepts them, as the
    // next line shows. The refusal therefore comes from the tree builder.
    EXPECT_EQ(error_of("\\frac{" + repeat("{", 40) + repeat("}", 40) + "}{x}"), "Formula nested too deeply");
    EXPECT_TRUE(prescan_tex("\\frac{" + repeat("{", 40) + repeat("}", 40) + "}{x}"));
}

// Ten points make one em, so 5pt is 0.5 and 655360sp, which is 10pt, is 1. Results are held
// between -10 and 10 em: -2in would be -14.4 and becomes -10, and a value near the top of the
// float range ends at 10.
TEST(ParseTex, DimensionsInEveryUnit) {
    const struct {
        tex::Dimension d;
        float em;
    } cases[] = {
        {{2, tex::Unit::Em}, 2},        {{18, tex::Unit::Mu}, 1},      {{1, tex::Unit::Ex}, 0.45f},
        {{5, tex::Unit::Pt}, 0.5f},     {{5, tex::Unit::Bp}, 0.5f},    {{1, tex::Unit::Pc}, 1.2f},
        {{1, tex::Unit::In}, 7.2f},     {{1, tex::Unit::Cm}, 2.835f},  {{1, tex::Unit::Mm}, 0.2835f},
        {{10, tex::Unit::Dd}, 1.07f},   {{1, tex::Unit::Cc}, 1.28f},   {{655360, tex::Unit::Sp}, 1},
        {{20, tex::Unit::Em}, 10},      {{-2, tex::Unit::In}, -10},    {{3e38f, tex::Unit::Sp}, 10},
    };
    // EXPECT_FLOAT_EQ allows a few units in the last place, which conversions by decimal factors
    // need.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(dimension_to_em(c.d), c.em) << c.d.value << " unit " << static_cast<int>(c.d.unit);
    // as written in formulas
    EXPECT_EQ(describe(parse_tex("\\hspace{1.5cm}")), "(space 4.253)");
    // White space may stand around the sign and before the unit, and a comma works as the decimal
    // point.
    EXPECT_EQ(describe(parse_tex("\\hspace*{ - 0,5 em }")), "(space -0.5)");
    EXPECT_EQ(describe(parse_tex("\\mskip 9mu")), "(space 0.5)");
    // A number too long for a float must still end at the bound and not as infinity or an error.
    EXPECT_EQ(describe(parse_tex("\\hspace{99999999999999999999999999999999999999999pt}")), "(space 10)");
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

// Runs `work` on a thread with a small stack, so that a recursion the limits fail to bound
// overflows it instead of passing on a roomy main stack.
void on_small_stack(void (*work)(void*), void* arg) {
    // The value must not be below the platform's minimum, or pthread_attr_setstacksize refuses it.
    constexpr std::size_t STACK_BYTES = 512 * 1024;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // ASSERT leaves only this helper and not the test that called it. That test then compares a
    // string that was never filled, so it fails as well.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, STACK_BYTES), 0);
    // A pthread start routine takes one pointer, so the function and its argument travel together.
    // The object lives in this frame, which stays alive until the join below.
    struct Call {
        void (*work)(void*);
        void* arg;
    } call{work, arg};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* c = static_cast<Call*>(p);
                      c->work(c->arg);
                      return nullptr;
                  },
                  &call),
              0);
    // The join must come before the return: the thread reads call from this frame, and the caller
    // reads the result straight afterwards.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Nesting that the pre-scan cannot see (inside a skipped argument) or that it refuses, at sizes
// that would overflow a recursive reader without its own bound.
TEST(ParseTexHostile, NestingFailsWithItsTextOnASmallStack) {
    // This local type hides the one at the top. It owns its strings because the sources are built
    // at run time, and a const char* into a temporary would dangle.
    struct Case {
        std::string source;
        std::string error;
    };
    // All sources stay within 16384 bytes, or the size text would come first and no nesting would
    // be tested: 8192 braces each way are exactly 16384. In the last row \def stands before its
    // 5000 braces, so the macro text wins.
    std::vector<Case> cases = {
        {"\\frac{" + repeat("{", 8000) + repeat("}", 8000) + "}{x}", "Formula nested too deeply"},
        {"\\sqrt{" + repeat("\\left(", 1000) + repeat("\\right)", 1000) + "}", "Formula nested too deeply"},
        {"\\frac{" + repeat("\\begin{matrix}", 500) + repeat("\\end{matrix}", 500) + "}{x}", "Formula nested too deeply"},
        {"\\hat{" + repeat("x^", 7000) + "x}", "Formula nested too deeply"},
        {repeat("{", 10000), "Formula nested too deeply"},
        {repeat("{", 8192) + repeat("}", 8192), "Formula nested too deeply"},
        {repeat("\\frac{1}{", 64) + "x" + repeat("}", 64), "Formula nested too deeply"},
        {"\\frac{\\newcommand{\\x}{y}}{z}", "Formula contains unsupported macro definitions"},
        {"\\frac{\\def\\x{" + repeat("{", 5000) + "}}{z}", "Formula contains unsupported macro definitions"},
    };
    for (const Case& c : cases) {
        std::string got;
        // The lambda below must convert to a plain function pointer and so cannot capture
        // anything. Io carries the two pointers it needs.
        struct Io {
            const std::string* source;
            std::string* got;
        } io{&c.source, &got};
        on_small_stack(
            [](void* p) {
                auto* io = static_cast<Io*>(p);
                // The result is local to the lambda, so any tree is not only built but also
                // destroyed on the small stack.
                const Result<MathNode> r = parse_tex(*io->source);
                *io->got = r ? "parsed" : r.error().text;
            },
            &io);
        // Reading got here is in order because on_small_stack has joined the thread. Only the
        // first 40 bytes are printed, as a source can be 16 KB long.
        EXPECT_EQ(got, c.error) << c.source.substr(0, 40);
    }
}

// The four hostile formulas of the math self-test are refused.
TEST(ParseTexHostile, SelfTestFormulasAreRefused) {
    // 5000 copies of four bytes are 20000 bytes.
    EXPECT_EQ(error_of(repeat("x + ", 5000)), "Formula exceeds 16384-byte safety limit");
    EXPECT_EQ(error_of(repeat("{", 64) + "x" + repeat("}", 64)), "Formula nested too deeply");
    // Two levels for each of 64 fractions give 128, four times the limit.
    EXPECT_EQ(error_of(repeat("\\frac{1}{", 64) + "x" + repeat("}", 64)), "Formula nested too deeply");
    // The 5201 atoms fit the budget of 8192 events but not that of 2048 nodes.
    EXPECT_EQ(error_of(repeat("a+", 2600) + "a"), "Formula too complex (node limit exceeded)");
}

}  // namespace
}  // namespace morv
