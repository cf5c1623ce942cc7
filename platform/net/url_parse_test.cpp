// The parts of a parsed URL, percent-encoding, and what bad and huge inputs do.
#include "platform/net/net.hpp"

#include "platform/net/detail/idna.hpp"

#include <gtest/gtest.h>

namespace morv::net {
namespace {

// The scheme and host come back in lower case while the user name, path, query and fragment keep
// their spelling. The trailing slash of "/a/b%20c/" shows up as a third, empty path segment, and
// "%20" stays encoded inside its segment.
TEST(UrlParts, AgreeWithTheHref) {
    auto url = parse_url("HTTPS://u:p@Example.COM:8443/a/b%20c/?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://u:p@example.com:8443/a/b%20c/?q=1#frag");
    EXPECT_EQ(url->username(), "u");
    EXPECT_EQ(url->password(), "p");
    EXPECT_EQ(url->host().text, "example.com");
    EXPECT_FALSE(url->host().address);
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->port_or_default(), 8443);
    ASSERT_EQ(url->path().size(), 3u);
    EXPECT_EQ(url->path()[1], "b%20c");
    EXPECT_EQ(url->path()[2], "");
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "frag");

    // A missing part is nullopt rather than an empty string or zero, and only port_or_default()
    // fills in 443. The path is the exception: a URL written without one still holds a single
    // empty segment, which stands for "/".
    auto plain = parse_url("https://example.com");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port(), std::nullopt);
    EXPECT_EQ(plain->port_or_default(), 443);
    EXPECT_EQ(plain->query(), std::nullopt);
    EXPECT_EQ(plain->fragment(), std::nullopt);
    ASSERT_EQ(plain->path().size(), 1u);
    EXPECT_EQ(plain->path()[0], "");
}

TEST(UrlParts, IpHostsCarryTheirAddress) {
    // Hex and shortened IPv4 forms are normalised: 0x7f is 127 and the last number, 1, fills the
    // remaining three bytes, giving 127.0.0.1.
    auto v4 = parse_url("https://0x7f.1/");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host().text, "127.0.0.1");
    EXPECT_EQ(v4->host().address, IpAddress::v4({127, 0, 0, 1}));

    // The dotted tail is rewritten in hex groups: 192.168 is c0a8 and 1.1 is 0101, printed without
    // its leading zero as 101. The address keeps all sixteen bytes and is not reduced to an IPv4
    // one.
    auto mapped = parse_url("https://[::ffff:192.168.1.1]:8443/");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->host().text, "[::ffff:c0a8:101]");
    EXPECT_EQ(mapped->host().address, IpAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 1}));
    EXPECT_EQ(mapped->port_or_default(), 8443);
}

TEST(UrlParts, WithoutFragmentDropsOnlyTheFragment) {
    // A fragment with text, an empty one after a bare "#", and none at all must end in the same
    // href, so no stray "#" may survive.
    for (const char* text : {"https://example.com/a?q#f", "https://example.com/a?q#", "https://example.com/a?q"}) {
        auto url = parse_url(text);
        ASSERT_TRUE(url) << text;
        const Url bare = url->without_fragment();
        EXPECT_EQ(bare.href(), "https://example.com/a?q") << text;
        EXPECT_EQ(bare.fragment(), std::nullopt);
        EXPECT_EQ(bare.query(), "q");
    }
}

TEST(UrlParts, RelativeResolutionKeepsTheBaseWhole) {
    auto base = parse_url("https://example.com/dir/file.png?x=1#top");
    ASSERT_TRUE(base);
    // Resolution drops "file.png" from the base path, then ".." removes "dir", leaving
    // "/other.png". The base's query and fragment do not carry over, and without a base the same
    // kind of text is refused.
    auto next = parse_url("../other.png", *base);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->href(), "https://example.com/other.png");
    EXPECT_EQ(base->href(), "https://example.com/dir/file.png?x=1#top");
    EXPECT_FALSE(parse_url("other.png"));
}

