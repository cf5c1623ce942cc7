#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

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

// The ASCII fast path skips whole words: a bad or good sequence at any offset of a long text,
// and one cut off by the end, is still seen.
TEST(Utf8, ValidityHoldsAtEveryOffsetOfALongText) {
    for (std::size_t at = 0; at < 100; ++at) {
        std::string text(100, 'a');
        text[at] = '\xFF';
        EXPECT_FALSE(utf8::is_valid(text)) << at;
        text.replace(at, 1, "\xE2\x82\xAC");
        EXPECT_TRUE(utf8::is_valid(text)) << at;
        text.resize(at + 2);
        EXPECT_FALSE(utf8::is_valid(text)) << at;
    }
    // Nothing past the end is read: a view of whole words ends before the bad byte after it.
    for (std::size_t size : {8u, 32u, 64u, 96u}) {
        std::string buffer(size, 'a');
        buffer += '\xFF';
        EXPECT_TRUE(utf8::is_valid(std::string_view(buffer).substr(0, size))) << size;
    }
}

TEST(Utf8, PreviousStartWalksBackOverEveryForm) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80";
    std::vector<std::size_t> starts;
    for (std::size_t at = s.size(); at > 0; at = utf8::previous_start(s, at))
        starts.push_back(utf8::previous_start(s, at));
    EXPECT_EQ(starts, (std::vector<std::size_t>{10, 6, 3, 1, 0}));
}

}  // namespace
}  // namespace morv
