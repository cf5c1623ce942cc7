/*
 * Hands a block's old shaped fields out again, each at most once. refill starts a round; after it
 * every take moves next_ on, hit or miss, so positions follow the requests and not the fields
 * found.
 */
#include "view/layout/field_pool.hpp"

#include <algorithm>

namespace morv {

void FieldPool::refill(std::vector<Field> fields, std::size_t new_count) {
    slots_.clear();
    slots_.reserve(fields.size());
    for (Field& f : fields)
        slots_.emplace_back(std::move(f));
    // With 5 old fields and 6 new ones the shift is 1, so request 3 tries old slot 3, then slot 2.
    shift_ = std::ptrdiff_t(new_count) - std::ptrdiff_t(slots_.size());
    index_.clear();
    indexed_ = false;
    next_ = 0;
    remaining_ = slots_.size();
}

std::optional<Field> FieldPool::take_at(std::size_t position) {
    std::optional<Field> out = std::move(slots_[position]);
    slots_[position].reset();
    --remaining_;
    return out;
}

std::optional<Field> FieldPool::take(std::uint64_t hash, const std::function<bool(const Field&)>& matches) {
    const std::size_t ordinal = next_++;
    if (remaining_ == 0)
        return std::nullopt;
    auto fits = [&](std::size_t p) { return p < slots_.size() && slots_[p] && matches(*slots_[p]); };
    if (fits(ordinal))
        return take_at(ordinal);
    if (shift_ != 0) {
        const std::ptrdiff_t p = std::ptrdiff_t(ordinal) - shift_;
        if (p >= 0 && fits(std::size_t(p)))
            return take_at(std::size_t(p));
    }
    if (!indexed_) {
        for (std::size_t p = 0; p < slots_.size(); ++p)
            if (slots_[p] && slots_[p]->key_hash)
                index_[*slots_[p]->key_hash].push_back(p);
        indexed_ = true;
    }
    auto it = index_.find(hash);
    if (it == index_.end())
        return std::nullopt;
    // The index keeps positions that were taken since it was built; fits passes over their emptied
    // slots.
    for (std::size_t p : it->second)
        if (fits(p))
            return take_at(p);
    return std::nullopt;
}

}  // namespace morv