TEST(PercentEncoding, SetsDifferWhereTheStandardSays) {
    // One sample with a byte for each difference between the sets. "%" is left as it is in every
    // set, so "%\x01" becomes "%%01". Fragment escapes the backtick but not "#", Query the
    // reverse, and SpecialQuery differs from Query only in the apostrophe.
    const std::string text = "a b\"#<>?`{}'/:;=@[\\]^|%\x01\x7f\xc3\xbc";
    EXPECT_EQ(percent_encode(text, EncodeSet::C0Control), "a b\"#<>?`{}'/:;=@[\\]^|%%01%7F%C3%BC");
    EXPECT_EQ(percent_encode(text, EncodeSet::Fragment), "a%20b%22#%3C%3E?%60{}'/:;=@[\\]^|%%01%7F%C3%BC");
    EXPECT_EQ(percent_encode(text, EncodeSet::Query), "a%20b%22%23%3C%3E?`{}'/:;=@[\\]^|%%01%7F%C3%BC");
    EXPECT_EQ(percent_encode(text, EncodeSet::SpecialQuery), "a%20b%22%23%3C%3E?`{}%27/:;=@[\\]^|%%01%7F%C3%BC");
    EXPECT_EQ(percent_encode(text, EncodeSet::Path), "a%20b%22%23%3C%3E%3F%60%7B%7D'/:;=@[\\]^|%%01%7F%C3%BC");
    EXPECT_EQ(percent_encode(text, EncodeSet::Userinfo),
              "a%20b%22%23%3C%3E%3F%60%7B%7D'%2F%3A%3B%3D%40%5B%5C%5D%5E%7C%%01%7F%C3%BC");
}

TEST(PercentEncoding, DecodingLeavesMalformedEscapesAlone) {
    // Decoding is a single pass: "%2541" gives "%41" and stops there. In "%%41" the first "%" has
    // no two hex digits after it and stays, then "%41" becomes "A". The expected output is a
    // std::string because the result of "%00" is a NUL byte, which would end a C string.
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"%41%42c", "ABc"}, {"%c3%BC", "\xc3\xbc"}, {"%", "%"},   {"%4", "%4"},     {"%zz%4g", "%zz%4g"},
        {"a%", "a%"},       {"%%41", "%A"},         {"%00", std::string(1, '\0')}, {"%2541", "%41"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
    // Encoding then decoding gives the bytes back, whatever they are.
    std::string all;
    // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Both sides are decoded because the encoder leaves "%" alone. Here "%" is followed by "&", so
    // it is no escape and the right side equals the original bytes.
    EXPECT_EQ(percent_decode(percent_encode(all, EncodeSet::Userinfo)), percent_decode(all));
}

TEST(UrlBadInput, IllFormedUtf8ReadsAsReplacementCharacters) {
    // The lone \xff and the cut-off \xc3 each give one U+FFFD, and the "?" after \xc3 still starts
    // the query. The two bytes \xe2\x82 are one unfinished sequence and give a single replacement.
    auto url = parse_url("https://example.com/a\xff\xc3?\xe2\x82#\x80");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://example.com/a%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
    // In a host the same bytes are an error, whether raw or percent-encoded, instead of being
    // replaced.
    EXPECT_FALSE(parse_url("https://exa\xffmple.com/"));
    EXPECT_FALSE(parse_url("https://exa%FFmple.com/"));
}

TEST(UrlBadInput, FailuresExplainWithoutRepeatingTheInput) {
    for (const char* text : {"https://secret.example:99999/", "https://[secret::zz]/", "http://secret.example/",
                             "secret/path", "https://user@/", "https://secret%2f.example/"}) {
        auto url = parse_url(text);
        ASSERT_FALSE(url) << text;
        EXPECT_FALSE(url.error().text.empty());
        // An error message must not quote any part of the URL, since that text could carry a
        // password or a private host name.
        EXPECT_EQ(url.error().text.find("secret"), std::string::npos) << url.error().text;
    }
}

