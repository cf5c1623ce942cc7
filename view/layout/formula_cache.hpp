// Laid-out formulas by TeX text, size and display flag, so that a formula is laid out once while
// it stays among the 512 most recently used. A failed layout is cached like any other result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "view/math/layout.hpp"

namespace morv {

class FormulaCache {
public:
    static constexpr std::size_t CAPACITY = 512;

    struct CacheKey {
        std::uint64_t fingerprint = 0;  // of the TeX text
        std::size_t length = 0;         // of the TeX text, bytes
        std::uint32_t size_bits = 0;    // the font size's bit pattern
        bool display = false;
        friend bool operator==(const CacheKey&, const CacheKey&) = default;
    };
    struct CacheEntry {
        std::string tex;
        std::shared_ptr<const MathLayout> layout;
        std::uint64_t last_use = 0;
    };

    FormulaCache();

    // The cached layout, or a new one (evicting the least recently used entry when full).
    std::shared_ptr<const MathLayout> get(std::string_view tex, bool display, float size);

    std::size_t size() const { return entries_.size(); }
    // Whether the formula is cached, without counting as a use.
    bool contains(std::string_view tex, bool display, float size) const;

    // SipHash-1-3, both keys zero, over the TeX bytes and then 0xFF.
    static std::uint64_t fingerprint(std::string_view tex);

private:
    struct KeyHasher {
        std::uint64_t k0 = 0, k1 = 0;
        std::size_t operator()(const CacheKey& key) const;
    };

    static CacheKey key_of(std::string_view tex, bool display, float size);

    std::unordered_map<CacheKey, CacheEntry, KeyHasher> entries_;
    std::uint64_t uses_ = 0;
};

}  // namespace morv
