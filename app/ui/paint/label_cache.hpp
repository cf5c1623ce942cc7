// Interface labels shaped once per (text, style) and shared with the overlays that draw them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "view/overlay.hpp"

namespace morv::ui {

class LabelCache {
public:
    static constexpr std::size_t LIMIT = 1024;

    // The cached label, shaping it on a miss. A miss with the cache full empties it first:
    // labels already handed out stay alive through their shared references.
    std::shared_ptr<const UiLabel> get(TextLayout& layout, std::string_view text, const LabelStyle& style);
    // The label already shaped for exactly this text and style, else none.
    std::shared_ptr<const UiLabel> find(std::string_view text, const LabelStyle& style) const;
    std::size_t size() const { return labels_.size(); }

private:
    struct Key {
        std::string text;
        std::uint32_t size_bits, weight_bits, line_height_bits;
        std::uint8_t face;
        bool mono, italic;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // A key over borrowed text: looked up without copying the text.
    struct KeyView {
        std::string_view text;
        std::uint32_t size_bits, weight_bits, line_height_bits;
        std::uint8_t face;
        bool mono, italic;
        friend bool operator==(const KeyView&, const KeyView&) = default;
    };
    static KeyView view_of(const Key& k) {
        return {k.text, k.size_bits, k.weight_bits, k.line_height_bits, k.face, k.mono, k.italic};
    }
    static KeyView key_of(std::string_view text, const LabelStyle& style);
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& k) const;
        std::size_t operator()(const Key& k) const { return (*this)(view_of(k)); }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const { return a == b; }
        bool operator()(const KeyView& a, const Key& b) const { return a == view_of(b); }
        bool operator()(const Key& a, const KeyView& b) const { return view_of(a) == b; }
    };

    std::unordered_map<Key, std::shared_ptr<const UiLabel>, KeyHash, KeyEqual> labels_;
};

}  // namespace morv::ui
