/*
 * Runs a table of inputs through push_xml_text and compares the whole output buffer with the
 * expected text.
 */
#include "base/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morv {
namespace {

TEST(XmlText, EscapesMarkupDropsForbiddenCharactersAndKeepsTheRest) {
    struct Case {
        // A view can hold a NUL byte if its length is given, as one case does. Literals are split
        // after an escape where a following "b" would be read as another hex digit.
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
        {"&amp;", "&amp;amp;"},
        {std::string_view("a\0b", 3), "ab"},
        {"\x01\x08\x0B\x0C\x0E\x1F", ""},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"\x7F", "\x7F"},
        {"\xEF\xBF\xBE" "x" "\xEF\xBF\xBF", "x"},         // U+FFFE and U+FFFF
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                 // a real U+FFFD stays
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},               // ill-formed: U+FFFD, never raw
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // The leading "<" must survive as it is, which shows that the function appends and escapes
        // only its input.
        std::string out = "<";
        push_xml_text(out, c.in);
        EXPECT_EQ(out, "<" + std::string(c.out)) << c.in;
    }
}

}  // namespace
}  // namespace morv
