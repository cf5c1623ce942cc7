// Raw deflate (RFC 1951) and CRC-32 over zlib; the only file that includes zlib.h is deflate.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace morv::zip::detail {

// Level 6, window bits -15, memory level 8. None when the deflated form would not be shorter
// than `data` (the caller then stores it); a compressor failure is an error.
Result<std::optional<std::string>> deflate_if_smaller(std::string_view data);

struct Inflated {
    std::string data;
    bool over_limit = false;  // the output passed `limit` bytes; `data` holds at most limit + 1
};

// Inflates one raw deflate stream that must fill `compressed` exactly. Output stops one byte
// past `limit`, so a stream that expands without bound costs at most limit + 1 bytes. Fails with
// zlib's reason for a corrupt stream, "unexpected end of deflate data" for a cut one and "data
// after the end of the deflate stream" for trailing bytes.
Result<Inflated> inflate_capped(std::string_view compressed, std::uint64_t limit);

}  // namespace morv::zip::detail
