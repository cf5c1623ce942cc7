/*
 * Decides which image URLs may be requested and which IP addresses may be contacted for them. A
 * document's reference and a redirect's Location both end in validate_image_reference, which
 * applies the scheme, authority, text and port checks before it builds a RemoteUrl. The addresses
 * are judged separately: ip_literal_addresses takes a host written as an IP address,
 * filter_resolved_addresses takes a resolver's list, and both rely on is_public_ip, which matches
 * raw address bytes against prefix tables. No state is kept between calls, and a refusal comes
 * back as an error kind.
 */
#include "app/remote_images/address_policy.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <array>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;

// Only `a` is folded, so `lower` must already be in lower case. The folding covers ASCII letters
// and ignores the locale.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
           });
}

// The text after `from` up to the first "/", "?" or "#".
std::string_view authority_at(std::string_view text, std::size_t from) {
    const std::string_view rest = text.substr(from);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// An address block: `bits` leading bits of `prefix` count, and bytes left out of the initialiser
// are zero.
struct Range {
    std::array<std::uint8_t, 16> prefix;
    unsigned bits;
};

// The address must have at least as many bytes as `bits` covers, because its length is not tested
// here.
bool in_range(std::span<const std::uint8_t> address, const Range& range) {
    for (unsigned i = 0; i < range.bits; i += 8) {
        const unsigned take = std::min(8u, range.bits - i);
        const auto mask = static_cast<std::uint8_t>(0xFF << (8 - take));
        if ((address[i / 8] & mask) != (range.prefix[i / 8] & mask))
            return false;
    }
    return true;
}

bool in_any(std::span<const std::uint8_t> address, std::span<const Range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return in_range(address, r); });
}

constexpr Range IPV4_NOT_PUBLIC[] = {
    {{0}, 8},                 // this network
    {{10}, 8},                // private
    {{100, 64}, 10},          // shared address space
    {{127}, 8},               // loopback
    {{169, 254}, 16},         // link-local
    {{172, 16}, 12},          // private
    {{192, 0, 0}, 24},        // protocol assignments
    {{192, 0, 2}, 24},        // documentation
    {{192, 88, 99}, 24},      // 6to4 relay anycast
    {{192, 168}, 16},         // private
    {{198, 18}, 15},          // benchmarking
    {{198, 51, 100}, 24},     // documentation
    {{203, 0, 113}, 24},      // documentation
    {{224}, 3},               // multicast, reserved and broadcast
};

constexpr Range IPV6_GLOBAL_UNICAST = {{0x20}, 3};
constexpr Range IPV6_NOT_PUBLIC[] = {
    {{0x20, 0x02}, 16},              // 6to4
    {{0x3f, 0xff}, 16},              // documentation
    {{0x20, 0x01, 0x00}, 23},        // IETF protocol assignments, Teredo among them
    {{0x20, 0x01, 0x0d, 0xb8}, 32},  // documentation
};
constexpr Range IPV4_MAPPED = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96};

}  // namespace

bool is_clean_url_text(std::string_view text) {
    if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
        return false;
    if (text.find('\\') != std::string_view::npos)
        return false;
    for (std::size_t at = 0; at < text.size();) {
        // A U+FFFD really written in the text passes, because its own three bytes are compared.
        const utf8::Decoded d = utf8::decode(text, at);
        // An ill-formed sequence decodes as U+FFFD; the text then is not what its bytes say.
        if (d.cp == utf8::REPLACEMENT && text.substr(at, d.size) != "\xEF\xBF\xBD")
            return false;
        // Tested on code points, not bytes: 0x80 to 0x9F also occur as continuation bytes of
        // ordinary characters, such as "À" (C3 80).
        if (d.cp <= 0x1F || (d.cp >= 0x7F && d.cp <= 0x9F))
            return false;
        at += d.size;
    }
    return true;
}

