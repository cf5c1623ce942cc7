// Conformance with the Unicode test files: line breaks (UAX #14), grapheme clusters (UAX #29)
// and the visual order of bidirectional text (UAX #9).
#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/text/text.hpp"
#include "base/utf8.hpp"

using namespace morv::text;

namespace {

// Runs the Unicode break and bidi test files through the text layer and compares offsets or visual
// order case by case. The two break tests share a reader that turns each data line into UTF-8 text
// and expected byte offsets; one checks line_breaks, the other grapheme_boundaries and the carets
// of a layout. The bidi test parses its own file and compares code point indexes, the form in
// which the expected order is given. Each test demands a minimum number of cases, so a missing
// file fails instead of passing with nothing checked. Of the failures only the first five are
// printed, though all are counted.
const std::string UCD_DIR = "/usr/share/unicode/";

struct BreakCase {
    std::string text;
    std::vector<std::size_t> breaks;  // byte offsets after the start where ÷ stands
    std::vector<std::size_t> all;     // byte offsets with ÷, 0 included
    std::string line;
};

std::vector<BreakCase> read_break_test(const std::string& path) {
    std::ifstream in(path);
    std::vector<BreakCase> out;
    for (std::string line; std::getline(in, line);) {
        // With no '#' in the line, find gives npos and substr keeps all of it.
        auto body = line.substr(0, line.find('#'));
        if (body.find_first_not_of(" \t") == std::string::npos)
            continue;
        BreakCase c;
        c.line = line;
        std::istringstream ss(body);
        // The line "÷ 0061 × 0308 ÷ 0062 ÷" gives a text of 1 + 2 + 1 bytes, all = {0, 3, 4} and
        // breaks = {3, 4}.
        for (std::string tok; ss >> tok;) {
            if (tok == "\xC3\xB7") {  // ÷
                c.all.push_back(c.text.size());
                if (!c.text.empty())
                    c.breaks.push_back(c.text.size());
            } else if (tok != "\xC3\x97") {  // ×
                morv::utf8::append(c.text, char32_t(std::stoul(tok, nullptr, 16)));
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Whether ICU's resolved levels differ from the expected ones on characters rule X9 keeps.
bool icu_levels_differ(const std::vector<char32_t>& cps, const std::vector<std::string>& want) {
    std::u16string u;
    std::vector<std::size_t> at;
    for (auto cp : cps) {
        // ICU gives one level per UTF-16 unit while want has one per code point; at[i] is the unit
        // where code point i starts.
        at.push_back(u.size());
        if (cp >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves subtracting 0x10000 first. U+1F600
            // gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
            u.push_back(char16_t(0xD7C0 + (cp >> 10)));
            u.push_back(char16_t(0xDC00 | (cp & 0x3FF)));
        } else {
            u.push_back(char16_t(cp));
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    // The paragraph level comes from the first strong character, so a leading direction mark in
    // cps decides it. ICU keeps a pointer to the text, not a copy: u must outlive bidi.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    const UBiDiLevel* lv = ubidi_getLevels(bidi, &err);
    bool differ = false;
    // The levels are read only while err is a success, as the pointer is null otherwise; an ICU
    // error therefore returns false and the case stays a failure. want needs an entry for every
    // code point.
    for (std::size_t i = 0; U_SUCCESS(err) && i < cps.size(); ++i)
        differ |= want[i] != "x" && std::to_string(int(lv[at[i]])) != want[i];
    ubidi_close(bidi);
    return differ;
}

}  // namespace

TEST(Conformance, LineBreakOpportunitiesMatchLineBreakTest) {
    auto cases = read_break_test(UCD_DIR + "auxiliary/LineBreakTest.txt");
    ASSERT_GT(cases.size(), 7000u);
    std::size_t failed = 0, tailored = 0;
    for (auto& c : cases) {
        std::vector<std::size_t> got;
        for (auto& b : line_breaks(c.text))
            got.push_back(b.offset);
        if (got == c.breaks)
            continue;
        // ICU applies the numeric tailoring UAX #14 suggests for rule LB25 (a hyphen or infix
        // separator keeps to what follows, as in "-1" or ".5"), which the test file does not; a
        // case that differs only right after such a character is that tailoring.
        std::vector<std::size_t> diff;
        // Both lists must be ascending for this. With got {3, 5} and expected {3, 4, 5}, diff is
        // {4}.
        std::set_symmetric_difference(got.begin(), got.end(), c.breaks.begin(), c.breaks.end(), std::back_inserter(diff));
        bool tailoring = !diff.empty();
        for (auto at : diff) {
            std::size_t p = at;
            char32_t prev = 0;
            // Steps back over any U+0308 between the offset and its base character, so that "-"
            // followed by a diaeresis is still seen as a hyphen.
            do {
                p = morv::utf8::previous_start(c.text, p);
                prev = morv::utf8::decode(c.text, p).cp;
            } while (p > 0 && prev == 0x0308);
            char32_t next = at < c.text.size() ? morv::utf8::decode(c.text, at).cp : 0;
            // A hyphen, comma or full stop on either side of the offset qualifies. One differing
            // offset without such a neighbour makes the whole case a failure.
            tailoring &= prev == 0x2D || prev == 0x2C || prev == 0x2E || next == 0x2D || next == 0x2C || next == 0x2E;
        }
        if (tailoring) {
            ++tailored;
            continue;
        }
        if (++failed <= 5)
            ADD_FAILURE() << c.line;
    }
    EXPECT_EQ(failed, 0u);
    // The limit keeps the exemption above from hiding a wider change in break behaviour.
    EXPECT_LT(tailored, 30u);
}

TEST(Conformance, GraphemeStopsMatchGraphemeBreakTest) {
    auto cases = read_break_test(UCD_DIR + "auxiliary/GraphemeBreakTest.txt");
    ASSERT_GT(cases.size(), 500u);
    // Only the built-in fonts are registered, so the result does not depend on the fonts of the
    // machine.
    LayoutBuilder builder([] {
        FontCollection f(false);
        register_builtin_fonts(f);
        return f;
    }());
    std::size_t failed = 0;
    for (auto& c : cases) {
        bool ok = grapheme_boundaries(c.text) == c.all;
        // The layout's cursor stops are the same: every offset snaps to the stop at or before it.
        builder.begin(c.text);
        builder.push_default(prop::Families{{FamilyName::named("Inter")}});
        auto layout = builder.build(std::nullopt, Alignment::Start);
        std::size_t stop = 0;
        for (std::size_t at = 0; at <= c.text.size(); ++at) {
            // stop trails at: with stops 0, 3 and 4, offsets 1 and 2 are compared with the caret
            // at 0, and 3 with itself.
            if (std::binary_search(c.all.begin(), c.all.end(), at))
                stop = at;
            ok &= layout.caret({at}).x == layout.caret({stop}).x;
        }
        if (!ok && ++failed <= 5)
            ADD_FAILURE() << c.line << (grapheme_boundaries(c.text) == c.all ? " (cursor)" : " (boundaries)");
    }
    EXPECT_EQ(failed, 0u);
}

TEST(Conformance, VisualRunOrderMatchesASampleOfBidiCharacterTest) {
    std::ifstream in(UCD_DIR + "BidiCharacterTest.txt");
    ASSERT_TRUE(in);
    FontCollection fonts(false);
    register_builtin_fonts(fonts);
    LayoutBuilder builder(fonts);
    std::size_t tested = 0, failed = 0, n = 0, icu_differs = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // n counts data lines only, so the 1st, 8th, 15th and so on are taken.
        if (n++ % 7 != 0)  // a sample; the whole file takes long
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, ';');)
            f.push_back(part);
        if (f.size() < 5)
            continue;
        // The layout takes the paragraph direction from the text: a leading mark of the forced
        // direction gives the same resolution (it acts as the start of the paragraph does).
        std::vector<char32_t> cps;
        // U+200E forces left to right and U+200F right to left; other values leave the direction
        // to the text and add no mark.
        int mark = f[1] == "0" ? 0x200E : f[1] == "1" ? 0x200F : 0;
        if (mark)
            cps.push_back(char32_t(mark));
        std::istringstream cs(f[0]);
        for (std::string tok; cs >> tok;)
            cps.push_back(char32_t(std::stoul(tok, nullptr, 16)));
        bool separator = false;
        for (auto cp : cps)
            separator |= cp == 0x2029 || cp == 0x0A || cp == 0x0D || cp == 0x1C || cp == 0x1D || cp == 0x1E ||
                         cp == 0x85 || cp == 0x0B || cp == 0x0C || cp == 0x2028;
        // The expected order is for a single line, and these characters would end a line or
        // paragraph inside the case.
        if (separator)
            continue;
        std::vector<std::string> levels;
        // The mark takes the paragraph's own level. Without this entry levels[i] would no longer
        // belong to cps[i].
        if (mark)
            levels.push_back(f[1]);
        std::istringstream ls(f[3]);
        for (std::string tok; ls >> tok;)
            levels.push_back(tok);
        std::vector<std::size_t> want;
        std::istringstream vs(f[4]);
        // The mark occupies index 0, so the indexes from the file move up by one.
        for (std::string tok; vs >> tok;)
            want.push_back(std::stoul(tok) + (mark ? 1 : 0));
        if (mark == 0x200E)
            want.insert(want.begin(), 0);
        // At level 1 the first character stands rightmost: an expected "1 0" becomes 2 1 and then
        // 2 1 0. The left-to-right mark stands leftmost instead.
        if (mark == 0x200F)
            want.push_back(0);
        std::string text;
        std::vector<std::size_t> start_of;
        for (auto cp : cps) {
            start_of.push_back(text.size());
            morv::utf8::append(text, cp);
        }
        builder.begin(text);
        builder.push_default(prop::Families{{FamilyName::named("Inter")}});
        auto layout = builder.build(std::nullopt, Alignment::Start);
        std::vector<std::size_t> got;
        auto index_of = [&](std::size_t byte) {
            return std::size_t(std::lower_bound(start_of.begin(), start_of.end(), byte) - start_of.begin());
        };
        for (auto& l : layout.lines())
            for (auto& item : l.items) {
                // No inline boxes are added here, so an item's index can be used for runs without
                // looking at its kind.
                auto& run = layout.runs()[item.index];
                for (auto& c : run.clusters) {
                    std::vector<std::size_t> idx;
                    for (std::size_t i = index_of(c.start); i < cps.size() && start_of[i] < c.end; ++i)
                        idx.push_back(i);
                    // Clusters are taken in stored order, which must be left to right; only the
                    // code points within one are turned. A right-to-left cluster of 3 and 4 gives
                    // 4, 3.
                    if (run.rtl())
                        std::reverse(idx.begin(), idx.end());
                    for (auto i : idx)
                        if (levels[i] != "x")
                            got.push_back(i);
                }
            }
        ++tested;
        if (got != want && icu_levels_differ(cps, levels)) {
            ++icu_differs;  // ICU resolved other levels: nothing the reordering can mend
            continue;
        }
        if (got != want && ++failed <= 5) {
            std::string g;
            for (auto i : got)
                g += std::to_string(i) + " ";
            ADD_FAILURE() << line << " got " << g;
        }
    }
    EXPECT_GT(tested, 3000u);
    EXPECT_LT(icu_differs, 10u);
    EXPECT_EQ(failed, 0u);
}
