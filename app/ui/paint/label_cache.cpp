/*
 * Looks labels up by a key that borrows the caller's text, and shapes and stores one only on a
 * miss. Hashing and equality both work on the key's bit patterns, so they agree for owned and
 * borrowed keys.
 */
#include "app/ui/paint/label_cache.hpp"

#include <bit>
#include <functional>

namespace morv::ui {

std::size_t LabelCache::KeyHash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    auto mix = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(k.size_bits);
    mix(k.weight_bits);
    mix(k.line_height_bits);
    // Face fills the low eight bits, mono is bit 8 and italic bit 9, so face 2 in italic packs to
    // 2 + 512 = 514.
    mix(std::uint64_t(k.face) | std::uint64_t(k.mono) << 8 | std::uint64_t(k.italic) << 9);
    return h;
}

LabelCache::KeyView LabelCache::key_of(std::string_view text, const LabelStyle& style) {
    // Comparing bits lets a NaN size match itself, while 0.0 and -0.0 are separate entries.
    return {text,       std::bit_cast<std::uint32_t>(style.size), std::bit_cast<std::uint32_t>(style.weight),
            std::bit_cast<std::uint32_t>(style.line_height), style.face, style.mono, style.italic};
}

std::shared_ptr<const UiLabel> LabelCache::find(std::string_view text, const LabelStyle& style) const {
    auto it = labels_.find(key_of(text, style));
    return it == labels_.end() ? nullptr : it->second;
}

std::shared_ptr<const UiLabel> LabelCache::get(TextLayout& layout, std::string_view text,
                                               const LabelStyle& style) {
    const KeyView key = key_of(text, style);
    if (auto it = labels_.find(key); it != labels_.end())
        return it->second;
    if (labels_.size() >= LIMIT)
        labels_.clear();
    auto label = std::make_shared<const UiLabel>(shape_label(layout, text, style));
    // The stored key copies the text, as the borrowed view may not outlive this call.
    labels_.emplace(Key{std::string(text), key.size_bits, key.weight_bits, key.line_height_bits, key.face, key.mono,
                        key.italic},
                    label);
    return label;
}

}  // namespace morv::ui
