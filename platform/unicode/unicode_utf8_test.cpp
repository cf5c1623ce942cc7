#include "platform/unicode/utf8.hpp"
#include "platform/unicode/unicode.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(Utf8, RepairUsesMaximalSubparts) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"abc", "abc"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                    // truncated 3-byte sequence: one U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                // a real U+FFFD is valid
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::repair(c.in), c.out) << c.in;
        EXPECT_EQ(utf8::is_valid(c.in), c.in == c.out) << c.in;
    }
}

TEST(Utf8, PreviousStartWalksBackOverEveryForm) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80";
    std::vector<std::size_t> starts;
    for (std::size_t at = s.size(); at > 0; at = utf8::previous_start(s, at))
        starts.push_back(utf8::previous_start(s, at));
    EXPECT_EQ(starts, (std::vector<std::size_t>{10, 6, 3, 1, 0}));
}

TEST(Unicode, FullCaseFolding) {
    EXPECT_EQ(unicode::case_fold("Stra\xC3\x9F" "e"), "strasse");
    EXPECT_EQ(unicode::case_fold("\xE1\xBA\x9E"), "ss");        // capital sharp s
    EXPECT_EQ(unicode::case_fold("\xEF\xAC\x81"), "fi");        // ligature fi
    EXPECT_EQ(unicode::case_fold("\xCF\x82"), "\xCF\x83");      // final sigma
    EXPECT_EQ(unicode::case_fold("I"), "i");                    // no Turkic mapping
}

TEST(Unicode, Properties) {
    EXPECT_TRUE(unicode::is_white_space(0x3000));
    EXPECT_FALSE(unicode::is_white_space('x'));
    EXPECT_TRUE(unicode::is_alphabetic(0x4E00));
    EXPECT_TRUE(unicode::is_numeric(0x0663));  // Arabic-Indic digit three
    EXPECT_TRUE(unicode::is_numeric(0x00BD));  // vulgar fraction one half (No)
    EXPECT_TRUE(unicode::is_punctuation(0x00A1));
    EXPECT_TRUE(unicode::is_symbol(0x20AC));
}

TEST(Unicode, WhiteSpaceRuns) {
    EXPECT_TRUE(unicode::is_all_white_space(""));
    EXPECT_TRUE(unicode::is_all_white_space(" \t\xE3\x80\x80\n"));
    EXPECT_FALSE(unicode::is_all_white_space(" x "));
    EXPECT_EQ(unicode::trim_white_space("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
    EXPECT_EQ(unicode::trim_white_space("   "), "");
    EXPECT_EQ(unicode::trim_white_space("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // U+FEFF is not White_Space
    EXPECT_EQ(unicode::trim_white_space_start("\xE3\x80\x80 a \xC2\xA0"), "a \xC2\xA0");
    EXPECT_EQ(unicode::trim_white_space_end("\xE3\x80\x80 a \xC2\xA0"), "\xE3\x80\x80 a");
    EXPECT_EQ(unicode::trim_white_space_end("\n\t"), "");
}

}  // namespace
}  // namespace morv
