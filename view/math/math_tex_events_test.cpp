// The TeX reader's event stream on its own: prefix order, payloads, errors, and its own limits
// for input that parse_tex's pre-scan cannot see.
#include <gtest/gtest.h>

#include <string>

#include "view/math/tex/reader.hpp"
#include "view/math/testing/describe.hpp"

namespace morv::tex {
namespace {

// Drains the stream and joins the described events with ", ". next() returns an empty optional at
// the end, so a source without events gives the empty string, as the first case of the table
// expects.
std::string events_of(std::string_view source) {
    EventStream stream(source);
    std::string out;
    while (std::optional<Event> e = stream.next()) {
        // Tests the text built so far, so there is no separator before the first event and none
        // after the last.
        if (!out.empty())
            out += ", ";
        out += testing::describe(*e);
    }
    return out;
}

// Counts events without describing them, for sources with thousands of atoms. An error event
// counts like any other, so a stream that ends in an error counts that error too.
std::size_t count_events(std::string_view source) {
    EventStream stream(source);
    std::size_t n = 0;
    while (stream.next())
        ++n;
    return n;
}

std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// A TeX source and the full event text expected of it, compared as one string, so a change of
// wording in testing::describe shows up here as well.
struct Case {
    const char* source;
    const char* events;
};

// A construct comes before its arguments and has no closing event, because its kind tells how many
// follow: "script both" is followed by base, subscript and superscript. Only a start event has a
// matching end.
TEST(TexEvents, ComeInPrefixOrder) {
    // The order of arguments is fixed by the event, not by the source: x^2_i gives the same events
    // as x_i^2, and \sqrt[3]{x} streams the radicand x before the index 3. An unbraced argument is
    // a single event without start and end, as in \frac ab.
    const Case cases[] = {
        {"", ""},
        {"x^2", "script sup right, ord x, number 2"},
        {"x_i^2", "script both right, ord x, ord i, number 2"},
        {"x^2_i", "script both right, ord x, ord i, number 2"},
        {"{a}^{b}", "script sup right, start normal, ord a, end, start normal, ord b, end"},
        {"\\sum_a^b", "script both movable, op ∑, ord a, ord b"},
        {"\\frac{a}{b}", "frac, start normal, ord a, end, start normal, ord b, end"},
        {"\\frac ab", "frac, ord a, ord b"},
        {"\\sqrt[3]{x}", "root, start normal, ord x, end, start normal, number 3, end"},
        {"\\sqrt x", "sqrt, ord x"},
        {"\\not<", "not, rel <"},
        {"\\left( a \\middle\\| b \\right]", "start left-right ( ], ord a, fence ‖, ord b, end"},
        {"\\left. a \\right\\rangle", "start left-right . ⟩, ord a, end"},
        {"\\hat{x}", "script sup above-below, start normal, ord x, end, ord ^"},
        {"\\widetilde x", "script sup above-below, ord x, ord ̃ stretchy"},
        {"\\underline x", "script sub above-below, ord x, ord _ stretchy"},
        {"\\mathbf{ab}", "start normal, font bold, ord a, ord b, end"},
        {"\\mathcal A", "start normal, font script, ord A, end"},
        {"{\\it x \\displaystyle y}", "start normal, font italic, ord x, style display, ord y, end"},
        {"\\textcolor{red}{x}", "start normal, color red, ord x, end"},
        {"\\color[rgb]{1,0,0} x", "color 1,0,0, ord x"},
        {"\\text{a b}", "text a b"},
        {"\\texttt{a}", "start normal, font monospace, text a, end"},
        {"a\\;b\\hspace{2pt}c\\mkern-3mu", "ord a, space 5mu, ord b, space 2pt, ord c, space -3mu"},
        {"\\binom a b", "start left-right ( ), frac 0pt, ord a, ord b, end"},
        {"\\dbinom a b", "start normal, style display, start left-right ( ), frac 0pt, ord a, ord b, end, end"},
        {"\\cfrac[l]{1}{2}", "start normal, style display, frac, start normal, number 1, end, start normal, number 2, end, end"},
        {"\\genfrac{[}{]}{}{}ab", "start left-right [ ], frac, ord a, ord b, end"},
        {"\\Bigl\\{ \\bigm/ \\biggr.", "open { size=1, fence / size=0, start normal, end"},
        {"\\lim\\limits_{n}", "script sub above-below, function lim, start normal, ord n, end"},
        {"\\operatorname{rank}", "function rank"},
        {"\\mathop\\sum", "op ∑"},
        {"\\mathbin{\\heartsuit}", "bin ♡"},
        {"x' ''", "script sup right, ord x, ord ‴"},
        {"a \\coloneq b", "ord a, rel :-, ord b"},
        {"\\begin{matrix} a & b \\\\ c \\end{matrix}", "start matrix c, ord a, next-cell, ord b, new-row, ord c, end"},
        {"\\begin{bmatrix} a \\end{bmatrix}", "start left-right [ ], start matrix c, ord a, end, end"},
        {"\\begin{array}{|c|l} \\hline a \\\\[1ex] \\hline\\hline b \\end{array}",
         "start array |c|l, rules, ord a, new-row 1ex rules=2, ord b, end"},
        {"\\begin{cases} a \\end{cases}", "start cases left, ord a, end"},
        {"\\begin{drcases} a \\end{drcases}", "start cases right, ord a, end"},
        {"\\begin{split} a \\end{split}", "start split, ord a, end"},
        {"\\begin{alignedat}{3} a \\end{alignedat}", "start alignedat, ord a, end"},
        {"\\begin{subarray}{c} a \\end{subarray}", "start subarray c, ord a, end"},
        {"\\begin{multline*} a \\\\ [b] \\end{multline*}", "start multline, ord a, new-row, open [, ord b, close ], end"},
        {"\\pmod 2", "start normal, space 8mu, open (, function mod, space 6mu, number 2, close ), end"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the source streamed into the message
    // tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(events_of(c.source), c.events) << c.source;
}

// A syntax error is the stream's only event.
TEST(TexEvents, AnErrorIsTheOnlyEvent) {
    // The a and the + before the bad command leave no event, so the stream has to know of the
    // error before it hands out its first event.
    EXPECT_EQ(events_of("a + \\foo"), "error: Unknown command \\foo");
    EXPECT_EQ(events_of("a + {b"), "error: Missing }");
    EXPECT_EQ(events_of("\\def\\x{y}"), "error: Formula contains unsupported macro definitions");
    // The macro definition sits inside an argument of \frac, and here too no frac event comes
    // before the error.
    EXPECT_EQ(events_of("\\frac{\\renewcommand\\x{}}{y}"), "error: Formula contains unsupported macro definitions");
}

// Without the pre-scan in front, the reader still bounds its recursion and its output.
TEST(TexEvents, BoundsItselfWithoutThePrescan) {
    // 63 nested groups are the deepest accepted and 64 are refused. The accepted text is long, so
    // only its first 13 characters are compared, which are exactly "start normal,".
    EXPECT_EQ(events_of(repeat("{", 63) + repeat("}", 63)).substr(0, 13), "start normal,");
    EXPECT_EQ(events_of(repeat("{", 64) + repeat("}", 64)), "error: Formula nested too deeply");
    // None of these braces is closed, yet the depth error is reported and not the missing }, so
    // the limit acts on the way down.
    EXPECT_EQ(events_of(repeat("{", 10000)), "error: Formula nested too deeply");
    // Nesting also comes without braces: each \sqrt takes the next one as its argument, each ^x
    // hangs on the one before, and \left opens a group. All of them have to run into the same
    // limit.
    EXPECT_EQ(events_of(repeat("\\sqrt", 3000) + "x"), "error: Formula nested too deeply");
    EXPECT_EQ(events_of("x" + repeat("^x", 5000)), "error: Formula nested too deeply");
    EXPECT_EQ(events_of(repeat("\\left(", 100) + repeat("\\right)", 100)), "error: Formula nested too deeply");
    // Each x is one event, so 20000 of them run into the cap, and the total, with whatever event
    // the stream ends on, is exactly MAX_EVENTS. The next line shows that 8192 atoms still come
    // through in full.
    EXPECT_EQ(count_events(std::string(20000, 'x')), MAX_EVENTS);
    EXPECT_EQ(count_events(std::string(8192, 'x')), 8192u);
}

}  // namespace
}  // namespace morv::tex
