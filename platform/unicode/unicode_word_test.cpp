#include "platform/unicode/words.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unicode/testing/break_test_file.hpp"

namespace morv::unicode {
namespace {

using std::nullopt;

TEST(WordBreakTest, EveryLineThroughTheWordSegments) {
    const auto cases = read_break_file(std::string(UCD_DIR) + "/auxiliary/WordBreakTest.txt");
    ASSERT_GT(cases.size(), 1800u) << "WordBreakTest.txt from the unicode-data package";
    // No line needs skipping: the few Thai, Lao, Khmer, Myanmar and Japanese lines that ICU
    // segments by dictionary are short enough that its dictionaries agree with the rules.
    for (const BreakCase& t : cases) {
        std::vector<std::size_t> got{0};
        std::size_t covered = 0;
        for (const WordSegment& s : word_segments(t.text)) {
            EXPECT_EQ(s.start, covered);
            covered = s.end;
            got.push_back(s.end);
            EXPECT_EQ(s.word, holds_alphanumeric(std::string_view(t.text).substr(s.start, s.end - s.start)));
        }
        EXPECT_EQ(got, t.boundaries) << "line " << t.line;
    }
}

TEST(Words, NextAndPrevious) {
    const std::string text = "hello, world";
    struct Case {
        std::size_t offset;
        std::optional<std::size_t> next, prev;
    } cases[] = {{0, 5, nullopt}, {2, 5, 0}, {5, 12, 0}, {7, 12, 0}, {12, nullopt, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(next_word(text, c.offset), c.next) << c.offset;
        EXPECT_EQ(prev_word(text, c.offset), c.prev) << c.offset;
    }
    EXPECT_EQ(next_word("--", 0), 2u);
    EXPECT_EQ(prev_word("--", 2), 0u);
    // Numbers of every numeric category are words; symbols and U+FFFC are not.
    EXPECT_EQ(next_word("+ 42 x", 0), 4u);
    EXPECT_EQ(next_word("\xE2\x85\xA7!", 0), 3u);        // Ⅷ (Nl)
    EXPECT_EQ(next_word("\xC2\xBD!", 0), 2u);            // ½ (No)
    EXPECT_EQ(next_word("\xEF\xBF\xBC \xE2\x82\xAC", 0), 7u);  // no word: the length
    EXPECT_EQ(prev_word("ab \xEF\xBF\xBC", 6), 0u);
    // Segmentation starts at the offset: from inside a word, its rest is a word.
    EXPECT_EQ(next_word("caf\xC3\xA9s", 2), 6u);
    EXPECT_EQ(prev_word("caf\xC3\xA9s", 3), 0u);
}

TEST(Words, SegmentsAndWordFlags) {
    EXPECT_EQ(word_segments("don \xEF\xBF\xBC \xC3\xA9t\xC3\xA9."), (std::vector<WordSegment>{
        {0, 3, true}, {3, 4, false}, {4, 7, false}, {7, 8, false}, {8, 13, true}, {13, 14, false}}));
    EXPECT_EQ(word_segments("can't stop"), (std::vector<WordSegment>{{0, 5, true}, {5, 6, false}, {6, 10, true}}));
    EXPECT_EQ(word_segments("key:value"), (std::vector<WordSegment>{{0, 9, true}}));  // colon joins letters
    EXPECT_TRUE(word_segments("").empty());
}

TEST(Words, Runs) {
    // An atom between two words is its own segment, read as U+FFFC.
    const TextRun runs[] = {{"ab"}, {"\xEF\xBF\xBC", true}, {"cd ef"}};
    EXPECT_EQ(next_word(runs, 0), 2u);
    EXPECT_EQ(next_word(runs, 2), 7u);
    EXPECT_EQ(prev_word(runs, 10), 8u);
    EXPECT_EQ(prev_word(runs, 5), 0u);
    const TextRun one[] = {{"one two"}};
    EXPECT_EQ(prev_word(one, 7), 4u);
}

TEST(Words, BadOffsetsGiveNone) {
    const std::string text = "a\xE2\x82\xAC" "b";
    for (std::size_t off : {std::size_t(2), std::size_t(3), std::size_t(6), std::size_t(100)}) {
        EXPECT_EQ(next_word(text, off), nullopt) << off;
        EXPECT_EQ(prev_word(text, off), nullopt) << off;
    }
    EXPECT_EQ(next_word("", 0), nullopt);
    EXPECT_EQ(prev_word("", 0), nullopt);
    // Ill-formed text is segmented without reading past its end.
    EXPECT_EQ(next_word("\xFF\xE2\x82", 0), 3u);
    EXPECT_EQ(prev_word("ab\xE2\x82", 4), 0u);
}

}  // namespace
}  // namespace morv::unicode
