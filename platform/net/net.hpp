// Network addresses: IP and socket addresses, percent-encoding, and URLs parsed by the WHATWG
// URL Standard for the subset remote images need (the special scheme "https", absolute or
// resolved against an https base; host names through UTS #46). Nothing here touches the network.
//
// Parse failures are values whose text says what was wrong, never the input itself.
#pragma once

#include "base/error.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv::net {

// ---- IP and socket addresses ----

// An IPv4 or IPv6 address in network byte order.
class IpAddress {
public:
    static IpAddress v4(const std::array<std::uint8_t, 4>& bytes);
    static IpAddress v6(const std::array<std::uint8_t, 16>& bytes);

    bool is_v4() const { return v4_; }
    // 4 bytes for IPv4, 16 for IPv6.
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), v4_ ? 4u : 16u}; }

    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    IpAddress() = default;
    bool v4_ = true;
    std::array<std::uint8_t, 16> bytes_{};  // IPv4 uses the first four
};

// The system's reading of an address text (inet_pton): IPv4 as exactly four decimal parts,
// IPv6 in any of its text forms without brackets or zone. Anything else gives nothing.
std::optional<IpAddress> parse_ip_address(std::string_view text);
// The system's text of an address (inet_ntop): "192.0.2.1", "2001:db8::1", "::ffff:1.2.3.4".
std::string to_string(const IpAddress& address);

struct SocketAddress {
    IpAddress ip;
    std::uint16_t port = 0;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// ---- Percent-encoding ----

// The percent-encode sets of the URL Standard. Every set holds the C0 controls and every byte
// above 0x7E.
enum class EncodeSet : std::uint8_t {
    C0Control,
    Fragment,      // + space " < > `
    Query,         // + space " # < >
    SpecialQuery,  // Query + '
    Path,          // Query + ? ` { }
    Userinfo,      // Path + / : ; = @ [ \ ] ^ |
};

// Appends `text` with every byte of `set` written as "%XX" (upper-case hex).
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set);
std::string percent_encode(std::string_view text, EncodeSet set);
// Bytes: each "%" followed by two hex digits becomes that byte; everything else stays.
std::string percent_decode(std::string_view text);

// ---- URLs ----

// A URL's host: a domain in its ASCII form, an IPv4 address or an IPv6 address.
struct Host {
    std::string text;                  // as serialised: "example.com", "127.0.0.1", "[::1]"
    std::optional<IpAddress> address;  // for IPv4 and IPv6 hosts

    friend bool operator==(const Host&, const Host&) = default;
};

namespace detail {
class UrlParser;
}

// A parsed https URL. Its parts always agree with its serialisation, `href`.
class Url {
public:
    // The serialisation: "https://host[:port]/path[?query][#fragment]".
    const std::string& href() const { return href_; }

    std::string_view username() const { return username_; }
    std::string_view password() const { return password_; }
    const Host& host() const { return host_; }
    // Absent when the URL names no port or the default one, 443.
    std::optional<std::uint16_t> port() const { return port_; }
    std::uint16_t port_or_default() const { return port_.value_or(443); }
    // The path segments; "https://h/" has the one empty segment.
    std::span<const std::string> path() const { return path_; }
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    Url without_fragment() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend class detail::UrlParser;
    Url() = default;
    void serialise();

    std::string username_;
    std::string password_;
    Host host_;
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::string href_;
};

// Parses `input` by the URL Standard's basic URL parser: surrounding C0 controls and spaces
// are trimmed and tabs and line breaks removed first, as the Standard does. Only the scheme
// "https" is read: a URL of any other scheme fails. Ill-formed UTF-8 reads as U+FFFD.
Result<Url> parse_url(std::string_view input);
// The same with a base URL: relative references, scheme-relative ones ("//host/x") and
// "https:x" resolve against it.
Result<Url> parse_url(std::string_view input, const Url& base);

}  // namespace morv::net
