// Redirect targets: Location values against the URL that answered, and the kind each
// refusal gets.
#include "app/remote_images/address_policy.hpp"
#include "app/remote_images/testing/outcome.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;
using testing::outcome;
using testing::refused;

RemoteUrl current() {
    auto url = validate_image_reference("https://img.example.com/photos/2024/cat.png?size=large");
    EXPECT_TRUE(url);
    return *url;
}

struct Row {
    std::string location;
    std::string expected;  // the next hop's href, or "!Kind"
};

void check_rows(const std::vector<Row>& rows) {
    const RemoteUrl from = current();
    for (const Row& r : rows)
        EXPECT_EQ(outcome(check_redirect_target(r.location, from)), r.expected) << "Location: " << r.location;
}

TEST(RemoteRedirect, RelativeValuesResolveAgainstTheCurrentUrl) {
    check_rows({
        {"/other/dog.png", "https://img.example.com/other/dog.png"},
        {"dog.png", "https://img.example.com/photos/2024/dog.png"},
        {"../dog.png", "https://img.example.com/photos/dog.png"},
        {"../../../../dog.png", "https://img.example.com/dog.png"},
        {"./", "https://img.example.com/photos/2024/"},
        {"?size=small", "https://img.example.com/photos/2024/cat.png?size=small"},
        {"#part", "https://img.example.com/photos/2024/cat.png?size=large"},
        {"dog.png#part", "https://img.example.com/photos/2024/dog.png"},
        {"/a b.png", "https://img.example.com/a%20b.png"},
        {"//cdn.example.net/cat.png", "https://cdn.example.net/cat.png"},
        {"//CDN.Example.NET:443/cat.png", "https://cdn.example.net/cat.png"},
        {"//cdn.example.net:8443/cat.png", "https://cdn.example.net:8443/cat.png"},
        {"//cdn.example.net/a@b.png", "https://cdn.example.net/a@b.png"},
        // An IP host passes here; the fetch judges its address before connecting.
        {"//127.1/x.png", "https://127.0.0.1/x.png"},
        {"//[::1]/x.png", "https://[::1]/x.png"},
    });
}

TEST(RemoteRedirect, AbsoluteValuesGoThroughTheReferenceCheck) {
    check_rows({
        {"https://other.example/x.png", "https://other.example/x.png"},
        {"HTTPS://Other.Example/x.png#f", "https://other.example/x.png"},
        {"https://other.example:8443/x.png", "https://other.example:8443/x.png"},
        {"http://img.example.com/photos/2024/cat.png", refused(Kind::Scheme)},
        {"ftp://img.example.com/cat.png", refused(Kind::Scheme)},
        {"data:image/png;base64,iVBORw0KGgo=", refused(Kind::Scheme)},
        {"javascript:alert(1)", refused(Kind::Scheme)},
        {"file:///etc/passwd", refused(Kind::Scheme)},
        // A relative reference by the URL rules, but written with a scheme.
        {"https:dog.png", refused(Kind::Scheme)},
        {"https://other.example:8080/x.png", refused(Kind::Port)},
        {"https://other.example:80/x.png", refused(Kind::Port)},
        {"https://user@other.example/x.png", refused(Kind::InvalidUrl)},
        {"https://other.example:99999/", refused(Kind::InvalidUrl)},
        {"https:///x.png", refused(Kind::InvalidUrl)},
    });
}

TEST(RemoteRedirect, SchemeRelativeUserPartsAreInvalid) {
    check_rows({
        {"//user@cdn.example.net/cat.png", refused(Kind::InvalidUrl)},
        {"//user:secret@cdn.example.net/cat.png", refused(Kind::InvalidUrl)},
        {"//@cdn.example.net/", refused(Kind::InvalidUrl)},
        {"//cdn.example.net:80/cat.png", refused(Kind::Port)},
        {"//cdn.example.net:65536/cat.png", refused(Kind::Redirect)},
        {"//", refused(Kind::Redirect)},
        {"//:443/", refused(Kind::Redirect)},
        {"//exa mple.com/", refused(Kind::Redirect)},
    });
}

TEST(RemoteRedirect, UnusableValuesAreRedirectErrors) {
    check_rows({
        {"", refused(Kind::Redirect)},
        {"///evil.example/x.png", refused(Kind::Redirect)},
        {"////evil.example/x.png", refused(Kind::Redirect)},
        {"/caf\xC3\xA9.png", refused(Kind::Redirect)},
        {"https://b\xC3\xBC" "cher.example/", refused(Kind::Redirect)},
        {"/a\x7F", refused(Kind::Redirect)},
        {"/a\x80", refused(Kind::Redirect)},
        {"/a\tb.png", refused(Kind::Redirect)},
        {"/a\nb.png", refused(Kind::Redirect)},
        {"/a\r\n", refused(Kind::Redirect)},
        {std::string("/a\0b", 4), refused(Kind::Redirect)},
        {" /x.png", refused(Kind::Redirect)},
        {"/x.png ", refused(Kind::Redirect)},
        {" ", refused(Kind::Redirect)},
        {"/a\\b.png", refused(Kind::Redirect)},
        {"\\\\evil.example\\x", refused(Kind::Redirect)},
        {"\t", refused(Kind::Redirect)},
    });
}

// Megabyte Location values are judged in time proportional to their size.
TEST(RemoteRedirect, MegabyteValuesStayLinear) {
    const std::size_t MB = 1 << 20;
    const RemoteUrl from = current();
    const std::string path(MB, 'a');
    EXPECT_EQ(outcome(check_redirect_target("/" + path, from)), "https://img.example.com/" + path);
    EXPECT_EQ(outcome(check_redirect_target("/" + path + "\xC3\xA9", from)), refused(Kind::Redirect));
    EXPECT_EQ(outcome(check_redirect_target(std::string(MB, '/'), from)), refused(Kind::Redirect));
    std::string ups;
    for (std::size_t i = 0; i < MB / 3; ++i)
        ups += "../";
    EXPECT_EQ(outcome(check_redirect_target(ups + "x", from)), "https://img.example.com/x");
    EXPECT_EQ(outcome(check_redirect_target("//" + std::string(MB, '@'), from)), refused(Kind::InvalidUrl));
    EXPECT_EQ(outcome(check_redirect_target(std::string(MB, ':'), from)), refused(Kind::Scheme));
}

}  // namespace
}  // namespace morv
