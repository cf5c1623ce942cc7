/*
 * Lets a block that is laid out again take back its earlier shaped labels instead of shaping the
 * same text twice. A pass begins with refill and then calls take once per label, in layout order,
 * because a running ordinal is compared with the old positions. An unchanged block costs one key
 * comparison per label. The first mismatch builds an index from key to positions, which later
 * ordinal hits do not update, so lookups through it must skip emptied slots.
 */
#include "view/layout/label_pool.hpp"

#include <algorithm>
#include <bit>

#include "base/siphash.hpp"

namespace morv {
namespace {

// Comparing bits lets a NaN equal itself and keeps 0 and -0 apart, so equality agrees with the
// hash, which mixes the same bits.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

}  // namespace

std::uint32_t pack_style(FontChoice font, FontRole role, ColorRole color, bool italic, bool strike) {
    return std::uint32_t(font) * 4 + std::uint32_t(role) + std::uint32_t(color) * 256 + (italic ? 65536u : 0u) +
           (strike ? 131072u : 0u);
}

bool operator==(const LabelKey& a, const LabelKey& b) {
    const bool widths = a.width.has_value() == b.width.has_value() && (!a.width || bits(*a.width) == bits(*b.width));
    return widths && a.text == b.text && bits(a.size) == bits(b.size) && bits(a.line_height) == bits(b.line_height) &&
           bits(a.weight) == bits(b.weight) && a.style == b.style && a.kind == b.kind;
}

std::size_t LabelKeyHash::operator()(const LabelKey& key) const {
    SipHash13 h(0, 0);
    h.update(key.text);
    // This byte cannot occur in UTF-8, so it marks where the text ends.
    h.update_byte(0xFF);
    // Bit 32 marks a present width; without it a width of 0 would hash like an absent one.
    h.update_u64(key.width ? (std::uint64_t(1) << 32) | bits(*key.width) : 0);
    h.update_u64((std::uint64_t(bits(key.size)) << 32) | bits(key.line_height));
    h.update_u64((std::uint64_t(bits(key.weight)) << 32) | key.style);
    h.update_byte(key.kind);
    return std::size_t(h.finish());
}

void LabelPool::refill(std::vector<Label> labels) {
    slots_.clear();
    slots_.reserve(labels.size());
    for (Label& l : labels)
        slots_.emplace_back(std::move(l));
    index_.clear();
    indexed_ = false;
    next_ = 0;
    remaining_ = slots_.size();
}

std::vector<std::size_t>& LabelPool::positions(const LabelKey& key) { return index_[key]; }

std::optional<Label> LabelPool::take(const LabelKey& key) {
    // Counts misses as well, so that later requests still line up with their old positions.
    const std::size_t ordinal = next_++;
    if (remaining_ == 0)
        return std::nullopt;
    auto hand_out = [&](std::size_t at) {
        std::optional<Label> out = std::move(slots_[at]);
        // A moved-from optional still holds a value, so the slot must be emptied explicitly.
        slots_[at].reset();
        --remaining_;
        return out;
    };
    if (ordinal < slots_.size() && slots_[ordinal] && slots_[ordinal]->key == key)
        return hand_out(ordinal);
    if (!indexed_) {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i])
                positions(slots_[i]->key).push_back(i);
        indexed_ = true;
    }
    auto it = index_.find(key);
    if (it == index_.end())
        return std::nullopt;
    // Positions ascend; drop the ones already handed out.
    auto& list = it->second;
    // Slots emptied further along the list are dropped once they reach its front.
    auto live = std::find_if(list.begin(), list.end(), [&](std::size_t i) { return slots_[i].has_value(); });
    list.erase(list.begin(), live);
    if (list.empty())
        return std::nullopt;
    const std::size_t at = list.front();
    list.erase(list.begin());
    return hand_out(at);
}

void append_labels_with_offset(std::vector<Label>& into, std::vector<Label> labels, float dx, float dy) {
    into.reserve(into.size() + labels.size());
    for (Label& l : labels) {
        l.x += dx;
        l.y += dy;
        into.push_back(std::move(l));
    }
}

}  // namespace morv
