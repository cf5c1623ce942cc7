/*
 * Decides whether a link target may become a hyperlink, through a chain of narrowing string checks
 * that keep no state. acceptable_link screens the whole target for forbidden characters, splits it
 * at the first colon and hands the rest to web_ok or mail_ok by scheme. web_ok cuts out the
 * authority, then checks host and port separately. A check that fails ends the chain with false,
 * so another scheme stays refused until it gets its own branch.
 */
#include "app/docx_export/links.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace morv::docx {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Lowers only `a`, so `b` must be given in lower case: ("HTTP", "http") matches, ("http", "HTTP")
// does not.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// Decodes whole code points, because a space such as U+00A0 takes several bytes in UTF-8 and a
// byte-wise scan would miss it.
bool clean_characters(std::string_view target) {
    for (std::size_t at = 0; at < target.size();) {
        auto [c, len] = utf8::decode(target, at);
        if (is_white_space(c) || is_control(c) || c == U'\\')
            return false;
        at += len;
    }
    return true;
}

bool host_name_ok(std::string_view host) {
    // Drops one dot only, so "example.com." passes while "example.com.." still ends in an empty
    // label and fails.
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!ascii_alnum(c) && c != '-')
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool ipv6_ok(std::string_view address) {
    if (address.empty() || address.find(':') == std::string_view::npos)
        return false;
    // Setting bit 32 lowers an ASCII letter, so one comparison covers both cases; the dot admits
    // an IPv4 tail.
    for (char c : address)
        if (!(ascii_alnum(c) && (c <= '9' || (c | 32) <= 'f')) && c != ':' && c != '.')
            return false;
    return true;
}

bool port_ok(std::string_view port) {
    if (port.empty())
        return false;
    std::uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + std::uint32_t(c - '0');
        // Tested after each digit, so `value` never exceeds 655359 and cannot wrap however long
        // the port is.
        if (value > 65535)
            return false;
    }
    return true;
}

bool web_ok(std::string_view rest) {
    if (!rest.starts_with("//"))
        return false;
    rest.remove_prefix(2);
    // Ends at the first "/", "?" or "#", so an "@" or ":" in the path is not taken for a user part
    // or a port.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (std::size_t at = authority.find('@'); at != std::string_view::npos) {
        if (at == 0)
            return false;
        authority.remove_prefix(at + 1);
        if (authority.find('@') != std::string_view::npos)
            return false;
    }
    std::string_view host = authority;
    std::string_view port;
    bool has_port = false;
    // Brackets are handled before the colon search, which would cut an IPv6 address at its own
    // colons. For "[::1]:8080", `close` is 4, the address is "::1" and the port "8080".
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !ipv6_ok(authority.substr(1, close - 1)))
            return false;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            has_port = true;
            port = after.substr(1);
        }
        return !has_port || port_ok(port);
    }
    if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        has_port = true;
    }
    return host_name_ok(host) && (!has_port || port_ok(port));
}

bool mail_ok(std::string_view rest) {
    std::string_view address = rest.substr(0, rest.find('?'));
    if (address.empty() || address.find_first_of("#/") != std::string_view::npos)
        return false;
    std::size_t at = address.find('@');
    if (at == std::string_view::npos)
        return true;
    return at > 0 && at + 1 < address.size() && address.find('@', at + 1) == std::string_view::npos;
}

}  // namespace

bool acceptable_link(std::string_view target) {
    if (!clean_characters(target))
        return false;
    std::size_t colon = target.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view scheme = target.substr(0, colon);
    std::string_view rest = target.substr(colon + 1);
    if (equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https"))
        return web_ok(rest);
    if (equals_ignoring_case(scheme, "mailto"))
        return mail_ok(rest);
    return false;
}

}  // namespace morv::docx
