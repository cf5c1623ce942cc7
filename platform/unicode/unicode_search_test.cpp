#include "platform/unicode/search_fold.hpp"
#include "platform/unicode/detail/two_way.hpp"

#include <charconv>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unicode/testing/break_test_file.hpp"
#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

std::vector<ByteRange> find(std::string_view text, std::string_view query, bool case_sensitive = false) {
    return SearchQuery(query, case_sensitive).find_all(text);
}

TEST(SearchFold, Examples) {
    EXPECT_EQ(search_fold("Stra\xC3\x9F" "e"), "strasse");
    EXPECT_EQ(search_fold("\xCF\x82"), "\xCF\x83");                // ς → σ
    EXPECT_EQ(search_fold("\xCE\xA3"), "\xCF\x83");                // Σ → σ
    EXPECT_EQ(search_fold("\xEF\xAC\x81"), "fi");                  // ﬁ
    EXPECT_EQ(search_fold("\xC4\xB0"), "i\xCC\x87");               // İ → i + U+0307
    EXPECT_EQ(search_fold("\xE2\x84\xAA"), "k");                   // Kelvin sign
    EXPECT_EQ(search_fold("\xC5\x89"), "\xCA\xBCn");               // ŉ → ʼN → ʼn

    const FoldedText f = search_fold_mapped("a\xC3\x9F" "b");
    EXPECT_EQ(f.text, "assb");
    EXPECT_EQ(f.source, (std::vector<std::size_t>{0, 1, NO_SOURCE, 3, 4}));
}

TEST(SearchFold, Matches) {
    const std::string strasse = "Stra\xC3\x9F" "e";
    EXPECT_EQ(find(strasse, "ss"), (std::vector<ByteRange>{{4, 6}}));   // the one character ß
    EXPECT_EQ(find(strasse, "SS"), (std::vector<ByteRange>{{4, 6}}));
    EXPECT_EQ(find("strasse", "\xC3\x9F"), (std::vector<ByteRange>{{4, 6}}));
    EXPECT_EQ(find("STRASSE", "stra\xC3\x9F" "e"), (std::vector<ByteRange>{{0, 7}}));
    EXPECT_EQ(find(strasse, "s"), (std::vector<ByteRange>{{0, 1}}));      // half of ß is dropped
    EXPECT_EQ(find("\xEF\xAC\x81" "fi", "i"), (std::vector<ByteRange>{{4, 5}}));
    EXPECT_EQ(find("\xEF\xAC\x81", "fi"), (std::vector<ByteRange>{{0, 3}}));
    EXPECT_EQ(find("\xCE\x9F\xCE\xA3 \xCE\xBF\xCF\x82", "\xCE\xBF\xCF\x83"),  // ΟΣ ος, query οσ
              (std::vector<ByteRange>{{0, 4}, {5, 9}}));
    EXPECT_EQ(find("aaaa", "aa"), (std::vector<ByteRange>{{0, 2}, {2, 4}}));
    EXPECT_EQ(find("\xC3\xA9" "aaaa", "AA"), (std::vector<ByteRange>{{2, 4}, {4, 6}}));
    EXPECT_EQ(find("Hello hello", "hello", true), (std::vector<ByteRange>{{6, 11}}));
    EXPECT_EQ(find("Hello hello", "HELLO"), (std::vector<ByteRange>{{0, 5}, {6, 11}}));
    EXPECT_EQ(find("stra\xC3\x9F" "e", "SS", true), std::vector<ByteRange>{});
    // After a dropped occurrence the search goes on one character after its start: here the
    // "ss" at folded 1 ends inside the second ß and is dropped, the next starts at ß's start.
    EXPECT_EQ(find("s\xC3\x9F\xC3\x9F", "ss"), (std::vector<ByteRange>{{1, 3}, {3, 5}}));
}

TEST(SearchFold, OccursInAWholeText) {
    EXPECT_TRUE(SearchQuery("s", false).occurs_in("$$\\text{\xC3\x9F}$$"));  // inside ß's expansion
    EXPECT_TRUE(find("\xC3\x9F", "s").empty());
    EXPECT_TRUE(SearchQuery("FRAC", false).occurs_in("\\frac{1}{2}"));
    EXPECT_FALSE(SearchQuery("FRAC", true).occurs_in("\\frac{1}{2}"));
    EXPECT_FALSE(SearchQuery("", false).occurs_in("abc"));
}

TEST(SearchFold, EmptyQueryFindsNothing) {
    EXPECT_TRUE(SearchQuery("", false).empty());
    EXPECT_TRUE(find("abc", "").empty());
    EXPECT_TRUE(find("abc", "", true).empty());
    EXPECT_TRUE(find("", "a").empty());
    EXPECT_TRUE(find("\xC3\xA9", "").empty());
}

