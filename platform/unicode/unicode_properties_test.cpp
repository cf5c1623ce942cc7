/*
 * Spot checks of case folding, character properties and white space trimming on chosen characters,
 * with non-ASCII text written as UTF-8 bytes. The tests share no state and can run in any order.
 */
#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

TEST(Unicode, FullCaseFolding) {
    EXPECT_EQ(unicode::case_fold("Stra\xC3\x9F" "e"), "strasse");
    EXPECT_EQ(unicode::case_fold("\xE1\xBA\x9E"), "ss");        // capital sharp s
    EXPECT_EQ(unicode::case_fold("\xEF\xAC\x81"), "fi");        // ligature fi
    EXPECT_EQ(unicode::case_fold("\xCF\x82"), "\xCF\x83");      // final sigma
    // The Turkic mapping would give dotless i, U+0131.
    EXPECT_EQ(unicode::case_fold("I"), "i");                    // no Turkic mapping
}

TEST(Unicode, Properties) {
    // U+3000 is the ideographic space, so the property reaches beyond ASCII.
    EXPECT_TRUE(unicode::is_white_space(0x3000));
    EXPECT_FALSE(unicode::is_white_space('x'));
    EXPECT_TRUE(unicode::is_alphabetic(0x4E00));
    EXPECT_TRUE(unicode::is_numeric(0x0663));  // Arabic-Indic digit three
    EXPECT_TRUE(unicode::is_numeric(0x00BD));  // vulgar fraction one half (No)
    // U+00A1 is the inverted exclamation mark (Po), and U+20AC below is the euro sign (Sc).
    EXPECT_TRUE(unicode::is_punctuation(0x00A1));
    EXPECT_TRUE(unicode::is_symbol(0x20AC));
}

TEST(Unicode, WhiteSpaceRuns) {
    EXPECT_TRUE(unicode::is_all_white_space(""));
    EXPECT_TRUE(unicode::is_all_white_space(" \t\xE3\x80\x80\n"));
    EXPECT_FALSE(unicode::is_all_white_space(" x "));
    // U+00A0 and U+3000 are trimmed like ASCII spaces, while the space between the letters stays.
    EXPECT_EQ(unicode::trim_white_space("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
    EXPECT_EQ(unicode::trim_white_space("   "), "");
    EXPECT_EQ(unicode::trim_white_space("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // U+FEFF is not White_Space
    EXPECT_EQ(unicode::trim_white_space_start("\xE3\x80\x80 a \xC2\xA0"), "a \xC2\xA0");
    EXPECT_EQ(unicode::trim_white_space_end("\xE3\x80\x80 a \xC2\xA0"), "\xE3\x80\x80 a");
    EXPECT_EQ(unicode::trim_white_space_end("\n\t"), "");
}

}  // namespace
}  // namespace morv
