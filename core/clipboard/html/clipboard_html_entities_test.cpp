// decode_entities: the Part's cases, and the named and numeric references against Python's
// html.unescape, with the places where ours differs on purpose listed.
#include "core/clipboard/html/entities.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/utf8.hpp"

namespace morv::clipboard {
namespace {

// Checks decode_entities in two ways. Tables and small tests fix chosen inputs by hand, including
// the stricter rules for attributes. The oracle tests then write many references to a file, let a
// Python script decode them and compare both results as lists of hexadecimal code points.
// Differences pass only where Python gives nothing and python_drops accepts the character that
// ours keeps.
struct Case {
    const char* name;
    std::string in;
    std::string out;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, Gives) { EXPECT_EQ(decode_entities(GetParam().in), GetParam().out) << GetParam().in; }

// Numeric references take every digit but evaluate only the first eight: `&#x00000041FFFF;` counts
// as 0x41 and gives `A`, with the rest swallowed. Numbers from 0x80 to 0x9F are read as
// Windows-1252 where that defines a character, so 150 (0x96) gives the en dash U+2013, while 0x81
// stays as it is.
INSTANTIATE_TEST_SUITE_P(Text, Decode, ::testing::Values(
    Case{"NamedWithSemicolon", "&lt;", "<"},
    Case{"LegacyWithoutSemicolon", "&amp b", "& b"},
    Case{"OtherNameNeedsSemicolon", "&hellip &hellip;", "&hellip \xE2\x80\xA6"},
    Case{"LongerRunIsNoName", "&ampx; &copy2", "&ampx; &copy2"},
    Case{"CaseCounts", "&AMP; &Lt;", "&AMP; &Lt;"},
    Case{"LegacyBeforeEqualsInText", "&copy=2", "\xC2\xA9=2"},
    Case{"Decimal", "&#65;&#65", "AA"},
    Case{"Hex", "&#x41;&#X41&#x6a;", "AAj"},
    Case{"Zero", "&#0;", "\xEF\xBF\xBD"},
    Case{"Surrogate", "&#xD800;", "\xEF\xBF\xBD"},
    Case{"BeyondUnicode", "&#x110000;", "\xEF\xBF\xBD"},
    Case{"Windows1252", "&#150;&#x80;", "\xE2\x80\x93\xE2\x82\xAC"},
    Case{"UndefinedWindows1252StaysItself", "&#x81;", "\xC2\x81"},
    Case{"ControlKept", "&#1;&#x7f;", "\x01\x7f"},
    Case{"TenDigitsEvaluateEight", "&#0000000065;x", "\xEF\xBF\xBDx"},
    Case{"HexManyDigits", "&#x00000041FFFF;", "A"},
    Case{"NoDigits", "&#; &#x; &#", "&#; &#x; &#"},
    Case{"LoneAmpersand", "a & b &", "a & b &"},
    Case{"AmpersandRuns", "&&&amp;&", "&&&&"},
    Case{"UnknownName", "&eacute; &nbsp;", "&eacute; \xC2\xA0"}));

TEST(DecodeAttribute, LegacyNameBeforeEqualsOrLetterStays) {
    EXPECT_EQ(decode_entities("?a=1&copy=2&amp=3", ReferenceContext::Attribute), "?a=1&copy=2&amp=3");
    EXPECT_EQ(decode_entities("&copy;=2 &amp;x &lt", ReferenceContext::Attribute), "\xC2\xA9=2 &x <");
    EXPECT_EQ(decode_entities("&copy 2", ReferenceContext::Attribute), "\xC2\xA9 2");
}

TEST(DecodeAttribute, TextWithoutAmpersandIsNotCopied) {
    std::string text = "no references here";
    std::string buffer;
    std::string_view out = decode_entities(text, buffer);
    // Compares addresses, not characters: the returned view points into `text` itself, which must
    // therefore outlive it.
    EXPECT_EQ(out.data(), text.data());
    EXPECT_TRUE(buffer.empty());
}

// ---- Python's html.unescape as the oracle

const char* const NAMES[] = {
    "amp", "lt", "gt", "quot", "apos", "nbsp", "ensp", "emsp", "thinsp", "ndash", "mdash", "lsquo", "rsquo",
    "sbquo", "ldquo", "rdquo", "bdquo", "hellip", "bull", "middot", "copy", "reg", "trade", "deg", "times",
    "divide", "euro", "pound", "yen", "cent", "sect", "para", "laquo", "raquo", "shy", "zwj", "zwnj", "lrm",
    "rlm", "larr", "rarr", "uarr", "darr", "hearts", "check", "minus", "plusmn", "frac12", "iexcl", "iquest"};

// Where ours differs from html.unescape on purpose: Python drops the code points that the HTML
// standard calls invalid in references (controls other than TAB, LF, FF and CR, and the
// noncharacters); ours keeps them and leaves the cleaning to the text rules of the reader.
bool python_drops(std::uint32_t cp) {
    // The mask finds the last two code points of each plane: 0x1FFFE & 0xFFFE is 0xFFFE. The upper
    // bound leaves out numbers beyond Unicode, which become U+FFFD instead of being dropped.
    return (cp >= 0x1 && cp <= 0x8) || cp == 0xB || (cp >= 0xE && cp <= 0x1F) || (cp >= 0x7F && cp <= 0x9F) ||
           (cp >= 0xFDD0 && cp <= 0xFDEF) || ((cp & 0xFFFE) == 0xFFFE && cp <= 0x10FFFF);
}

// Must write the same form as the script's output lines: `\xC2\xA9=` becomes `a9 3d`, and an empty
// string becomes `-`.
std::string hex_code_points(std::string_view s) {
    if (s.empty())
        return "-";
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        utf8::Decoded d = utf8::decode(s, i);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(d.cp));
        out += (out.empty() ? "" : " ") + std::string(buf);
        i += d.size;
    }
    return out;
}

