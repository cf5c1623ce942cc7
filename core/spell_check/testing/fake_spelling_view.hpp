// A stand-in for the editor view's spelling in tests: the view's rules for accepting ranges,
// without layout. It also counts the calls it gets, so tests can tell whether it was told.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/document.hpp"
#include "core/spell_check/spelling_view.hpp"

namespace morv::testing {

// Results are accepted by generation: a caller reads `generation_of`, and `set_spelling` takes the
// ranges only if that number still holds. `take_change` makes older results for the changed block
// stale.
class FakeSpellingView : public SpellingView {
public:
    struct Entry {
        std::vector<SpellRange> ranges;
        std::string text;         // the field's text when the ranges were stored
        std::uint64_t stamp = 0;  // the spelling counter then
    };

    bool enabled = true;
    std::uint64_t view_generation = 0;
    // Filled by `set_spelling` and erased with the block's last field; a block without a value
    // follows `view_generation`.
    std::unordered_map<BlockId, std::uint64_t, IdHasher> block_generation;
    std::unordered_map<BlockId, std::vector<std::pair<SubTarget, Entry>>, IdHasher> spelling;
    std::uint64_t counter = 0;
    int set_calls = 0;

    // The view takes in a change of `block`: the view-wide generation moves on, and a block
    // that has one recorded takes the new value.
    void take_change(BlockId block) {
        if (!enabled)
            return;
        ++view_generation;
        if (auto it = block_generation.find(block); it != block_generation.end())
            it->second = view_generation;
    }

    // With the view at 4 and block A recorded at 4, a change of another block moves the view to 5:
    // A still answers 4, an unrecorded block 5.
    std::uint64_t generation_of(BlockId block) const {
        auto it = block_generation.find(block);
        return it == block_generation.end() ? view_generation : it->second;
    }

    // The pointer leads into the block's vector, so a later `set_spelling` may invalidate it.
    const Entry* entry(BlockId block, const SubTarget& field) const {
        auto it = spelling.find(block);
        if (it == spelling.end())
            return nullptr;
        for (const auto& [sub, e] : it->second)
            if (sub == field)
                return &e;
        return nullptr;
    }

    std::vector<SpellRange> spelling_ranges(BlockId block, const SubTarget& field) const override {
        const Entry* e = entry(block, field);
        return e ? e->ranges : std::vector<SpellRange>{};
    }

    bool spelling_matches(BlockId block, const SubTarget& field, std::span<const SpellRange> ranges) const override {
        const Entry* e = entry(block, field);
        if (!e)
            return ranges.empty();
        // Order counts: stored ranges are sorted, so the same ranges in another order do not
        // match.
        return std::equal(e->ranges.begin(), e->ranges.end(), ranges.begin(), ranges.end());
    }

    bool set_spelling(const Document& document, BlockId block, const SubTarget& field, std::uint64_t generation,
                      std::vector<SpellRange> ranges) override {
        // Counted before the checks, so refused calls show up as well.
        ++set_calls;
        if (!enabled || generation != generation_of(block))
            return false;
        const Block* b = document.block(block);
        if (!b)
            return false;
        using K = BlockKind;
        // For a field inside a note, the kind that decides is the one `innermost_note_kind` gives,
        // not necessarily the block's own.
        const BlockKind& owner = *innermost_note_kind(b->kind, field).first;
        if (!(owner.is<K::Paragraph>() || owner.is<K::Heading>() || owner.is<K::BulletList>() ||
              owner.is<K::OrderedList>() || owner.is<K::TaskList>() || owner.is<K::BlockQuote>() ||
              owner.is<K::Callout>() || owner.is<K::Table>()))
            return false;
        const RichText* rt = b->kind.rich(field);
        if (!rt)
            return false;

        const std::uint64_t length = rt->size();
        std::erase_if(ranges, [&](const SpellRange& r) { return r.start >= r.end || r.end > length; });
        // Sorting by start, then end, lets one comparison with the last kept range find overlaps
        // and duplicates: 0..5, 3..8 and 5..9 leave 0..5 and 5..9, as ends are exclusive.
        std::sort(ranges.begin(), ranges.end());
        std::vector<SpellRange> kept;
        for (const SpellRange& r : ranges)
            if (kept.empty() || r.start >= kept.back().end)
                kept.push_back(r);
        // Pins the block to the generation just accepted, so changes of other blocks no longer
        // move it; a value already there is equal and stays.
        block_generation.try_emplace(block, generation);

        auto& fields = spelling[block];
        auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field; });
        bool changed = false;
        if (kept.empty()) {
            if (it != fields.end()) {
                fields.erase(it);
                changed = true;
            }
        } else if (it == fields.end() || it->second.ranges != kept) {
            // Reached only when the ranges differ, so storing equal ranges again keeps the old
            // text and stamp and reports no change.
            Entry e{std::move(kept), rt->text(), ++counter};
            if (it == fields.end())
                fields.emplace_back(field, std::move(e));
            else
                it->second = std::move(e);
            changed = true;
        }
        // The lookup above may have created an empty list for this block; erasing it together with
        // the generation returns the block to the view-wide count.
        if (fields.empty()) {
            spelling.erase(block);
            block_generation.erase(block);
        }
        return changed;
    }
};

}  // namespace morv::testing
