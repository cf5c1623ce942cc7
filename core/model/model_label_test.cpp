/*
 * Checks normalize_label against the system's Unicode case folding table and against hand-written
 * labels. The table is parsed into pairs of a code point and its folded UTF-8 text, which are
 * tried one by one and then joined into one long label. The other tests cover blanks, characters
 * that grow when folded, and the rule that normalising a key again leaves it unchanged.
 */
#include "core/model/label.hpp"

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace morv {
namespace {

struct Folding {
    char32_t code;
    std::string folded;
    std::string line;
};

// Reads hex digits from the front and stops at the first other character. Errors aren't reported:
// with no digits v keeps its 0.
char32_t parse_hex(std::string_view s) {
    std::uint32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return v;
}

// Every status C and F mapping of the Unicode Character Database's CaseFolding.txt.
std::vector<Folding> read_full_foldings() {
    std::ifstream in("/usr/share/unicode/CaseFolding.txt");
    std::vector<Folding> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string_view> fields;
        // The views in fields point into line, so they hold only until the next getline overwrites
        // it.
        std::string_view rest = line;
        // A row reads "code; status; mapping; # name". Three semicolons end the three fields
        // wanted, and the name stays behind in rest.
        for (int i = 0; i < 3; ++i) {
            std::size_t semi = rest.find(';');
            if (semi == std::string_view::npos)
                break;
            std::string_view f = rest.substr(0, semi);
            while (!f.empty() && f.front() == ' ')
                f.remove_prefix(1);
            fields.push_back(f);
            rest.remove_prefix(semi + 1);
        }
        // Rows with status S or T are left out: S gives a shorter alternative to an F row, and T
        // holds the Turkic rules.
        if (fields.size() != 3 || (fields[1] != "C" && fields[1] != "F"))
            continue;
        Folding f{parse_hex(fields[0]), {}, line};
        std::string_view mapping = fields[2];
        while (!mapping.empty()) {
            std::size_t space = mapping.find(' ');
            // A mapping may hold several code points: "0073 0073" appends "s" twice, giving "ss".
            // For the last one space is npos, and substr then takes all that is left.
            utf8::append(f.folded, parse_hex(mapping.substr(0, space)));
            if (space == std::string_view::npos)
                break;
            mapping.remove_prefix(space + 1);
        }
        out.push_back(std::move(f));
    }
    return out;
}

TEST(NormalizeLabel, MatchesEveryFullCaseFolding) {
    std::vector<Folding> foldings = read_full_foldings();
    // Debian's unicode-data (a test dependency) provides the file; Unicode 15 has about 1,500.
    ASSERT_GT(foldings.size(), 1400u) << "/usr/share/unicode/CaseFolding.txt missing or unreadable";
    std::string all_in, all_out;
    for (const Folding& f : foldings) {
        std::string in = utf8::encode(f.code);
        EXPECT_EQ(normalize_label(in), f.folded) << f.line;
        EXPECT_EQ(normalize_label(f.folded), f.folded) << "not stable: " << f.line;
        // Two spaces go in after each character but one is expected, so the joined label also
        // tests that runs of blanks collapse. The blanks at its end are trimmed, hence the
        // pop_back on the expected side.
        all_in += in + "  ";
        all_out += f.folded + " ";
    }
    all_out.pop_back();
    EXPECT_EQ(normalize_label(all_in), all_out);
}

TEST(NormalizeLabel, EdgeCases) {
    // Some literals are split, as in "\x9E" "e", because a hex escape takes every hex digit that
    // follows and would swallow the "e".
    struct Case {
        const char* name;
        std::string label;
        std::string key;
    } cases[] = {
        {"outer blanks trimmed, inner run one space", " Foo  Bar\t", "foo bar"},
        {"a line feed inside", "foo\nbar", "foo bar"},
        {"every blank kind", "\t\n\v\f\r a \t\n\v\f\r b \r\n", "a b"},
        {"case", "FOOTNOTE", "footnote"},
        {"capital sharp s", "Stra\xE1\xBA\x9E" "e", "strasse"},
        {"sharp s", "stra\xC3\x9F" "e", "strasse"},
        {"final sigma", "\xCF\x82", "\xCF\x83"},
        {"ligature", "\xEF\xAC\x81", "fi"},
        {"Cherokee small letter", "\xEA\xAD\xB0", "\xE1\x8E\xA0"},
        {"ypogegrammeni", "\xE1\xBE\xB3", "\xCE\xB1\xCE\xB9"},
        {"no-break space stays", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        {"ideographic space stays", "\xE3\x80\x80" "a", "\xE3\x80\x80" "a"},
        {"empty", "", ""},
        {"blanks only", " \t\n ", ""},
        {"dotted capital I folds without Turkic rules", "\xC4\xB0", "i\xCC\x87"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_label(c.label), c.key) << c.name;
    EXPECT_EQ(normalize_label("Stra\xE1\xBA\x9E" "e"), normalize_label("STRASSE"));
    // A no-break space isn't treated as a blank, so these two labels name different notes.
    EXPECT_NE(normalize_label("a\xC2\xA0" "b"), normalize_label("a b"));
}

TEST(NormalizeLabel, IsStable) {
    // The labels cover blanks, case, a line feed and characters that fold to several, where a
    // second pass would be most likely to change something.
    for (std::string label : {" A  b\tC ", "\xE1\xBA\x9E\xE1\xBE\xB3", "x\ny", "\xC4\xB0stanbul"}) {
        std::string key = normalize_label(label);
        EXPECT_EQ(normalize_label(key), key) << label;
    }
}

}  // namespace
}  // namespace morv
