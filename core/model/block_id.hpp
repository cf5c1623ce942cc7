// Block identity. Every block of a document carries a BlockId that is unique within the
// document and never handed out twice; positions shift under edits, ids do not. IdHasher is the
// hasher of every map keyed by BlockId: a fixed multiplicative hash, no seed, so lookups cost the
// same in every run.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

namespace morv {

struct BlockId {
    std::uint64_t value = 0;

    friend auto operator<=>(const BlockId&, const BlockId&) = default;
};

// h = p ^ (p >> 32), p = id * 0x9E3779B97F4A7C15 (mod 2^64).
struct IdHasher {
    std::size_t operator()(BlockId id) const noexcept {
        std::uint64_t p = id.value * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(p ^ (p >> 32));
    }
};

// Id to position in the block list, as the document that holds the blocks answers it.
class BlockIndex {
public:
    virtual std::optional<std::size_t> position(BlockId id) const = 0;

protected:
    ~BlockIndex() = default;
};

// "BlockId(7)"
std::string debug_string(BlockId id);

}  // namespace morv

template <>
struct fmt::formatter<morv::BlockId> : fmt::formatter<std::string_view> {
    auto format(morv::BlockId id, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "BlockId({})", id.value);
    }
};