RemoteResult<RemoteUrl> validate_image_reference(std::string_view reference) {
    // Finding "://" at exactly 5 also guarantees that the text has the 8 characters skipped below.
    if (reference.find("://") != 5 || !equals_ignoring_case(reference.substr(0, 5), "https"))
        return std::unexpected(Kind::Scheme);
    // Credentials are looked for in the raw text, before any parsing could hide them.
    const std::string_view authority = authority_at(reference, 8);
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::unexpected(Kind::InvalidUrl);
    if (!is_clean_url_text(reference))
        return std::unexpected(Kind::InvalidUrl);
    auto url = net::parse_url(reference);
    // The user part is tested again on the parsed URL, so the parser's reading must agree with the
    // raw text.
    if (!url || url->host().text.empty() || !url->username().empty() || !url->password().empty())
        return std::unexpected(Kind::InvalidUrl);
    // An explicit 443 gets through only when the parser reports the default port as no port.
    if (url->port() && *url->port() != ALTERNATE_HTTPS_PORT)
        return std::unexpected(Kind::Port);
    return RemoteUrl(url->without_fragment());
}

bool is_public_ip(const net::IpAddress& address) {
    const std::span<const std::uint8_t> bytes = address.bytes();
    if (address.is_v4())
        return !in_any(bytes, IPV4_NOT_PUBLIC);
    if (in_range(bytes, IPV4_MAPPED))
        return !in_any(bytes.subspan(12), IPV4_NOT_PUBLIC);
    return in_range(bytes, IPV6_GLOBAL_UNICAST) && !in_any(bytes, IPV6_NOT_PUBLIC);
}

RemoteResult<AddressList> filter_resolved_addresses(std::span<const net::SocketAddress> resolved,
                                                    const std::optional<net::SocketAddress>& exempt) {
    AddressList list;
    for (const net::SocketAddress& address : resolved) {
        // An empty `exempt` equals no address, so without one every address is tested.
        if (address != exempt && !is_public_ip(address.ip))
            return std::unexpected(Kind::PrivateAddress);
        // Duplicates and addresses beyond the cap are dropped, but the loop goes on so that the
        // remaining ones are still tested.
        if (list.size() < MAX_RESOLVED_ADDRESSES && std::find(list.begin(), list.end(), address) == list.end())
            list.push_back(address);
    }
    if (list.empty())
        return std::unexpected(Kind::Dns);
    return list;
}

// An empty optional means the host is a name still to be resolved; a filled one is the final
// answer, whether list or error.
std::optional<RemoteResult<AddressList>> ip_literal_addresses(const RemoteUrl& url) {
    const std::optional<net::IpAddress>& ip = url.host().address;
    if (!ip)
        return std::nullopt;
    if (!is_public_ip(*ip))
        return RemoteResult<AddressList>(std::unexpected(Kind::PrivateAddress));
    return RemoteResult<AddressList>(AddressList{net::SocketAddress{*ip, url.port()}});
}

RemoteResult<RemoteUrl> check_redirect_target(std::string_view location, const RemoteUrl& current) {
    if (location.empty() || !std::all_of(location.begin(), location.end(), [](char c) {
            return c == '\t' || (c >= 0x20 && c <= 0x7E);
        }))
        return std::unexpected(Kind::Redirect);
    if (location.starts_with("///") || !is_clean_url_text(location))
        return std::unexpected(Kind::Redirect);
    // The final check sees only the resolved href, so an "@" in the raw authority has to be caught
    // here. "//host/a@b" passes, as its "@" follows the slash.
    if (location.starts_with("//") && authority_at(location, 2).find('@') != std::string_view::npos)
        return std::unexpected(Kind::InvalidUrl);
    const std::size_t colon = location.find(':');
    // A colon before any "/", "?" or "#" marks a scheme: "mailto:x" is absolute and fails with
    // `Scheme`, while "a/b:c" is relative. Without a delimiter the search gives npos, which is
    // larger than any colon position.
    if (colon != std::string_view::npos && colon < location.find_first_of("/?#"))
        return validate_image_reference(location);
    auto resolved = net::parse_url(location, current.url());
    if (!resolved)
        return std::unexpected(Kind::Redirect);
    // The resolved URL gets the full check too, so "//host:8080/x" ends as `Port`.
    return validate_image_reference(resolved->href());
}

}  // namespace morv
