// Reading a response head line by line as the transfer delivers it.
#include "platform/http/detail/head_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morv::http {
namespace {

using Step = detail::HeadParser::Step;

struct Fed {
    Step step = Step::More;
    ResponseHead head;
};

// Feeds the lines in order and stops after an Invalid one. The step kept is that of the last line
// fed, and the head is copied out because the parser ends with this function.
Fed feed_all(const std::vector<std::string>& lines) {
    detail::HeadParser parser;
    Fed fed;
    for (const auto& line : lines) {
        fed.step = parser.feed(line);
        if (fed.step == Step::Invalid)
            break;
    }
    fed.head = parser.head();
    return fed;
}

TEST(HttpHead, FieldsOfTheFinalResponse) {
    const Fed fed = feed_all({"HTTP/1.1 302 Found\r\n", "location:  /next?a=1 \r\n", "Location: /second\r\n",
                              "Content-Length: 12\r\n", "CONTENT-LENGTH:\tabc\r\n", "X-Other: 1\r\n", "\r\n"});
    EXPECT_EQ(fed.step, Step::Complete);
    EXPECT_EQ(fed.head.status, 302);
    EXPECT_EQ(fed.head.location, "/next?a=1") << "the first Location counts";
    EXPECT_EQ(fed.head.content_lengths, (std::vector<std::string>{"12", "abc"}));
}

TEST(HttpHead, InterimResponsesAreSkipped) {
    // The blank lines after 100 and 103 each return More, and the Location sent with the 100 must
    // be gone from the final head. The last line is a bare line feed, which trims to nothing just
    // as a carriage return and line feed do.
    const Fed fed = feed_all({"HTTP/1.1 100 Continue\r\n", "Location: /interim\r\n", "\r\n", "HTTP/1.1 103 Early\r\n",
                              "\r\n", "HTTP/1.1 200 OK\r\n", "\n"});
    EXPECT_EQ(fed.step, Step::Complete);
    EXPECT_EQ(fed.head.status, 200);
    EXPECT_FALSE(fed.head.location);
}

TEST(HttpHead, MalformedStatusLinesAreInvalid) {
    // In order: no space left after trimming, a non-digit in the status, two wrong prefixes, a
    // status below 100, and a blank line where a status line is due.
    for (const char* line : {"HTTP/1.1\r\n", "HTTP/1.1 2x0 OK\r\n", "ICY 200 OK\r\n", "<html>\r\n", "HTTP/1.1 099 x\r\n",
                             "\r\n"})
        EXPECT_EQ(feed_all({line}).step, Step::Invalid) << line;
    // The reason phrase may be absent.
    EXPECT_EQ(feed_all({"HTTP/1.0 404\r\n", "\r\n"}).head.status, 404);
}

TEST(HttpHead, HeaderFloodIsInvalid) {
    std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
    // The shortest of these lines has 11 + 40 + 2 = 53 bytes, so 2000 of them come to at least
    // 106,000, past the limit of 65,536.
    for (int i = 0; i < 2000; ++i)
        lines.push_back("X-Flood-" + std::to_string(i) + ": " + std::string(40, 'a') + "\r\n");
    EXPECT_EQ(feed_all(lines).step, Step::Invalid);
}

TEST(HttpHead, LinesAfterTheHeadAreTrailersAndIgnored) {
    detail::HeadParser parser;
    parser.feed("HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(parser.feed("\r\n"), Step::Complete);
    EXPECT_EQ(parser.feed("Location: /late\r\n"), Step::Complete);
    EXPECT_FALSE(parser.head().location);
}

}  // namespace
}  // namespace morv::http
