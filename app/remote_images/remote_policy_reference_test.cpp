// The reference check: which image references become remote URLs, which URL, and which kind
// of refusal the others get. Clean text, and hosts that are IP addresses.
#include "app/remote_images/address_policy.hpp"
#include "app/remote_images/testing/outcome.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;
using testing::outcome;
using testing::refused;

struct Row {
    std::string reference;
    std::string expected;  // the href, or "!Kind"
};

void check_rows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        const auto result = validate_image_reference(r.reference);
        EXPECT_EQ(outcome(result), r.expected) << "reference: " << r.reference;
        if (result) {
            // The href is the image's identity: checking it again changes nothing.
            EXPECT_EQ(outcome(validate_image_reference(result->href())), result->href());
            EXPECT_FALSE(result->url().fragment());
        }
    }
}

TEST(RemoteReference, FragmentsCaseAndPortsFoldToOneUrl) {
    const std::string same = "https://images.example.com/a/cat.png?v=2";
    check_rows({
        {"https://images.example.com/a/cat.png?v=2", same},
        {"https://images.example.com/a/cat.png?v=2#top", same},
        {"https://images.example.com/a/cat.png?v=2#", same},
        {"HTTPS://Images.EXAMPLE.com/a/cat.png?v=2#x", same},
        {"hTtPs://images.example.com:443/a/cat.png?v=2", same},
        {"https://images.example.com:0443/a/./b/../cat.png?v=2", same},
        {"https://images.ex%61mple.com/a/cat.png?v=2", same},
        {"https://images.example.com./a/cat.png", "https://images.example.com./a/cat.png"},
        {"https://images.example.com:8443/cat.png", "https://images.example.com:8443/cat.png"},
        {"https://images.example.com:/cat.png", "https://images.example.com/cat.png"},
        {"https://images.example.com", "https://images.example.com/"},
        {"https://B\xC3\xBC" "cher.example/x.png", "https://xn--bcher-kva.example/x.png"},
        {"https://example.com/caf\xC3\xA9 au lait.png", "https://example.com/caf%C3%A9%20au%20lait.png"},
        {"https://example.com/a\xC2\xA0" "b", "https://example.com/a%C2%A0b"},
    });
}

TEST(RemoteReference, OtherPortsAreRefused) {
    check_rows({
        {"https://example.com:80/a.png", refused(Kind::Port)},
        {"https://example.com:8080/a.png", refused(Kind::Port)},
        {"https://example.com:0/a.png", refused(Kind::Port)},
        {"https://example.com:444/a.png", refused(Kind::Port)},
        {"https://example.com:8444/a.png", refused(Kind::Port)},
        {"https://example.com:65535/a.png", refused(Kind::Port)},
        {"https://[2001:db8::1]:22/", refused(Kind::Port)},
        // Not a port the URL rules can read at all.
        {"https://example.com:65536/a.png", refused(Kind::InvalidUrl)},
        {"https://example.com:443x/a.png", refused(Kind::InvalidUrl)},
    });
}

TEST(RemoteReference, OnlyHttpsAddressesPassTheSchemeTest) {
    check_rows({
        {"", refused(Kind::Scheme)},
        {"cat.png", refused(Kind::Scheme)},
        {"/images/cat.png", refused(Kind::Scheme)},
        {"//example.com/cat.png", refused(Kind::Scheme)},
        {"http://example.com/cat.png", refused(Kind::Scheme)},
        {"ftp://example.com/cat.png", refused(Kind::Scheme)},
        {"file:///etc/passwd", refused(Kind::Scheme)},
        {"data:image/png;base64,iVBORw0KGgo=", refused(Kind::Scheme)},
        {"httpss://example.com/", refused(Kind::Scheme)},
        {"xhttps://example.com/", refused(Kind::Scheme)},
        {"https:/example.com/", refused(Kind::Scheme)},
        {"https:example.com/", refused(Kind::Scheme)},
        {"https//example.com/", refused(Kind::Scheme)},
        {"https:\\\\example.com/", refused(Kind::Scheme)},
        {"http://x/?next=https://example.com/", refused(Kind::Scheme)},
        // A leading space or tab moves the "://" off byte 5.
        {" https://example.com/cat.png", refused(Kind::Scheme)},
        {"\thttps://example.com/cat.png", refused(Kind::Scheme)},
    });
}

TEST(RemoteReference, UserPartsAndEmptyAuthoritiesAreInvalid) {
    check_rows({
        {"https://user@example.com/a.png", refused(Kind::InvalidUrl)},
        {"https://user:secret@example.com/a.png", refused(Kind::InvalidUrl)},
        {"https://@example.com/a.png", refused(Kind::InvalidUrl)},
        {"https://:@example.com/a.png", refused(Kind::InvalidUrl)},
        {"https://example.com@evil.example/", refused(Kind::InvalidUrl)},
        {"https://a@b@example.com/", refused(Kind::InvalidUrl)},
        {"https://", refused(Kind::InvalidUrl)},
        {"https:///example.com/a.png", refused(Kind::InvalidUrl)},
        {"https://?q=1", refused(Kind::InvalidUrl)},
        {"https://#f", refused(Kind::InvalidUrl)},
        // After the authority an "@" is only text.
        {"https://example.com/a@b.png", "https://example.com/a@b.png"},
        {"https://example.com?by=@me", "https://example.com/?by=@me"},
        {"https://example.com#@x", "https://example.com/"},
    });
}

