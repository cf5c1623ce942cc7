/*
 * Stores link definitions in order of arrival and finds them through a sorted index of digest and
 * entry number. A lookup jumps to the first slot with the key's digest and compares the real keys
 * from there, so two keys that share a digest stay apart. Both ways of adding leave the index
 * sorted with one slot per key, which lookups rely on. Footnote labels sit in a map per scope, and
 * the search for one walks up the parent chain.
 */
#include "core/markdown/label_scope.hpp"

#include <algorithm>
#include <cstdint>
#include <random>

#include "core/model/label.hpp"
#include "base/check.hpp"
#include "base/siphash.hpp"

namespace morv {

namespace {

// The secret is drawn at the first call and kept for the run. Digests differ from run to run, so
// they must not be stored or decide an order that shows in output.
std::uint64_t digest_of(std::string_view key) {
    static const std::pair<std::uint64_t, std::uint64_t> secret = [] {
        std::random_device device;
        auto draw = [&] { return (std::uint64_t(device()) << 32) ^ std::uint64_t(device()); };
        return std::pair{draw(), draw()};
    }();
    return siphash13(secret.first, secret.second, key);
}

}  // namespace

const LinkDefinition* LinkTable::find(std::string_view key) const {
    const std::uint64_t digest = digest_of(key);
    // Slots order by digest and then by entry, so a probe with entry 0 lands at or before the
    // first slot of this digest.
    auto at = std::ranges::lower_bound(index_, Slot{digest, 0});
    for (; at != index_.end() && at->digest == digest; ++at)
        if (entries_[at->entry].first == key)
            return &entries_[at->entry].second;
    return nullptr;
}

const LinkDefinition& LinkTable::at(std::string_view key) const {
    const LinkDefinition* found = find(key);
    check(found != nullptr, "a link definition looked up by a key it does not have");
    return *found;
}

bool LinkTable::emplace(std::string key, LinkDefinition definition) {
    if (contains(key))
        return false;
    Slot slot{digest_of(key), static_cast<std::uint32_t>(entries_.size())};
    entries_.emplace_back(std::move(key), std::move(definition));
    index_.insert(std::ranges::upper_bound(index_, slot), slot);
    return true;
}

void LinkTable::add_all(std::vector<Entry> entries) {
    if (entries.empty())
        return;
    check(entries_.size() + entries.size() < UINT32_MAX, "a link table past four thousand million entries");
    const std::size_t first_new = index_.size();
    index_.reserve(index_.size() + entries.size());
    // Entry numbers count on from the entries already held, so this must come before the new ones
    // are moved in.
    for (std::size_t i = 0; i < entries.size(); ++i)
        index_.push_back(Slot{digest_of(entries[i].first), static_cast<std::uint32_t>(entries_.size() + i)});
    if (entries_.empty())
        entries_ = std::move(entries);
    else
        entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    // Sorted by digest and then by entry, the first entry of a key comes first among its equals;
    // a later one of the same key leaves the index.
    std::ranges::sort(index_.begin() + std::ptrdiff_t(first_new), index_.end());
    std::ranges::inplace_merge(index_, index_.begin() + std::ptrdiff_t(first_new));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < index_.size(); ++i) {
        bool known = false;
        // Looks back over the kept slots of the same digest. If entries 0 and 2 have one key and
        // entry 1 another with an equal digest, slots 0 and 1 stay and 2 goes.
        for (std::size_t j = kept; j-- > 0 && index_[j].digest == index_[i].digest;)
            if (entries_[index_[j].entry].first == entries_[index_[i].entry].first) {
                known = true;
                break;
            }
        if (!known)
            index_[kept++] = index_[i];
    }
    index_.resize(kept);
}

void LabelScope::add_footnote(std::string_view label) {
    std::string key = normalize_label(label);
    if (!footnotes.contains(key))
        footnotes.emplace(std::move(key), std::string(label));
}

bool LabelScope::knows_footnote(std::string_view key) const {
    for (const LabelScope* s = this; s; s = s->parent)
        if (s->footnotes.contains(key))
            return true;
    return false;
}

}  // namespace morv
