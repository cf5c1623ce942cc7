// The Office Math writer on its edge cases: runs and their styles, n-ary operators and their
// operands, limits, bars and accents, delimiters, cases and matrices, spaces, style changes and
// the characters XML forbids.
#include <gtest/gtest.h>

#include <string>

#include "view/math/omml.hpp"
#include "view/math/testing/tex_corpus.hpp"

namespace morv {
namespace {

std::string inline_math(std::string_view tex) { return omml::to_omml(tex, false).value_or("none"); }
std::string display_math(std::string_view tex) { return omml::to_omml(tex, true).value_or("none"); }

// An italic run (no properties) and a plain one.
std::string run(std::string_view t) { return "<m:r><m:t xml:space=\"preserve\">" + std::string(t) + "</m:t></m:r>"; }
std::string plain(std::string_view t) {
    return "<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t xml:space=\"preserve\">" + std::string(t) + "</m:t></m:r>";
}

std::string math(std::string_view body) { return "<m:oMath>" + std::string(body) + "</m:oMath>"; }
std::string para(std::string_view body) { return "<m:oMathPara><m:oMath>" + std::string(body) + "</m:oMath></m:oMathPara>"; }

TEST(Omml, ScriptsAreElementsAroundRuns) {
    // x is italic (no properties), the 2 upright.
    EXPECT_EQ(inline_math("x^2"), math("<m:sSup><m:e>" + run("x") + "</m:e><m:sup>" + plain("2") + "</m:sup></m:sSup>"));
    EXPECT_EQ(inline_math("x_i"), math("<m:sSub><m:e>" + run("x") + "</m:e><m:sub>" + run("i") + "</m:sub></m:sSub>"));
    EXPECT_EQ(inline_math("x_i^2"), math("<m:sSubSup><m:e>" + run("x") + "</m:e><m:sub>" + run("i") + "</m:sub><m:sup>" +
                                         plain("2") + "</m:sup></m:sSubSup>"));
    // Movable limits are limits in display style only.
    EXPECT_EQ(inline_math("\\lim_{x} f"),
              math("<m:sSub><m:e>" + plain("lim") + "</m:e><m:sub>" + run("x") + "</m:sub></m:sSub>" + run("f")));
    EXPECT_EQ(display_math("\\lim_{x} f"),
              para("<m:limLow><m:e>" + plain("lim") + "</m:e><m:lim>" + run("x") + "</m:lim></m:limLow>" + run("f")));
    EXPECT_EQ(display_math("\\lim_{x}^{y} f"),
              para("<m:limUpp><m:e><m:limLow><m:e>" + plain("lim") + "</m:e><m:lim>" + run("x") +
                   "</m:lim></m:limLow></m:e><m:lim>" + run("y") + "</m:lim></m:limUpp>" + run("f")));
}

TEST(Omml, NaryOperatorsTakeTheNextElementAsOperand) {
    const std::string sum_limits = "<m:sub>" + run("i") + plain("=") + plain("1") + "</m:sub><m:sup>" + run("n") + "</m:sup>";
    // Followed by a term: the term is the operand.
    EXPECT_EQ(display_math("\\sum_{i=1}^{n} i"),
              para("<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"undOvr\"/></m:naryPr>" + sum_limits +
                   "<m:e>" + run("i") + "</m:e></m:nary>"));
    // Followed by a relation, or by nothing: an empty operand.
    EXPECT_EQ(display_math("\\sum_{i=1}^{n} = 0"),
              para("<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"undOvr\"/></m:naryPr>" + sum_limits +
                   "<m:e/></m:nary>" + plain("=") + plain("0")));
    EXPECT_EQ(display_math("\\sum_{i=1}^{n}"),
              para("<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"undOvr\"/></m:naryPr>" + sum_limits +
                   "<m:e/></m:nary>"));
    // Only an upper bound hides the lower one; inline the limits move to the side.
    EXPECT_EQ(inline_math("\\sum^{n} x"),
              math("<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"subSup\"/><m:subHide m:val=\"1\"/>"
                   "</m:naryPr><m:sub></m:sub><m:sup>" + run("n") + "</m:sup><m:e>" + run("x") + "</m:e></m:nary>"));
    // An integral's limits stay at its side even in display; \limits puts them above and below.
    EXPECT_NE(display_math("\\int_0^1 f").find("<m:limLoc m:val=\"subSup\"/>"), std::string::npos);
    EXPECT_NE(display_math("\\int\\limits_0^1 f").find("<m:limLoc m:val=\"undOvr\"/>"), std::string::npos);
    EXPECT_NE(inline_math("\\bigcup_{i} A_i").find("<m:chr m:val=\"\u22C3\"/>"), std::string::npos);
    // Only the operand is consumed: the element after it follows the n-ary.
    EXPECT_EQ(inline_math("\\prod_k a b"),
              math("<m:nary><m:naryPr><m:chr m:val=\"\u220F\"/><m:limLoc m:val=\"subSup\"/><m:supHide m:val=\"1\"/>"
                   "</m:naryPr><m:sub>" + run("k") + "</m:sub><m:sup></m:sup><m:e>" + run("a") + "</m:e></m:nary>" +
                   run("b")));
    // A bare operator is a run.
    EXPECT_EQ(inline_math("\\sum"), math(plain("\u2211")));
}

TEST(Omml, FractionsAndRadicals) {
    EXPECT_EQ(inline_math("\\frac{a}{b}"), math("<m:f><m:num>" + run("a") + "</m:num><m:den>" + run("b") + "</m:den></m:f>"));
    // \binom has no bar.
    EXPECT_EQ(inline_math("\\binom{n}{k}"),
              math("<m:d><m:dPr><m:begChr m:val=\"(\"/><m:endChr m:val=\")\"/></m:dPr><m:e><m:f><m:fPr><m:type "
                   "m:val=\"noBar\"/></m:fPr><m:num>" + run("n") + "</m:num><m:den>" + run("k") +
                   "</m:den></m:f></m:e></m:d>"));
    EXPECT_EQ(inline_math("\\sqrt{x}"),
              math("<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/><m:e>" + run("x") + "</m:e></m:rad>"));
    EXPECT_EQ(inline_math("\\sqrt[3]{x}"), math("<m:rad><m:deg>" + plain("3") + "</m:deg><m:e>" + run("x") + "</m:e></m:rad>"));
}

TEST(Omml, AccentsBarsAndBraces) {
    struct Case {
        const char* tex;
        std::string omml;
    };
    const auto acc = [](const char* chr, const std::string& base) {
        return "<m:acc><m:accPr><m:chr m:val=\"" + std::string(chr) + "\"/></m:accPr><m:e>" + base + "</m:e></m:acc>";
    };
    const auto bar = [](const char* pos, const std::string& base) {
        return "<m:bar><m:barPr><m:pos m:val=\"" + std::string(pos) + "\"/></m:barPr><m:e>" + base + "</m:e></m:bar>";
    };
    const Case cases[] = {
        {"\\hat{x}", acc("\u0302", run("x"))},
        {"\\widehat{xy}", acc("\u0302", run("x") + run("y"))},
        {"\\tilde{a}", acc("\u0303", run("a"))},
        {"\\dot{x}", acc("\u0307", run("x"))},
        {"\\ddot{x}", acc("\u0308", run("x"))},
        {"\\acute{a}", acc("\u0301", run("a"))},
        {"\\grave{a}", acc("\u0300", run("a"))},
        {"\\breve{a}", acc("\u0306", run("a"))},
        {"\\check{a}", acc("\u030C", run("a"))},
        // \bar is the spacing macron, \vec the arrow: both reach Word as combining marks
        {"\\bar{x}", acc("\u0304", run("x"))},
        {"\\vec{v}", acc("\u20D7", run("v"))},
        {"\\overrightarrow{AB}", acc("\u20D7", run("A") + run("B"))},
        {"\\overline{x}", bar("top", run("x"))},
        {"\\underline{x}", bar("bot", run("x"))},
        // braces are limits
        {"\\overbrace{a}^{n}", "<m:limUpp><m:e><m:limUpp><m:e>" + run("a") + "</m:e><m:lim>" + plain("\u23DE") +
                                   "</m:lim></m:limUpp></m:e><m:lim>" + run("n") + "</m:lim></m:limUpp>"},
        {"\\underbrace{a}_{k}", "<m:limLow><m:e><m:limLow><m:e>" + run("a") + "</m:e><m:lim>" + plain("\u23DF") +
                                    "</m:lim></m:limLow></m:e><m:lim>" + run("k") + "</m:lim></m:limLow>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inline_math(c.tex), math(c.omml)) << c.tex;
}

TEST(Omml, DelimitersCasesAndMatrices) {
    EXPECT_EQ(inline_math("\\left( x \\right)"),
              math("<m:d><m:dPr><m:begChr m:val=\"(\"/><m:endChr m:val=\")\"/></m:dPr><m:e>" + run("x") + "</m:e></m:d>"));
    EXPECT_EQ(inline_math("\\left. x \\right|"),
              math("<m:d><m:dPr><m:begChr m:val=\"\"/><m:endChr m:val=\"|\"/></m:dPr><m:e>" + run("x") + "</m:e></m:d>"));
    EXPECT_EQ(inline_math("\\left\\langle x \\right\\rangle"),
              math("<m:d><m:dPr><m:begChr m:val=\"\u27E8\"/><m:endChr m:val=\"\u27E9\"/></m:dPr><m:e>" + run("x") +
                   "</m:e></m:d>"));
    // Two-row cases: a brace only on the left, around a two-row matrix.
    EXPECT_EQ(display_math("\\begin{cases} a \\\\ b \\end{cases}"),
              para("<m:d><m:dPr><m:begChr m:val=\"{\"/><m:endChr m:val=\"\"/></m:dPr><m:e><m:m><m:mr><m:e>" + run("a") +
                   "</m:e></m:mr><m:mr><m:e>" + run("b") + "</m:e></m:mr></m:m></m:e></m:d>"));
    EXPECT_EQ(inline_math("\\begin{rcases} a \\end{rcases}"),
              math("<m:d><m:dPr><m:begChr m:val=\"\"/><m:endChr m:val=\"}\"/></m:dPr><m:e><m:m><m:mr><m:e>" + run("a") +
                   "</m:e></m:mr></m:m></m:e></m:d>"));
    // Short rows are filled with empty cells.
    EXPECT_EQ(inline_math("\\begin{matrix} a & b \\\\ c \\end{matrix}"),
              math("<m:m><m:mr><m:e>" + run("a") + "</m:e><m:e>" + run("b") + "</m:e></m:mr><m:mr><m:e>" + run("c") +
                   "</m:e><m:e></m:e></m:mr></m:m>"));
    EXPECT_EQ(inline_math("\\begin{pmatrix} 1 \\end{pmatrix}"),
              math("<m:d><m:dPr><m:begChr m:val=\"(\"/><m:endChr m:val=\")\"/></m:dPr><m:e><m:m><m:mr><m:e>" + plain("1") +
                   "</m:e></m:mr></m:m></m:e></m:d>"));
}

TEST(Omml, RunsCarryTheirAlphabetInTheirCharacters) {
    struct Case {
        const char* tex;
        std::string omml;
    };
    const Case cases[] = {
        // upright letters are plain runs, the same as text
        {"\\mathrm{x}", plain("x")},
        {"\\text{x}", plain("x")},
        {"\\sin", plain("sin")},
        {"\\Gamma", plain("\u0393")},
        {"\\alpha", run("\u03B1")},
        {"2", plain("2")},
        // another alphabet is in the characters, with no style property
        {"\\mathbf{x}", run("\U0001D431")},
        {"\\mathbf{1}", run("\U0001D7CF")},
        {"\\mathbb{R}", run("\u211D")},
        {"\\mathcal{L}", run("\u2112")},
        {"\\boldsymbol{\\alpha}", run("\U0001D736")},
        {"\\mathit{h}", run("\u210E")},
        // the minus sign
        {"-x", plain("\u2212") + run("x")},
        {"a-b", run("a") + plain("\u2212") + run("b")},
        // negated relations
        {"a \\not\\in A", run("a") + plain("\u2208\u0338") + run("A")},
        {"\\not\\subseteq", plain("\u2286\u0338")},
        // markup characters are escaped
        {"a < b", run("a") + plain("&lt;") + run("b")},
        {"\\text{\"it's\" <a> & b}", plain("&quot;it&apos;s&quot; &lt;a&gt; &amp; b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inline_math(c.tex), math(c.omml)) << c.tex;
}

TEST(Omml, SpacesBecomeSpaceCharactersWithinTheirRange) {
    struct Case {
        const char* tex;
        const char* between;  // the run between a and b, or none
    };
    const Case cases[] = {
        {"a\\!b", nullptr},            {"a\\hspace{0.05em}b", nullptr}, {"a\\,b", "\u2009"},
        {"a\\hspace{0.22em}b", "\u205F"}, {"a\\;b", "\u2005"},           {"a\\hspace{0.5em}b", "\u2002"},
        {"a\\quad b", "\u2003"},       {"a\\hspace{1em}b", "\u2003"},   {"a\\qquad b", "\u2003\u2003"},
        {"a\\hspace{2.2em}b", "\u2003\u2003"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inline_math(c.tex), math(run("a") + (c.between ? plain(c.between) : "") + run("b"))) << c.tex;
    for (const char* out_of_range : {"a\\hspace{3em}b", "a\\hspace{-0.5em}b", "\\hspace{2.3em}"})
        EXPECT_EQ(inline_math(out_of_range), "none") << out_of_range;
}

TEST(Omml, StyleChangesOnlyToTheStyleInForce) {
    EXPECT_EQ(display_math("\\displaystyle x"), para(run("x")));
    EXPECT_EQ(inline_math("\\textstyle x"), math(run("x")));
    EXPECT_EQ(inline_math("\\displaystyle x"), "none");
    EXPECT_EQ(display_math("\\textstyle x"), "none");
    EXPECT_EQ(inline_math("\\scriptstyle x"), "none");
    EXPECT_EQ(inline_math("\\dfrac{a}{b}"), "none");
    EXPECT_EQ(display_math("\\tfrac{a}{b}"), "none");
    EXPECT_NE(display_math("\\dfrac{a}{b}"), "none");
    // inside a display fraction the style in force is the text style
    EXPECT_NE(display_math("\\frac{\\textstyle a}{b}"), "none");
    EXPECT_EQ(display_math("\\frac{\\displaystyle a}{b}"), "none");
}

TEST(Omml, WhatCannotBeWrittenGivesNoResult) {
    const char* sources[] = {
        "", "   ", " \t\n ",
        "\\frac{a}{",            // a parse error
        "\\sideset{}{}\\sum", "\\buildrel a \\over b", "x \\tag{1}", "x \\nonumber",  // unknown commands
        "x\xEF\xBF\xBE", "\\text{a\xEF\xBF\xBF" "b}",  // non-characters
        "\\text{a\x01" "b}", "a\x1F",
    };
    for (const char* s : sources) {
        EXPECT_EQ(inline_math(s), "none") << s;
        EXPECT_EQ(display_math(s), "none") << s;
    }
    // Ill-formed UTF-8 still gives a well-formed fragment.
    EXPECT_EQ(inline_math("x\xC3"), math(run("x") + plain("\uFFFD")));
}

TEST(Omml, EveryCorpusFormulaGivesABalancedFragment) {
    // The outside checks read the fragments as XML; here each is at least balanced and ends as it began.
    for (const char* tex : testing::TEX_CORPUS)
        for (bool display : {false, true}) {
            const std::optional<std::string> out = omml::to_omml(tex, display);
            if (!out)
                continue;
            int depth = 0;
            for (std::size_t at = out->find('<'); at != std::string::npos; at = out->find('<', at + 1)) {
                const std::size_t end = out->find('>', at);
                ASSERT_NE(end, std::string::npos) << tex;
                if ((*out)[at + 1] == '/')
                    --depth;
                else if ((*out)[end - 1] != '/')
                    ++depth;
                ASSERT_GE(depth, 0) << tex;
            }
            EXPECT_EQ(depth, 0) << tex;
            EXPECT_TRUE(out->starts_with(display ? "<m:oMathPara><m:oMath>" : "<m:oMath>")) << tex;
        }
}

}  // namespace
}  // namespace morv
