// URL parsing compared with Node's WHATWG URL: a table of references, Location values and
// bases with the hrefs both must give, then thousands of generated references mixing the same
// pieces, where both must give the same href or both refuse.
#include "platform/net/net.hpp"

#include "base/utf8.hpp"
#include "platform/net/testing/node_url.hpp"

#include <gtest/gtest.h>

#include <random>

namespace morv::net {
namespace {

using testing::NodeCase;

constexpr const char* B1 = "https://example.com/dir/file.png?x=1#top";
constexpr const char* B2 = "https://h.example:8443/a/b/c";

struct Row {
    const char* input;
    const char* base;  // nullptr: parsed without a base
    const char* href;  // nullptr: refused
};

// clang-format off
const Row ROWS[] = {
    // IPv4 number forms: one to four parts, hex and octal, the last part spanning the rest.
    {"https://127.1/", nullptr, "https://127.0.0.1/"},
    {"https://0x7f.0.0.1/", nullptr, "https://127.0.0.1/"},
    {"https://0177.0.0.1/", nullptr, "https://127.0.0.1/"},
    {"https://2130706433/", nullptr, "https://127.0.0.1/"},
    {"https://4294967295/", nullptr, "https://255.255.255.255/"},
    {"https://4294967296/", nullptr, nullptr},
    {"https://1.2.65535/", nullptr, "https://1.2.255.255/"},
    {"https://1.2.65536/", nullptr, nullptr},
    {"https://1.2.3.256/", nullptr, nullptr},
    {"https://1.2.3.4.5/", nullptr, nullptr},
    {"https://0x100000000/", nullptr, nullptr},
    {"https://0x/", nullptr, "https://0.0.0.0/"},
    {"https://1.2.3.4./", nullptr, "https://1.2.3.4/"},
    {"https://1.2.3.4../", nullptr, "https://1.2.3.4../"},
    {"https://foo.0x4/", nullptr, nullptr},
    {"https://foo.09/", nullptr, nullptr},
    {"https://foo.1a/", nullptr, "https://foo.1a/"},
    // Scheme and host case, default and other ports.
    {"HTTPS://EXAMPLE.com:443/a#f", nullptr, "https://example.com/a#f"},
    {"https://example.com:8443/", nullptr, "https://example.com:8443/"},
    {"https://example.com:0443/", nullptr, "https://example.com/"},
    {"https://example.com:/", nullptr, "https://example.com/"},
    {"https://example.com:65536/", nullptr, nullptr},
    {"https://example.com:44a/", nullptr, nullptr},
    {"https://example.com./", nullptr, "https://example.com./"},
    // International names through UTS #46.
    {"https://bücher.example/", nullptr, "https://xn--bcher-kva.example/"},
    {"https://faß.de/", nullptr, "https://xn--fa-hia.de/"},
    {"https://例え.テスト/", nullptr, "https://xn--r8jz45g.xn--zckzah/"},
    {"https://ｅｘａｍｐｌｅ．ｃｏｍ/", nullptr, "https://example.com/"},
    {"https://１２７.０.０.１/", nullptr, "https://127.0.0.1/"},
    {"https://xn--nxasmq6b.com/", nullptr, "https://xn--nxasmq6b.com/"},
    {"https://XN--BCHER-KVA.example/", nullptr, "https://xn--bcher-kva.example/"},
    {"https://xn--a.com/", nullptr, nullptr},
    {"https://a\u200Db.com/", nullptr, nullptr},
    {"https://مثال.إختبار/", nullptr, "https://xn--mgbh0fb.xn--kgbechtv/"},
    {"https://☕.us/", nullptr, "https://xn--53h.us/"},
    {"https://ÉXAMPLE.com/", nullptr, "https://xn--xample-9ua.com/"},
    {"https://%C3%A9xample.com/", nullptr, "https://xn--xample-9ua.com/"},
    {"https://a\u00ADb.com/", nullptr, "https://ab.com/"},
    {"https://%C2%AD/", nullptr, nullptr},
    {"https://-a-.example/", nullptr, "https://-a-.example/"},
    {"https://ab--cd.example/", nullptr, "https://ab--cd.example/"},
    {"https://a..b/", nullptr, "https://a..b/"},
    // Percent-decoding and forbidden code points in hosts.
    {"https://ex%61mple.com/", nullptr, "https://example.com/"},
    {"https://ex%2Fample.com/", nullptr, nullptr},
    {"https://%zz.com/", nullptr, nullptr},
    {"https://exa mple.com/", nullptr, nullptr},
    {"https://exa<mple.com/", nullptr, nullptr},
    {"https://exa^mple.com/", nullptr, nullptr},
    {"https://ex%00ample.com/", nullptr, nullptr},
    // IPv6 with compression and embedded IPv4; no zones.
    {"https://[::1]/", nullptr, "https://[::1]/"},
    {"https://[::ffff:192.168.1.1]/", nullptr, "https://[::ffff:c0a8:101]/"},
    {"https://[0:0:0:0:0:0:0:1]/", nullptr, "https://[::1]/"},
    {"https://[1:0:0:2:0:0:0:3]/", nullptr, "https://[1:0:0:2::3]/"},
    {"https://[1:2:3:4:5:6:7:8]/", nullptr, "https://[1:2:3:4:5:6:7:8]/"},
    {"https://[::ABCD:EF]/", nullptr, "https://[::abcd:ef]/"},
    {"https://[::1.2.3.4]/", nullptr, "https://[::102:304]/"},
    {"https://[::1]:8443/", nullptr, "https://[::1]:8443/"},
    {"https://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
    {"https://[::1%25eth0]/", nullptr, nullptr},
    {"https://[fe80::1%eth0]/", nullptr, nullptr},
    {"https://[::1/", nullptr, nullptr},
    {"https://[1::2::3]/", nullptr, nullptr},
    {"https://[::1.2.3]/", nullptr, nullptr},
    {"https://[::01.2.3.4]/", nullptr, nullptr},
    {"https://[::1]x/", nullptr, nullptr},
    {"https://[]/", nullptr, nullptr},
    {"https://[:1]/", nullptr, nullptr},
    // Paths, queries and fragments: percent-encode sets and dot segments.
    {"https://example.com/a b/ü/%41/%zz/{x}`^|", nullptr, "https://example.com/a%20b/%C3%BC/%41/%zz/%7Bx%7D%60^|"},
    {"https://example.com/?a b'c\"<>#f g`\"<>", nullptr, "https://example.com/?a%20b%27c%22%3C%3E#f%20g%60%22%3C%3E"},
    {"https://example.com?ü#ü", nullptr, "https://example.com/?%C3%BC#%C3%BC"},
    {"https://example.com/a/./b/../c", nullptr, "https://example.com/a/c"},
    {"https://example.com/a/%2e/b/%2E%2e/c", nullptr, "https://example.com/a/c"},
    {"https://example.com/..", nullptr, "https://example.com/"},
    {"https://example.com/a/..", nullptr, "https://example.com/"},
    {"https://example.com/a/..?q", nullptr, "https://example.com/?q"},
    {"https://example.com/a/.#f", nullptr, "https://example.com/a/#f"},
    {"https://example.com/.%2E/x", nullptr, "https://example.com/x"},
    // Backslashes, tabs, line breaks and surrounding controls.
    {"https:\\\\example.com\\a\\b", nullptr, "https://example.com/a/b"},
    {"https://exa\tmple.com/a\nb", nullptr, "https://example.com/ab"},
    {"  https://example.com/  ", nullptr, "https://example.com/"},
    {"\x01https://example.com/\x1f", nullptr, "https://example.com/"},
    // User parts.
    {"https://user:pa ss@example.com/", nullptr, "https://user:pa%20ss@example.com/"},
    {"https://@example.com/", nullptr, "https://example.com/"},
    {"https://:@example.com/", nullptr, "https://example.com/"},
    {"https://a@b@example.com/", nullptr, "https://a%40b@example.com/"},
    {"https://u:p:q@example.com/", nullptr, "https://u:p%3Aq@example.com/"},
    {"https://user@/", nullptr, nullptr},
    // Slashes after the scheme, empty authorities, other schemes, no scheme.
    {"https:example.com", nullptr, "https://example.com/"},
    {"https:/example.com", nullptr, "https://example.com/"},
    {"https:///example.com", nullptr, "https://example.com/"},
    {"https://", nullptr, nullptr},
    {"https:", nullptr, nullptr},
    {"http://example.com/", nullptr, nullptr},
    {"ftp://example.com/", nullptr, nullptr},
    {"example.com", nullptr, nullptr},
    {"//example.com/", nullptr, nullptr},
    // Relative references and Location values against a base.
    {"/abs.png", B1, "https://example.com/abs.png"},
    {"other.png", B1, "https://example.com/dir/other.png"},
    {"../up.png", B1, "https://example.com/up.png"},
    {"../../../../up.png", B1, "https://example.com/up.png"},
    {"./", B1, "https://example.com/dir/"},
    {".", B1, "https://example.com/dir/"},
    {"..", B1, "https://example.com/"},
    {"a/b/../../c", B1, "https://example.com/dir/c"},
    {"%2e%2e/x", B1, "https://example.com/x"},
    {"?y=2", B1, "https://example.com/dir/file.png?y=2"},
    {"#frag", B1, "https://example.com/dir/file.png?x=1#frag"},
    {"", B1, "https://example.com/dir/file.png?x=1"},
    {"?", B1, "https://example.com/dir/file.png?"},
    {"#", B1, "https://example.com/dir/file.png?x=1#"},
    {"a?b#c", B1, "https://example.com/dir/a?b#c"},
    {"  /spaced.png ", B1, "https://example.com/spaced.png"},
    {"https:other.png", B1, "https://example.com/dir/other.png"},
    {"HTTPS://other.example/", B1, "https://other.example/"},
    {"//cdn.example.net/i.png", B1, "https://cdn.example.net/i.png"},
    {"//user@cdn.example.net/", B1, "https://user@cdn.example.net/"},
    {"//[::ffff:192.168.1.1]/", B1, "https://[::ffff:c0a8:101]/"},
    {"//127.1/", B1, "https://127.0.0.1/"},
    {"//h:80/x", B1, "https://h:80/x"},
    {"\\\\cdn.example.net\\x", B1, "https://cdn.example.net/x"},
    {"/\\cdn.example.net/x", B1, "https://cdn.example.net/x"},
    {"///x", B1, "https://x/"},
    {"//", B1, nullptr},
    {"//:443/", B1, nullptr},
    {"http://x/", B1, nullptr},
    {"mailto:a@b", B1, nullptr},
    {"d", B2, "https://h.example:8443/a/b/d"},
    {"//h.example/x", B2, "https://h.example/x"},
    {"?q", B2, "https://h.example:8443/a/b/c?q"},
    {"/", B2, "https://h.example:8443/"},
    {"https:", B2, "https://h.example:8443/a/b/c"},
    {"https:?z", B2, "https://h.example:8443/a/b/c?z"},
};
// clang-format on

std::optional<std::string> ours(const NodeCase& c) {
    std::optional<Url> base;
    if (c.base) {
        auto b = parse_url(*c.base);
        if (!b)
            return "(base refused: " + b.error().text + ")";
        base = std::move(*b);
    }
    const Result<Url> url = base ? parse_url(c.input, *base) : parse_url(c.input);
    if (!url)
        return std::nullopt;
    return url->href();
}

std::string show(const std::optional<std::string>& href) { return href ? *href : "(refused)"; }

std::string describe(const NodeCase& c) {
    return testing::json_string(c.input) + (c.base ? " against " + *c.base : "");
}

std::vector<std::optional<std::string>> run_node(const std::vector<NodeCase>& cases) {
    auto node = testing::node_hrefs(cases);
    EXPECT_EQ(node.size(), cases.size()) << "Node could not be run; scripts/install-deps installs Debian's nodejs";
    return node;
}

TEST(UrlNode, TableGivesTheExpectedHrefsAsNodeDoes) {
    std::vector<NodeCase> cases;
    for (const Row& r : ROWS)
        cases.push_back({r.input, r.base ? std::optional<std::string>(r.base) : std::nullopt});
    const auto node = run_node(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::optional<std::string> expected =
            ROWS[i].href ? std::optional<std::string>(ROWS[i].href) : std::nullopt;
        EXPECT_EQ(show(ours(cases[i])), show(expected)) << describe(cases[i]);
        if (i < node.size()) {
            EXPECT_EQ(show(node[i]), show(expected)) << "Node on " << describe(cases[i]);
        }
    }
}

// Where Node's own IDNA is more lenient than UTS #46 and ICU, which Node accepts: in a domain
// with right-to-left text every label must begin with a letter (CheckBidi, rule 1), and
// Arabic-Indic digits count as right-to-left text.
TEST(UrlNode, BidiRuleRefusesWhereNodeIsLenient) {
    EXPECT_FALSE(parse_url("https://1\u05D0.com/"));
    EXPECT_FALSE(parse_url("https://\u0661\u0662\u0663.com/"));
    auto hebrew = parse_url("https://\u05D0\u05D1.com/");
    ASSERT_TRUE(hebrew);
    EXPECT_EQ(hebrew->href(), "https://xn--4dbc.com/");
}

// ---- Generated references ----

template <std::size_t N>
const char* pick(std::mt19937& rng, const char* const (&options)[N]) {
    return options[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

const char* const PREFIXES[] = {"https://", "https://", "https://", "HTTPS://", "hTtPs:\\\\", "https:", "https:/",
                                "https:///", "//", "//", "/", "", "http://", " https://", "\thttps://", "https:\\/"};
const char* const USERINFO[] = {"", "", "", "", "", "user@", "u:p@", "@", ":@", "a@b@", "us er@", "%40@"};
const char* const HOSTS[] = {
    "example.com", "EXAMPLE.com", "127.1", "0x7f.0.0.1", "0177.1", "2130706433", "4294967296", "1.2.3.4.",
    "[::1]", "[::ffff:192.168.1.1]", "[1::2:3]", "[::1%25x]", "[0:0::0:1]", "bücher.example", "faß.de",
    "ｅｘａｍｐｌｅ．ｃｏｍ", "xn--nxasmq6b.com", "xn--a.com", "ex%61mple.com", "ex%2fmple", "a..b", "exa mple",
    "☕.us", "", "a\u200Db.com", "例え.テスト", "a.b.c.d.e", "0x", "foo.09", "foo.0x10", "1.2.3.4.5",
    "%C3%A9.fr", "a%", "Ab-C.example.", "[::1]:x", "0.0.0.0", "255.255.255.255"};
const char* const PORTS[] = {"", "", "", ":443", ":8443", ":0443", ":", ":80", ":65536", ":x", ":00000000000443"};
const char* const SEGMENTS[] = {"a", "img.png", ".", "..", "%2e", "%2E%2e", ".%2E", "a b", "ü", "%41", "{x}",
                                "`", "^", "", "\\b", "c\td", "@", ":", "%zz", "é\"<>"};
const char* const QUERIES[] = {"", "", "", "?q=1", "?a b'\"<>", "?ü", "?", "?x=/..", "?`{}"};
const char* const FRAGMENTS[] = {"", "", "", "#f", "#a b`", "#ü", "#", "#x#y"};
const char* const BASES[] = {nullptr, B1, B2};

std::string generated_reference(std::mt19937& rng) {
    std::string s = pick(rng, PREFIXES);
    const bool authority = s.find("//") != std::string::npos || s.find("\\\\") != std::string::npos ||
                           s == "https:" || s == "https:/" || s == "https:\\/";
    if (authority) {
        s += pick(rng, USERINFO);
        s += pick(rng, HOSTS);
        s += pick(rng, PORTS);
    }
    const int segments = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < segments; ++i) {
        if (i > 0 || authority || rng() % 2)
            s += '/';
        s += pick(rng, SEGMENTS);
    }
    s += pick(rng, QUERIES);
    s += pick(rng, FRAGMENTS);
    // Now and then a stray tab, line break, space or backslash, between code points.
    if (rng() % 6 == 0 && !s.empty()) {
        static const char STRAY[] = {'\t', '\n', '\r', ' ', '\\'};
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size())(rng);
        while (!utf8::is_boundary(s, at))
            --at;
        s.insert(at, 1, STRAY[rng() % sizeof STRAY]);
    }
    return s;
}

TEST(UrlNode, GeneratedReferencesAgreeWithNode) {
    std::mt19937 rng(20240611);
    std::vector<NodeCase> cases;
    for (int i = 0; i < 4000; ++i) {
        const char* base = pick(rng, BASES);
        cases.push_back({generated_reference(rng), base ? std::optional<std::string>(base) : std::nullopt});
    }
    const auto node = run_node(cases);
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < node.size(); ++i) {
        const auto mine = ours(cases[i]);
        EXPECT_EQ(show(mine), show(node[i])) << describe(cases[i]);
        if (mine) {
            ++accepted;
            // The href is the remote image's identity: it must read back as itself.
            auto again = parse_url(*mine);
            ASSERT_TRUE(again) << *mine;
            EXPECT_EQ(again->href(), *mine);
        }
    }
    // Both outcomes must be well represented, or the comparison proves little.
    EXPECT_GT(accepted, cases.size() / 4);
    EXPECT_LT(accepted, cases.size() * 3 / 4);
}

}  // namespace
}  // namespace morv::net
