// UTS #46 processing of a host name (ICU).
#pragma once

#include "base/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace morv::net::detail {

// Longest host text handed to UTS #46. Punycode is quadratic in a label's length; no name
// that long can be resolved, and refusing it keeps parsing linear. The ASCII result is held to
// the same cap, so that every name accepted is accepted again as it is written.
inline constexpr std::size_t MAX_IDNA_INPUT = 1024;

// UTS #46 ToASCII, non-transitional, with CheckBidi and CheckJoiners, without STD3 rules,
// CheckHyphens or VerifyDnsLength, as the URL Standard asks. `domain` is UTF-8.
Result<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace morv::net::detail
