// Lowercase and Uppercase against the Unicode Character Database that Debian ships
// (unicode-data), for every code point.
#include "platform/spell/letter_case.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morv::spell {
namespace {

constexpr const char* DERIVED = "/usr/share/unicode/DerivedCoreProperties.txt";
constexpr char32_t LAST = 0x10FFFF;

// Which code points the file lists under `property`.
std::vector<bool> listed(const std::string& property) {
    // One entry more than LAST, so that 0x10FFFF itself is a valid index. Code points that no
    // matching line names stay false.
    std::vector<bool> set(LAST + 1, false);
    std::ifstream in(DERIVED);
    // A failed expectation does not end the function: with the file missing, the loop reads
    // nothing and the set comes back all false.
    EXPECT_TRUE(in.good()) << DERIVED;
    for (std::string line; std::getline(in, line);) {
        const std::size_t semicolon = line.find(';');
        if (line.empty() || line[0] == '#' || semicolon == std::string::npos)
            continue;
        // Extraction skips the blanks after the semicolon and stops at the next one, so a trailing
        // remark on the line stays out of the comparison.
        std::istringstream name(line.substr(semicolon + 1));
        std::string value;
        name >> value;
        if (value != property)
            continue;
        const std::string range = line.substr(0, semicolon);
        const std::size_t dots = range.find("..");
        const char32_t first = std::stoul(range.substr(0, dots), nullptr, 16);
        // A line names a range or a single code point. "0061..007A" sets 0x61 through 0x7A, both
        // included; "00AA" has no dots, so substr takes the whole field and last equals first.
        // stoul stops at the padding blanks.
        const char32_t last = dots == std::string::npos ? first : std::stoul(range.substr(dots + 2), nullptr, 16);
        for (char32_t cp = first; cp <= last; ++cp)
            set[cp] = true;
    }
    return set;
}

TEST(LetterCase, EveryCodePointAsTheDatabaseSays) {
    const std::vector<bool> lower = listed("Lowercase"), upper = listed("Uppercase");
    std::size_t lower_count = 0, wrong = 0;
    for (char32_t cp = 0; cp <= LAST; ++cp) {
        lower_count += lower[cp];
        if (is_lowercase(cp) != lower[cp] || is_uppercase(cp) != upper[cp]) {
            // Only the first ten mismatches are printed, but counting goes on so that the check
            // below reports the full total.
            if (++wrong <= 10)
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp);
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(lower_count, 2000u);  // the file was read
}

TEST(LetterCase, Samples) {
    EXPECT_TRUE(is_lowercase(U'a'));
    EXPECT_TRUE(is_lowercase(0x00AA));   // ª, Other_Lowercase
    EXPECT_TRUE(is_uppercase(0x2160));   // Ⅰ, Other_Uppercase
    EXPECT_FALSE(is_lowercase(0x01C5));  // ǅ is titlecase, neither
    EXPECT_FALSE(is_uppercase(0x01C5));
    EXPECT_FALSE(is_uppercase(U'1'));
    EXPECT_FALSE(is_lowercase(0x110000));
}

}  // namespace
}  // namespace morv::spell
