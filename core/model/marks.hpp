// Character styles of a text run: one byte of flags. The diagnostic form names the set flags,
// "MarkSet(BOLD | ITALIC)", with unnamed bits as one hexadecimal number and the empty set as
// "MarkSet(0x0)".
#pragma once

#include <cstdint>
#include <string>

namespace morv {

struct MarkSet {
    std::uint8_t bits = 0;

    static constexpr std::uint8_t BOLD = 1;
    static constexpr std::uint8_t ITALIC = 2;
    static constexpr std::uint8_t CODE = 4;
    static constexpr std::uint8_t STRIKE = 8;
    static constexpr std::uint8_t VERBATIM = 16;

    constexpr MarkSet() = default;
    constexpr explicit MarkSet(std::uint8_t b) : bits(b) {}

    constexpr bool empty() const { return bits == 0; }
    constexpr bool contains(std::uint8_t flags) const { return (bits & flags) == flags; }
    constexpr bool intersects(std::uint8_t flags) const { return (bits & flags) != 0; }
    constexpr MarkSet with(std::uint8_t flags) const { return MarkSet(bits | flags); }
    constexpr MarkSet without(std::uint8_t flags) const { return MarkSet(bits & ~flags); }

    friend constexpr bool operator==(MarkSet, MarkSet) = default;
};

// "MarkSet(BOLD | CODE)", "MarkSet(ITALIC | 0x60)", "MarkSet(0x0)".
std::string mark_names(MarkSet marks);

}  // namespace morv
