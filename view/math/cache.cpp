// The formula cache: SipHash-1-3 fingerprints, the text compared on a hit, eviction by tick.
#include "view/math/cache.hpp"

#include <bit>
#include <random>

#include "base/siphash.hpp"

namespace morv {

namespace {

CacheKey key_of(std::string_view text, float size, bool display) {
    SipHash13 h(0, 0);
    h.update(text);
    h.update_byte(0xFF);
    return {h.finish(), text.size(), std::bit_cast<std::uint32_t>(size), display};
}

}  // namespace

FormulaCache::FormulaCache() : entries_(0, KeyHash{std::random_device{}()}) {}

std::size_t FormulaCache::KeyHash::operator()(const CacheKey& k) const {
    // the fingerprint is already a good hash; the seed keeps bucket order unpredictable
    std::uint64_t x = k.hash ^ seed ^ (std::uint64_t(k.size_bits) << 1) ^ k.length ^ (k.display ? 0x9E3779B97F4A7C15u : 0);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDu;
    x ^= x >> 33;
    return std::size_t(x);
}

std::shared_ptr<const MathLayout> FormulaCache::get(std::string_view text, float size, bool display) {
    const CacheKey key = key_of(text, size, display);
    ++tick_;
    if (auto it = entries_.find(key); it != entries_.end() && it->second.text == text) {
        it->second.tick = tick_;
        return it->second.layout;
    }
    auto layout = layout_formula(text, size, display);
    if (entries_.size() >= CAPACITY) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.tick < oldest->second.tick)
                oldest = it;
        entries_.erase(oldest);
    }
    entries_.insert_or_assign(key, CacheEntry{std::string(text), layout, tick_});
    return layout;
}

}  // namespace morv
