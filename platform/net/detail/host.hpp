// The URL Standard's host parser for special schemes, and the pieces it is made of.
#pragma once

#include "base/error.hpp"
#include "platform/net/net.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morv::net::detail {

// `input` is the host text between the authority's delimiters (never empty); a bracketed text
// is an IPv6 address, anything else is percent-decoded, mapped through UTS #46 and read as an
// IPv4 address when it ends in a number.
Result<Host> parse_host(std::string_view input);

Result<std::uint32_t> parse_ipv4(std::string_view input);
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);

std::string serialise_ipv4(std::uint32_t address);
// Lower-case hex pieces, the first longest run of two or more zero pieces written "::".
std::string serialise_ipv6(const std::array<std::uint16_t, 8>& pieces);

// The Standard's "domain to ASCII" with beStrict false.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace morv::net::detail
