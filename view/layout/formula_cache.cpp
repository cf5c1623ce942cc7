/*
 * Caches formula layouts in a hash map and evicts the entry with the oldest use stamp. get and
 * contains build the same key and then compare the stored text, because the key holds only a
 * fingerprint of it. get changes the counter and the stamps even on a hit and takes no lock, so
 * callers sharing a cache between threads must serialise their calls.
 */
#include "view/layout/formula_cache.hpp"

#include <bit>
#include <random>

#include "base/siphash.hpp"

namespace morv {
namespace {

std::uint64_t random_key() {
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

}  // namespace

std::size_t FormulaCache::KeyHasher::operator()(const CacheKey& key) const {
    SipHash13 h(k0, k1);
    h.update_u64(key.fingerprint);
    h.update_u64(key.length);
    h.update_u64(key.size_bits);
    h.update_byte(key.display ? 1 : 0);
    return std::size_t(h.finish());
}

FormulaCache::FormulaCache() : entries_(0, KeyHasher{random_key(), random_key()}) {}

std::uint64_t FormulaCache::fingerprint(std::string_view tex) {
    SipHash13 h(0, 0);
    h.update(tex);
    h.update_byte(0xFF);
    return h.finish();
}

FormulaCache::CacheKey FormulaCache::key_of(std::string_view tex, bool display, float size) {
    // Comparing bits makes the size match exactly: 0.0 and -0.0 are different keys, and a NaN
    // equals itself if its bits agree.
    return {fingerprint(tex), tex.size(), std::bit_cast<std::uint32_t>(size), display};
}

bool FormulaCache::contains(std::string_view tex, bool display, float size) const {
    auto it = entries_.find(key_of(tex, display, size));
    return it != entries_.end() && it->second.tex == tex;
}

std::shared_ptr<const MathLayout> FormulaCache::get(std::string_view tex, bool display, float size) {
    const CacheKey key = key_of(tex, display, size);
    ++uses_;
    if (auto it = entries_.find(key); it != entries_.end() && it->second.tex == tex) {
        it->second.last_use = uses_;
        return it->second.layout;
    }
    // Laying out before evicting means that an exception here leaves the entries as they were.
    auto layout = layout_formula(tex, size, display);
    if (entries_.size() >= CAPACITY) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.last_use < oldest->second.last_use)
                oldest = it;
        entries_.erase(oldest);
    }
    // A fingerprint collision with a different text replaces the older formula.
    entries_.insert_or_assign(key, CacheEntry{std::string(tex), layout, uses_});
    // Shared ownership keeps the layout alive for the caller after its entry is evicted.
    return layout;
}

}  // namespace morv
