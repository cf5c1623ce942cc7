// The formula cache of a view: laid-out formulas by text, size and display flag, the 512 most
// recently used kept. A formula is parsed and laid out once while it stays among them. One
// cache belongs to one view and is used on its thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "view/math/layout.hpp"

namespace morv {

struct CacheKey {
    std::uint64_t hash = 0;   // of the text
    std::size_t length = 0;   // of the text, in bytes
    std::uint32_t size_bits = 0;  // the size's float bits
    bool display = false;

    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheEntry {
    std::string text;
    std::shared_ptr<const MathLayout> layout;
    std::uint64_t tick = 0;  // of its last use
};

class FormulaCache {
public:
    static constexpr std::size_t CAPACITY = 512;

    FormulaCache();

    // The cached layout, or a new one from layout_formula that replaces the least recently
    // used entry when the cache is full.
    std::shared_ptr<const MathLayout> get(std::string_view text, float size, bool display);
    std::size_t size() const { return entries_.size(); }

private:
    struct KeyHash {
        std::uint64_t seed = 0;
        std::size_t operator()(const CacheKey& k) const;
    };

    std::unordered_map<CacheKey, CacheEntry, KeyHash> entries_;
    std::uint64_t tick_ = 0;
};

}  // namespace morv