// Inputs and results are matched by line, so an input must not contain a line feed. A failing
// command gives an empty vector, which the callers catch by comparing sizes.
std::vector<std::string> run_oracle(const std::vector<std::string>& inputs) {
    // Per process: CTest runs the cases of this file side by side.
    const std::string stem = ::testing::TempDir() + "clipboard_html_unescape_" + std::to_string(::getpid());
    const std::string in_path = stem + ".in";
    const std::string out_path = stem + ".out";
    {
        // The block around this stream closes it, and so flushes the file, before the command
        // reads it.
        std::ofstream in(in_path);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            in << inputs[i] << (i + 1 < inputs.size() ? "\n" : "");
    }
    std::string command = std::string(MORV_PYTHON3) + " " + MORV_CLIPBOARD_TESTING + "/unescape.py " + in_path +
                          " > " + out_path;
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream out(out_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    return lines;
}

TEST(DecodeOracle, AgreesWithPythonUnescape) {
    std::vector<std::string> inputs;
    std::vector<std::uint32_t> numbers;
    for (const char* name : NAMES)
        inputs.push_back(std::string("&") + name + ";");
    for (std::uint32_t cp = 0; cp < 0x400; ++cp)
        numbers.push_back(cp);
    for (std::uint32_t cp : {0xD7FFu, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0xE000u, 0xFDCFu, 0xFDD0u, 0xFDEFu,
                             0xFDF0u, 0xFFFDu, 0xFFFEu, 0xFFFFu, 0x10000u, 0x1FFFEu, 0x1F600u, 0x10FFFDu,
                             0x10FFFFu, 0x110000u, 0xFFFFFFu, 9999999u})
        numbers.push_back(cp);
    // The fixed seed and the plain modulo give the same numbers on every run.
    std::mt19937 rng(8104);
    for (int i = 0; i < 2000; ++i)
        numbers.push_back(rng() % 10000000u);  // up to seven decimal digits
    for (std::uint32_t n : numbers) {
        inputs.push_back("&#" + std::to_string(n) + ";");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(n % 0x10000000u));  // up to seven hex digits
        // Even numbers go without the semicolon, so both endings are compared.
        inputs.push_back(std::string("&#x") + hex + (n % 2 ? ";" : ""));
    }

    std::vector<std::string> expected = run_oracle(inputs);
    // Must stop the test, since the loop indexes `expected` by the positions of `inputs`.
    ASSERT_EQ(expected.size(), inputs.size()) << "the oracle needs " << MORV_PYTHON3;
    std::size_t differ_on_purpose = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string ours = hex_code_points(decode_entities(inputs[i]));
        if (expected[i] == "-" && ours != "-") {
            // Each input is a single reference, so the first character is the whole result.
            utf8::Decoded d = utf8::decode(decode_entities(inputs[i]), 0);
            EXPECT_TRUE(python_drops(d.cp)) << inputs[i] << " gives " << ours;
            ++differ_on_purpose;
            continue;
        }
        EXPECT_EQ(ours, expected[i]) << inputs[i];
    }
    // Shows that the exception was really used; `&#1;` is one such input.
    EXPECT_GT(differ_on_purpose, 0u);
}

TEST(DecodeOracle, EightDigitsAtMostWhereUnescapeReadsAll) {
    // Kept apart from the comparison above, where it would fail: the first eight digits are all
    // zero and give U+FFFD, while Python reads 65.
    std::vector<std::string> expected = run_oracle({"&#0000000065;"});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0], "41");
    EXPECT_EQ(hex_code_points(decode_entities("&#0000000065;")), "fffd");
}

}  // namespace
}  // namespace morv::clipboard
