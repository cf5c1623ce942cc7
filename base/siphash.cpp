/*
 * Gathers input of any size into little-endian 64-bit words and mixes each into a four-word state
 * through compress. Up to seven leftover bytes wait in tail_, and finish mixes them with the
 * length into a copy of the state. How the input is split between calls therefore does not affect
 * the digest.
 */
#include "base/siphash.hpp"

#include <bit>

namespace morv {
namespace {

struct Lanes {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

}  // namespace

SipHash13::SipHash13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHash13::compress(std::uint64_t m) {
    // The word enters v3 before the round and v0 after it; both are part of the algorithm.
    Lanes l{v0_, v1_, v2_, v3_ ^ m};
    l.round();
    v0_ = l.v0 ^ m;
    v1_ = l.v1;
    v2_ = l.v2;
    v3_ = l.v3;
}

void SipHash13::update_byte(std::uint8_t b) {
    // The count picks the byte's place: the fifth byte of a word is shifted by 32. Bytes are OR-ed
    // in, so tail_ must be cleared after each full word.
    tail_ |= static_cast<std::uint64_t>(b) << (8 * (total_ % 8));
    ++total_;
    if (total_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
    }
}

void SipHash13::update(std::string_view bytes) {
    std::size_t i = 0;
    // Completes a partial word first, because the loop over whole words bypasses tail_ and needs
    // it empty.
    while (i < bytes.size() && total_ % 8 != 0)
        update_byte(static_cast<std::uint8_t>(bytes[i++]));
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t m = 0;
        for (int k = 7; k >= 0; --k)
            m = (m << 8) | static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
        compress(m);
        total_ += 8;
    }
    while (i < bytes.size())
        update_byte(static_cast<std::uint8_t>(bytes[i++]));
}

void SipHash13::update_u64(std::uint64_t v) {
    // Going through update_byte keeps this correct when the hasher is in the middle of a word.
    for (int k = 0; k < 8; ++k)
        update_byte(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::uint64_t SipHash13::finish() const {
    // The tail fills at most the low 56 bits, leaving the top byte for the length modulo 256:
    // after 10 bytes it is 0x0A above two tail bytes.
    const std::uint64_t b = tail_ | (static_cast<std::uint64_t>(total_ & 0xFF) << 56);
    Lanes l{v0_, v1_, v2_, v3_ ^ b};
    l.round();
    l.v0 ^= b;
    l.v2 ^= 0xFF;
    l.round();
    l.round();
    l.round();
    return l.v0 ^ l.v1 ^ l.v2 ^ l.v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    SipHash13 h(k0, k1);
    h.update(bytes);
    return h.finish();
}

}  // namespace morv
