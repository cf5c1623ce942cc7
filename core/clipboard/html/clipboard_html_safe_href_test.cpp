// safe_href: the schemes that pass, the ones that are refused however they are disguised, and
// what an accepted target looks like afterwards.
#include "core/clipboard/html/safe_href.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morv::clipboard {
namespace {

// An empty optional means that the target is refused; otherwise result is the target as it looks
// after cleaning, which may differ from the input.
struct Case {
    const char* name;
    std::string target;
    std::optional<std::string> result;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Href : public ::testing::TestWithParam<Case> {};

// Comparing optionals keeps a refusal apart from an accepted empty string, so the Empty case
// really asks for a refusal.
TEST_P(Href, Gives) { EXPECT_EQ(safe_href(GetParam().target), GetParam().result) << GetParam().target; }

// Capitals, spaces, tabs, line feeds, no-break spaces and control characters in or before the
// scheme word must not hide it. A drive letter is refused too, because "C:" reads as a scheme. A
// target made only of white space or controls has nothing left to link to.
INSTANTIATE_TEST_SUITE_P(Refused, Href, ::testing::Values(
    Case{"Javascript", "javascript:alert(1)", std::nullopt},
    Case{"JavascriptCapitals", "JavaScript:alert(1)", std::nullopt},
    Case{"JavascriptWithSpace", "java script:alert(1)", std::nullopt},
    Case{"JavascriptWithTab", "java\tscript:alert(1)", std::nullopt},
    Case{"JavascriptWithLineFeed", "jav\nascript:x", std::nullopt},
    Case{"JavascriptWithNoBreakSpace", "java\u00a0script:x", std::nullopt},
    Case{"JavascriptLeadingSpaces", "  \u0001javascript:x", std::nullopt},
    Case{"Data", "data:text/html,<b>x</b>", std::nullopt},
    Case{"File", "file:///etc/passwd", std::nullopt},
    Case{"Vbscript", "vbscript:x", std::nullopt},
    Case{"DriveLetter", "C:\\Users\\x", std::nullopt},
    Case{"OnlyWhiteSpace", " \t\u3000 ", std::nullopt},
    Case{"OnlyControls", "\u0001\u007f\u0085", std::nullopt},
    Case{"Empty", "", std::nullopt}));

// A colon ends a scheme only if no slash, question mark or hash comes before it, so "a/b:c" and
// "?q=a:b" are relative targets. "a1+b.c-d/:x" starts with characters that a scheme may contain,
// yet the slash comes first. In TrimmedAndCleaned the outer spaces go, and so does the tab inside
// the path, while the letter case of an accepted target is left alone.
INSTANTIATE_TEST_SUITE_P(Accepted, Href, ::testing::Values(
    Case{"Https", "https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
    Case{"HttpsCapitalsKept", "HTTPS://Example.com/P", "HTTPS://Example.com/P"},
    Case{"MailtoMixedCase", "MailTo:a@b.example", "MailTo:a@b.example"},
    Case{"FtpSftpTel", "tel:+1-555", "tel:+1-555"},
    Case{"RelativePath", "docs/page.html", "docs/page.html"},
    Case{"Fragment", "#section-2", "#section-2"},
    Case{"Query", "?q=a:b", "?q=a:b"},
    Case{"ColonAfterSlash", "a/b:c", "a/b:c"},
    Case{"LeadingColon", ":x", ":x"},
    Case{"TrimmedAndCleaned", "  https://a.example/\tb\n  ", "https://a.example/b"},
    Case{"SchemeWithDigitsPlusDotDash", "a1+b.c-d/:x", "a1+b.c-d/:x"}));

// A scheme word is seen however long it is, so no registered handler can be reached through one.
INSTANTIATE_TEST_SUITE_P(LongSchemes, Href, ::testing::Values(
    Case{"SchemeOf31Refused", std::string(31, 'j') + ":x", std::nullopt},
    Case{"SchemeOf33Refused", std::string(33, 'j') + ":x", std::nullopt},
    Case{"SchemeOf4000Refused", std::string(4000, 'x') + "-handler:open", std::nullopt},
    Case{"LongSchemeBehindSpaces", std::string(40, ' ') + "JAVA SCRIPT" + std::string(30, 'x') + ":x", std::nullopt},
    Case{"LongPathBeforeAColon", std::string(40, 'p') + "/a:b", std::string(40, 'p') + "/a:b"},
    Case{"LongQueryWord", std::string(40, 'q') + "?a:b", std::string(40, 'q') + "?a:b"}));

}  // namespace
}  // namespace morv::clipboard
