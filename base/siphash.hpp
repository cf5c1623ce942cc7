// SipHash-1-3 (one compression round, three finalisation rounds, 64-bit result): a keyed
// digest for change detection, fed in pieces or in one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morv {

class SipHash13 {
public:
    SipHash13(std::uint64_t k0, std::uint64_t k1);

    void update(std::string_view bytes);
    void update_byte(std::uint8_t b);
    // Eight bytes, little-endian.
    void update_u64(std::uint64_t v);

    // The digest of everything fed so far; the hasher is left as it was.
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // bytes not yet compressed, little-endian
    std::size_t total_ = 0;   // bytes fed
};

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace morv