TEST(SearchFold, IllFormedTextReadsAsReplacementCharacters) {
    const FoldedText f = search_fold_mapped("A\xFF\xE2\x82");
    EXPECT_EQ(f.text, "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(f.source, (std::vector<std::size_t>{0, 1, NO_SOURCE, NO_SOURCE, 2, NO_SOURCE, NO_SOURCE, 4}));
    EXPECT_EQ(find("A\xFF\xE2\x82" "b", "B"), (std::vector<ByteRange>{{4, 5}}));
}

std::vector<char32_t> parse_code_points(std::string_view field) {
    std::vector<char32_t> out;
    std::istringstream in{std::string(field)};
    std::string hex;
    while (in >> hex) {
        unsigned v = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        out.push_back(static_cast<char32_t>(v));
    }
    return out;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        out.push_back(part);
    return out;
}

// Full upper- and lowercase mappings without locale or context, from the character database:
// SpecialCasing.txt's unconditional entries over UnicodeData.txt's simple mappings.
struct CaseTables {
    std::map<char32_t, std::vector<char32_t>> upper, lower;

    CaseTables() {
        std::ifstream data(std::string(UCD_DIR) + "/UnicodeData.txt");
        std::string line;
        while (std::getline(data, line)) {
            const auto f = split(line, ';');
            if (f.size() < 14)
                continue;
            const char32_t cp = parse_code_points(f[0]).at(0);
            if (!f[12].empty())
                upper[cp] = parse_code_points(f[12]);
            if (!f[13].empty())
                lower[cp] = parse_code_points(f[13]);
        }
        std::ifstream special(std::string(UCD_DIR) + "/SpecialCasing.txt");
        while (std::getline(special, line)) {
            line = line.substr(0, line.find('#'));
            const auto f = split(line, ';');
            if (f.size() < 4 || (f.size() > 4 && f[4].find_first_not_of(' ') != std::string::npos))
                continue;  // a conditional mapping
            const char32_t cp = parse_code_points(f[0]).at(0);
            lower[cp] = parse_code_points(f[1]);
            upper[cp] = parse_code_points(f[3]);
        }
    }

    std::string fold(char32_t cp) const {
        std::vector<char32_t> up{cp};
        if (auto it = upper.find(cp); it != upper.end())
            up = it->second;
        std::string out;
        for (char32_t u : up) {
            if (auto it = lower.find(u); it != lower.end())
                for (char32_t l : it->second)
                    utf8::append(out, l);
            else
                utf8::append(out, u);
        }
        return out;
    }
};

TEST(SearchFold, EveryCodePointAgainstTheCharacterDatabase) {
    const CaseTables tables;
    ASSERT_GT(tables.upper.size(), 1000u) << "UnicodeData.txt from the unicode-data package";
    ASSERT_GT(tables.lower.size(), 1000u);
    std::size_t changed = 0;
    // In blocks of 4096 characters, each after a letter: the folded text, and the map back.
    for (char32_t block = 0; block < 0x110000; block += 0x1000) {
        std::string source = "A";
        std::string expected = "a";
        std::vector<std::size_t> starts{0}, folded_starts{0};
        for (char32_t cp = block; cp < block + 0x1000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const std::string want = tables.fold(cp);
            const std::string one = utf8::encode(cp);
            ASSERT_EQ(search_fold(one), want) << std::hex << "U+" << static_cast<unsigned>(cp);
            changed += want != one;
            starts.push_back(source.size());
            folded_starts.push_back(expected.size());
            source += one;
            expected += want;
        }
        const FoldedText f = search_fold_mapped(source);
        ASSERT_EQ(f.text, expected);
        ASSERT_EQ(f.source.size(), f.text.size() + 1);
        std::vector<std::size_t> mapped_at, mapped_to;
        for (std::size_t i = 0; i < f.text.size(); ++i)
            if (f.source[i] != NO_SOURCE) {
                mapped_at.push_back(i);
                mapped_to.push_back(f.source[i]);
            }
        ASSERT_EQ(mapped_at, folded_starts);
        ASSERT_EQ(mapped_to, starts);
        ASSERT_EQ(f.source.back(), source.size());
        // Round trip: each mapped stretch of the folded text is the fold of its source character.
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t src_end = k + 1 < starts.size() ? starts[k + 1] : source.size();
            const std::size_t dst_end = k + 1 < folded_starts.size() ? folded_starts[k + 1] : f.text.size();
            ASSERT_EQ(f.text.substr(folded_starts[k], dst_end - folded_starts[k]),
                      search_fold(std::string_view(source).substr(starts[k], src_end - starts[k])));
        }
    }
    EXPECT_GT(changed, 1400u);  // the file was really read
}

