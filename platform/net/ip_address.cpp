#include "platform/net/net.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace morv::net {

IpAddress IpAddress::v4(const std::array<std::uint8_t, 4>& bytes) {
    IpAddress a;
    a.v4_ = true;
    std::copy(bytes.begin(), bytes.end(), a.bytes_.begin());
    return a;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
    IpAddress a;
    a.v4_ = false;
    a.bytes_ = bytes;
    return a;
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    // inet_pton reads a C string: an embedded NUL would cut the text short.
    if (text.find('\0') != std::string_view::npos || text.size() > INET6_ADDRSTRLEN + 16)
        return std::nullopt;
    const std::string z(text);
    std::array<std::uint8_t, 4> v4{};
    if (::inet_pton(AF_INET, z.c_str(), v4.data()) == 1)
        return IpAddress::v4(v4);
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, z.c_str(), v6.data()) == 1)
        return IpAddress::v6(v6);
    return std::nullopt;
}

std::string to_string(const IpAddress& address) {
    char buffer[INET6_ADDRSTRLEN] = {};
    const int family = address.is_v4() ? AF_INET : AF_INET6;
    // Cannot fail: the family is right and the buffer fits the longest form.
    ::inet_ntop(family, address.bytes().data(), buffer, sizeof buffer);
    return buffer;
}

}  // namespace morv::net
