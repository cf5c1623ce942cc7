// Which remote images may be fetched at all: over HTTPS only, on the standard HTTPS ports,
// never with credentials in the address, and only from hosts whose every address is public,
// so that a document cannot make the editor talk to the user's own machine or network.
// Pure functions; nothing here touches the network.
#pragma once

#include "app/remote_images/errors.hpp"
#include "platform/net/net.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

inline constexpr std::uint16_t HTTPS_PORT = 443;
inline constexpr std::uint16_t ALTERNATE_HTTPS_PORT = 8443;
// The most socket addresses one host name is tried with.
inline constexpr std::size_t MAX_RESOLVED_ADDRESSES = 16;

// An image reference that passed the reference check: an https URL with a host, on port 443
// or 8443, without credentials or fragment. Its href names the remote image: references that
// differ only in fragment, letter case or anything else the URL rules normalise give the same.
class RemoteUrl {
public:
    const std::string& href() const { return url_.href(); }
    const net::Url& url() const { return url_; }
    const net::Host& host() const { return url_.host(); }
    // 443 or 8443.
    std::uint16_t port() const { return url_.port_or_default(); }

    friend bool operator==(const RemoteUrl& a, const RemoteUrl& b) { return a.href() == b.href(); }

private:
    friend RemoteResult<RemoteUrl> validate_image_reference(std::string_view reference);
    explicit RemoteUrl(net::Url url) : url_(std::move(url)) {}

    net::Url url_;
};

// True when `text` may be read as a remote address at all: no space at either end, no
// backslash, no control character (U+0000 to U+001F, U+007F to U+009F), well-formed UTF-8.
bool is_clean_url_text(std::string_view text);

// The reference's remote URL, or `Scheme` (not "https://"), `InvalidUrl` (empty authority,
// a user part, unclean text, a text the URL rules refuse) or `Port` (a port other than 443
// and 8443).
RemoteResult<RemoteUrl> validate_image_reference(std::string_view reference);

// False for this network, private, shared, loopback, link-local, protocol-assignment,
// documentation, benchmarking, 6to4-relay, multicast, reserved and broadcast IPv4 addresses;
// an IPv4-mapped IPv6 address is judged as its IPv4 address; any other IPv6 address is public
// only in 2000::/3 outside 6to4, the IETF protocol assignments and the documentation ranges.
bool is_public_ip(const net::IpAddress& address);

// At most MAX_RESOLVED_ADDRESSES distinct socket addresses, in resolver order.
using AddressList = std::vector<net::SocketAddress>;

// The addresses a host name resolved to, checked and capped: any address that is not public
// refuses the whole host with `PrivateAddress` (also when it comes after the first 16); no
// address at all is `Dns`. `exempt`, if given, is let through untested; only the self-test
// worker gives one, and the application always passes nothing.
RemoteResult<AddressList> filter_resolved_addresses(std::span<const net::SocketAddress> resolved,
                                                    const std::optional<net::SocketAddress>& exempt);

// For a URL whose host is an IP address, which is never resolved: that address with the
// URL's port, or `PrivateAddress`. Nothing for a domain host. No endpoint is exempt here.
std::optional<RemoteResult<AddressList>> ip_literal_addresses(const RemoteUrl& url);

// The next hop of a redirect: `location` is the raw value of the Location header, `current`
// the URL that answered. A value that is empty, not visible ASCII, starts with "///" or is
// not clean gives `Redirect`; a scheme-relative value with a user part `InvalidUrl`; an
// absolute value goes through the reference check, a relative one is resolved against
// `current` first (a failure is `Redirect`), and the check's errors pass unchanged.
RemoteResult<RemoteUrl> check_redirect_target(std::string_view location, const RemoteUrl& current);

}  // namespace morv