// The occurrences as the folded text and its byte-by-byte map give them: every case of the
// prepared query (one byte or more, ASCII or folded text, a map kept only at expansions) agrees.
std::vector<ByteRange> reference_find(std::string_view text, std::string_view query, bool case_sensitive) {
    std::vector<ByteRange> out;
    const std::string needle = case_sensitive ? std::string(query) : search_fold(query);
    if (needle.empty())
        return out;
    if (case_sensitive) {
        for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
            out.push_back({at, at + needle.size()});
        return out;
    }
    const FoldedText f = search_fold_mapped(text);
    const std::string_view hay = f.text;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos;) {
        const std::size_t start = f.source[at], end = f.source[at + needle.size()];
        if (start != NO_SOURCE && end != NO_SOURCE) {
            out.push_back({start, end});
            at = hay.find(needle, at + needle.size());
        } else {
            at = hay.find(needle, at + utf8::decode(hay, at).size);
        }
    }
    return out;
}

TEST(SearchFold, FindAllAgreesWithTheFoldedMapOnRandomInput) {
    // Letters in both cases, the bytes beside A-Z and a-z, CR LF, and characters that fold to
    // more bytes or to ASCII (ß, ﬁ, İ, the Kelvin sign, the long s), to other letters (Σ, é) or read as U+FFFD.
    const std::vector<std::string> pieces = {
        "a", "A", "e", "E", "s", "S", "z", "Z", "@", "[", "`", "{", " ", "\r", "\n", "i", "k",
        "\xC3\x9F", "\xEF\xAC\x81", "\xC4\xB0", "\xE2\x84\xAA", "\xC5\xBF", "\xCE\xA3", "\xC3\xA9", "\xC3\x89", "\xFF"};
    std::mt19937 rng(18);
    for (int round = 0; round < 20000; ++round) {
        // Mostly ASCII texts, long enough to be lowered eight bytes at a time.
        const std::size_t usable = round % 2 == 0 ? 17 : pieces.size();
        auto make = [&](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i)
                s += pieces[rng() % usable];
            return s;
        };
        const std::string text = make(rng() % 40);
        const std::string query = make(1 + rng() % 3);
        for (bool case_sensitive : {false, true})
            ASSERT_EQ(SearchQuery(query, case_sensitive).find_all(text), reference_find(text, query, case_sensitive))
                << "text \"" << text << "\" query \"" << query << "\" case_sensitive " << case_sensitive;
        // Non-ASCII queries over ASCII text, and ASCII queries over non-ASCII text.
        const std::string other = make(1 + rng() % 2) + pieces[17 + rng() % (pieces.size() - 17)];
        ASSERT_EQ(SearchQuery(other, false).find_all(text), reference_find(text, other, false));
    }
}

TEST(TwoWay, AgreesWithFindOnRandomInput) {
    std::mt19937 rng(113);
    for (int round = 0; round < 200000; ++round) {
        const int alphabet = 1 + static_cast<int>(rng() % 4);
        auto make = [&](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i)
                s.push_back(static_cast<char>(rng() % 8 == 0 ? 0xE9 : 'a' + static_cast<int>(rng() % alphabet)));
            return s;
        };
        std::string needle = make(rng() % 9);
        std::string hay = make(rng() % 40);
        // Often plant the needle, or a periodic variant of it.
        if (round % 3 == 0 && !needle.empty()) {
            const std::size_t at = rng() % (hay.size() + 1);
            hay.insert(at, needle);
        }
        if (round % 7 == 0)
            needle = needle + needle + needle.substr(0, needle.size() / 2);
        const TwoWaySearcher s(needle);
        const std::string_view h(hay);
        for (std::size_t from = 0; from <= hay.size() + 1; ++from)
            ASSERT_EQ(s.find(h, from), h.find(needle, from)) << "needle " << needle << " hay " << hay << " from " << from;
    }
}

TEST(TwoWay, LongPeriodicNeedles) {
    const std::string hay = std::string(5000, 'a') + "b" + std::string(5000, 'a');
    for (const std::string& needle : {std::string(300, 'a') + "b", "b" + std::string(300, 'a'),
                                      std::string(4999, 'a') + "ba", std::string(6000, 'a'), std::string("abab")}) {
        const TwoWaySearcher s(needle);
        for (std::size_t from : {0u, 1u, 4700u, 5000u, 5001u, 9999u})
            EXPECT_EQ(s.find(hay, from), std::string_view(hay).find(needle, from)) << needle.size() << " " << from;
    }
}

}  // namespace
}  // namespace morv::unicode