// Each finishes in time proportional to its size; a quadratic step would not finish at all.
TEST(UrlBadInput, MegabyteInputsStayLinear) {
    const std::size_t MB = 1 << 20;
    // Appends whole pieces until the size reaches `total`, so the result can run over by less than
    // one piece: "../" stops at 1048578 bytes for a total of 1048576. An empty piece would loop
    // forever.
    const auto repeat = [](std::string_view piece, std::size_t total) {
        std::string s;
        while (s.size() < total)
            s += piece;
        return s;
    };
    // Length alone is no reason to refuse. A megabyte of zeros before 8443 is still port 8443,
    // while a megabyte of nines is out of range. Surplus slashes or backslashes before the host
    // are skipped, and tabs in front and spaces behind are stripped.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"https://example.com/" + repeat("a/", MB), true},
        {"https://example.com/" + repeat("../", MB), true},
        {"https://example.com/" + repeat("%2e%2E/x/", MB), true},
        {"https://example.com/?" + repeat("\xc3\xbc ", MB) + "#" + repeat("`", MB), true},
        {"https://" + repeat("a", MB) + ".com/", true},
        {"https://" + repeat("Ab.", MB) + "com/", true},
        {"https://" + repeat("%41", MB) + "/", true},
        {"https://" + repeat("u", MB) + ":" + repeat("p", MB) + "@example.com/", true},
        {"https://" + repeat("a@", MB) + "example.com/", true},
        {"https://example.com:" + repeat("0", MB) + "8443/", true},
        {"https://example.com:" + repeat("9", MB) + "/", false},
        {"https://" + repeat("\xc3\xbc", MB) + ".com/", false},
        {"https://xn--" + repeat("a", MB) + ".com/", false},
        {"https://" + repeat("@", MB), false},
        {"https://[" + repeat(":", MB) + "]/", false},
        {"https://[" + repeat("1:", MB) + "]/", false},
        {"https://" + repeat("1.", MB) + "/", false},
        {"https://" + repeat("0", MB) + "/", true},
        {"https:" + repeat("/", MB) + "example.com/", true},
        {repeat("\t", MB) + "https://example.com/" + repeat(" ", MB), true},
        {repeat("h", MB), false},
        {"https://" + repeat("\\", MB) + "x", true},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.text);
        EXPECT_EQ(url.has_value(), c.accepted) << c.text.substr(0, 40);
    }
}

// Names handed to UTS #46 are capped; the ASCII names that need no mapping are not.
TEST(UrlBadInput, LongInternationalNamesStopAtTheCap) {
    std::string under = "https://";
    while (under.size() + 2 + 5 < 8 + detail::MAX_IDNA_INPUT)
        under += "\xc3\xbc";
    auto accepted = parse_url(under + ".com/");
    ASSERT_TRUE(accepted);
    // The href now holds the ASCII form of the name, so parsing it again must succeed and change
    // nothing.
    auto again = parse_url(accepted->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->href(), accepted->href());
    EXPECT_FALSE(parse_url(under + "\xc3\xbc\xc3\xbc.com/"));
}

// Short labels each take "xn--" and a suffix in ASCII: a name under the cap in UTF-8 can pass
// it as written, and would then be refused when that text is parsed again.
TEST(UrlBadInput, NamesLongerInAsciiThanTheCapAreRefused) {
    std::string host;
    // Each turn adds four bytes, and the reserve of 8 keeps the name under the cap even after
    // "com". In ASCII each label takes at least eight: "xn--", "a-", one or more digits and the
    // dot.
    while (host.size() + 8 < detail::MAX_IDNA_INPUT)
        host += "a\xd0\xb6.";
    host += "com";
    auto url = parse_url("https://" + host + "/");
    // Entered only when the name was accepted, to report whether its href survives a second parse;
    // the expectation below fails in that case anyway.
    if (url) {
        auto again = parse_url(url->href());
        ASSERT_TRUE(again) << url->href().substr(0, 60);
        EXPECT_EQ(again->href(), url->href());
    }
    EXPECT_FALSE(url);
}

}  // namespace
}  // namespace morv::net
