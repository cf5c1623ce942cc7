// The texts and names of every remote image error, in their declared order.
#include "app/remote_images/errors.hpp"
#include "app/remote_images/io_error.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;

TEST(RemoteImageErrors, EveryKindHasItsTextAndName) {
    const struct {
        Kind kind;
        int number;
        const char* name;
        const char* text;
    } rows[] = {
        {Kind::Scheme, 0, "Scheme", "Only HTTPS remote images are supported"},
        {Kind::InvalidUrl, 1, "InvalidUrl", "Invalid image URL or embedded credentials"},
        {Kind::Port, 2, "Port", "Remote image port is not allowed"},
        {Kind::PrivateAddress, 3, "PrivateAddress", "Blocked private address"},
        {Kind::Dns, 4, "Dns", "Could not resolve the image host"},
        {Kind::Timeout, 5, "Timeout", "Timed out"},
        {Kind::Tls, 6, "Tls", "Could not verify the HTTPS connection"},
        {Kind::Network, 7, "Network", "Could not read the image from the server"},
        {Kind::Redirect, 9, "Redirect", "Too many or invalid image redirects"},
        {Kind::TooLarge, 10, "TooLarge", "Image exceeds the 16 MiB limit"},
        {Kind::Format, 11, "Format", "Unsupported image format"},
        {Kind::Decode, 12, "Decode", "Invalid image data or dimensions"},
        {Kind::Storage, 13, "Storage", "Could not write the remote image cache"},
        {Kind::Busy, 14, "Busy", "Image worker is busy \xC2\xB7 try again"},
        {Kind::Cancelled, 15, "Cancelled", "Image load cancelled"},
    };
    for (const auto& r : rows) {
        const RemoteImageError e(r.kind);
        EXPECT_EQ(static_cast<int>(e.kind()), r.number) << r.name;
        EXPECT_EQ(remote_image_message(e), r.text);
        EXPECT_EQ(fmt::format("{}", e), r.text);
        EXPECT_EQ(remote_image_debug(e), r.name);
        EXPECT_EQ(fmt::format("{:?}", e), r.name);
        EXPECT_EQ(e.status(), 0);
        EXPECT_NE(remote_image_message(e).back(), '.') << r.name;
    }
    EXPECT_EQ(static_cast<int>(Kind::Http), 8);
}

TEST(RemoteImageErrors, HttpShowsItsStatusAsItIs) {
    const struct {
        std::uint16_t status;
        const char* text;
        const char* name;
    } rows[] = {
        {404, "Could not load (HTTP 404)", "Http(404)"},
        {0, "Could not load (HTTP 0)", "Http(0)"},
        {65535, "Could not load (HTTP 65535)", "Http(65535)"},
    };
    for (const auto& r : rows) {
        const RemoteImageError e = RemoteImageError::http(r.status);
        EXPECT_EQ(e.kind(), Kind::Http);
        EXPECT_EQ(e.status(), r.status);
        EXPECT_EQ(remote_image_message(e), r.text);
        EXPECT_EQ(fmt::format("{}", e), r.text);
        EXPECT_EQ(fmt::format("{:?}", e), r.name);
    }
    EXPECT_EQ(RemoteImageError(Kind::Http), RemoteImageError::http(0));
    EXPECT_NE(RemoteImageError::http(404), RemoteImageError::http(500));
    EXPECT_NE(RemoteImageError(Kind::Dns), RemoteImageError(Kind::Timeout));
}

// Wrapping keeps the I/O kind the caller chose and the remote error whole, status included, so
// that it is told apart again from a plain I/O failure of the same kind.
TEST(RemoteImageErrors, WrappedInAnIoErrorKeepsKindTextAndPayload) {
    const struct {
        IoErrorKind io_kind;
        RemoteImageError error;
        const char* text;
    } rows[] = {
        {IoErrorKind::InvalidData, RemoteImageError(Kind::Format), "Unsupported image format"},
        {IoErrorKind::Other, RemoteImageError(Kind::PrivateAddress), "Blocked private address"},
        {IoErrorKind::Other, RemoteImageError(Kind::InvalidUrl), "Invalid image URL or embedded credentials"},
        {IoErrorKind::Other, RemoteImageError::http(404), "Could not load (HTTP 404)"},
        {IoErrorKind::TimedOut, RemoteImageError(Kind::Timeout), "Timed out"},
        {IoErrorKind::Unsupported, RemoteImageError(Kind::Busy), "Image worker is busy \xC2\xB7 try again"},
    };
    for (const auto& r : rows) {
        const IoError wrapped = wrap_remote_error(r.io_kind, r.error);
        EXPECT_EQ(wrapped.kind(), r.io_kind) << r.text;
        EXPECT_EQ(wrapped.text(), r.text);
        ASSERT_TRUE(wrapped.remote().has_value()) << r.text;
        EXPECT_EQ(*wrapped.remote(), r.error);
        EXPECT_EQ(wrapped.remote()->status(), r.error.status());
        // The same kind and text without the payload is a different error.
        EXPECT_NE(wrapped, IoError(r.io_kind, r.text));
    }
    EXPECT_NE(wrap_remote_error(IoErrorKind::InvalidData, RemoteImageError(Kind::Format)),
              wrap_remote_error(IoErrorKind::Other, RemoteImageError(Kind::Format)));
    EXPECT_FALSE(IoError(IoErrorKind::InvalidData, "file is too large").remote().has_value());
}

// A small value, copied freely between threads.
static_assert(std::is_trivially_copyable_v<RemoteImageError>);
static_assert(sizeof(RemoteImageError) <= 4);

}  // namespace
}  // namespace morv