TEST(RemoteReference, UncleanTextIsInvalid) {
    check_rows({
        {"https://example.com/cat.png ", refused(Kind::InvalidUrl)},
        {"https://example.com\\cat.png", refused(Kind::InvalidUrl)},
        {"https://example.com/a\\b.png", refused(Kind::InvalidUrl)},
        {"https://exa\tmple.com/cat.png", refused(Kind::InvalidUrl)},
        {"https://example.com/cat\t.png", refused(Kind::InvalidUrl)},
        {"https://example.com/cat\n.png", refused(Kind::InvalidUrl)},
        {"https://example.com/cat\r\n", refused(Kind::InvalidUrl)},
        {"https://example.com/\x7F", refused(Kind::InvalidUrl)},
        {"https://example.com/\xC2\x85", refused(Kind::InvalidUrl)},
        {"https://example.com/\xC2\x9F", refused(Kind::InvalidUrl)},
        {std::string("https://example.com/\0", 21), refused(Kind::InvalidUrl)},
        {"https://example.com/\xFF", refused(Kind::InvalidUrl)},
        // Text the URL rules refuse.
        {"https://exa mple.com/", refused(Kind::InvalidUrl)},
        {"https://[::1/", refused(Kind::InvalidUrl)},
        {"https://[fe80::1%25eth0]/", refused(Kind::InvalidUrl)},
        {"https://[fe80::1%eth0]/", refused(Kind::InvalidUrl)},
        {"https://4294967296/", refused(Kind::InvalidUrl)},
        {"https://xn--a.com/", refused(Kind::InvalidUrl)},
        {"https://a\u200Db.com/", refused(Kind::InvalidUrl)},
        {"https://ex%2Fample.com/", refused(Kind::InvalidUrl)},
        {"https://%C2%AD/", refused(Kind::InvalidUrl)},
    });
}

TEST(RemoteReference, CleanTextRules) {
    const struct {
        std::string text;
        bool clean;
    } rows[] = {
        {"", true},
        {"a b", true},
        {"\xC2\xA0", true},
        {"\xEF\xBF\xBD", true},
        {"caf\xC3\xA9", true},
        {" a", false},
        {"a ", false},
        {" ", false},
        {"a\\b", false},
        {"a\tb", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"\x1F", false},
        {"\x7F", false},
        {"\xC2\x80", false},
        {"\xC2\x9F", false},
        {"\xFF", false},
        {"\xC3", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(is_clean_url_text(r.text), r.clean) << testing::outcome(validate_image_reference(r.text)) << " for \""
                                                      << r.text << "\"";
}

TEST(RemoteReference, IpHostsAreJudgedWithoutResolving) {
    const struct {
        const char* reference;
        const char* href;
        bool is_public;
    } rows[] = {
        {"https://127.0.0.1/a.png", "https://127.0.0.1/a.png", false},
        {"https://127.1/a.png", "https://127.0.0.1/a.png", false},
        {"https://2130706433/a.png", "https://127.0.0.1/a.png", false},
        {"https://0x7f.0.0.1/a.png", "https://127.0.0.1/a.png", false},
        {"https://[::1]/a.png", "https://[::1]/a.png", false},
        {"https://10.1.2.3/a.png", "https://10.1.2.3/a.png", false},
        {"https://[::ffff:192.168.1.1]/a.png", "https://[::ffff:c0a8:101]/a.png", false},
        {"https://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "https://127.0.0.1/", false},
        {"https://[::ffff:8.8.8.8]/a.png", "https://[::ffff:808:808]/a.png", true},
        {"https://8.8.8.8:8443/a.png", "https://8.8.8.8:8443/a.png", true},
        {"https://[2606:4700::1]/", "https://[2606:4700::1]/", true},
    };
    for (const auto& r : rows) {
        const auto url = validate_image_reference(r.reference);
        ASSERT_TRUE(url) << r.reference;
        EXPECT_EQ(url->href(), r.href);
        const auto addresses = ip_literal_addresses(*url);
        ASSERT_TRUE(addresses) << r.reference;
        if (!r.is_public) {
            ASSERT_FALSE(*addresses) << r.reference;
            EXPECT_EQ(remote_image_debug(addresses->error()), "PrivateAddress");
            continue;
        }
        ASSERT_TRUE(*addresses) << r.reference;
        ASSERT_EQ((*addresses)->size(), 1u);
        EXPECT_EQ((*addresses)->front().ip, url->host().address);
        EXPECT_EQ((*addresses)->front().port, url->port());
    }
    const auto named = validate_image_reference("https://one.one.one.one/");
    ASSERT_TRUE(named);
    EXPECT_FALSE(ip_literal_addresses(*named).has_value());
}

// Megabyte references are judged in time proportional to their size.
TEST(RemoteReference, MegabyteReferencesStayLinear) {
    const std::size_t MB = 1 << 20;
    const std::string path(MB, 'a');
    EXPECT_EQ(outcome(validate_image_reference("https://example.com/" + path)), "https://example.com/" + path);
    EXPECT_EQ(outcome(validate_image_reference("https://" + std::string(MB, '@'))), refused(Kind::InvalidUrl));
    EXPECT_EQ(outcome(validate_image_reference("https://example.com/" + path + "\t")), refused(Kind::InvalidUrl));
    EXPECT_EQ(outcome(validate_image_reference(std::string(MB, ':') + "//")), refused(Kind::Scheme));
    EXPECT_EQ(outcome(validate_image_reference("https://example.com:" + std::string(MB, '9'))), refused(Kind::InvalidUrl));
    std::string idn = "https://";
    for (std::size_t i = 0; i < MB / 2; ++i)
        idn += "\xC3\xBC";
    EXPECT_EQ(outcome(validate_image_reference(idn + "/")), refused(Kind::InvalidUrl));
}

}  // namespace
}  // namespace morv
