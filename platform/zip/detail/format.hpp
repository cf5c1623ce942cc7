// The ZIP record layouts this package writes and its readers accept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morv::zip::detail {

// Signatures are written as le32 reads them: the local one is the bytes 50 4B 03 04 on disk.
inline constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034B50;
inline constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014B50;
inline constexpr std::uint32_t END_SIGNATURE = 0x06054B50;
// Sizes cover the fixed part of each record, without the name, extra field or comment that
// follows.
inline constexpr std::size_t LOCAL_SIZE = 30;
inline constexpr std::size_t CENTRAL_SIZE = 46;
inline constexpr std::size_t END_SIZE = 22;
inline constexpr std::uint16_t VERSION = 20;
inline constexpr std::uint16_t UTF8_FLAG = 0x0800;
inline constexpr std::uint16_t DOS_DATE = 0x0021;  // 1980-01-01
// One below 0xFFFFFFFF, which ZIP reserves to point to a Zip64 field.
inline constexpr std::uint64_t MAX_OFFSET = 0xFFFFFFFE;

// The casts matter where char is signed: a byte such as 0xF0 would otherwise extend its sign into
// the high bits. Bytes 34 12 give 0x1234.
inline std::uint16_t le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
inline std::uint32_t le32(const char* p) { return le16(p) | std::uint32_t(le16(p + 2)) << 16; }

inline void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The writer's name rules, which the strict reader applies too.
bool valid_part_name(std::string_view name);

}  // namespace morv::zip::detail
