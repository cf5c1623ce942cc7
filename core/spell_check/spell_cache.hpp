// The spelling cache of one document tab: per block and field, what has been sent to the system
// spell checker and which words it found misspelled. The spelling service creates, extends,
// stamps and evicts the entries and bounds the cache by `bytes`; refresh_field_spelling keeps
// an entry valid across edits.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"
#include "core/spell_check/spell_range.hpp"

namespace morv {

struct SpellCacheField {
    SubTarget target;
    std::vector<SpellRange> checked;     // spans already sent to the spell checker
    std::vector<SpellRange> misspelled;  // offsets into `text`
    std::string text;                    // the field's text `misspelled` refers to; empty when none
    std::uint64_t generation = 0;        // the block's spelling generation in the view at the last refresh
    std::uint64_t digest = 0;            // field_spell_digest of the runs at the last refresh

    // The storage counted in SpellCache::bytes: 16 bytes per range slot reserved in `checked`
    // and `misspelled`, one per byte reserved for `text` beyond the string itself.
    std::uint64_t counted_bytes() const {
        const std::uint64_t inline_capacity = std::string().capacity();
        const std::uint64_t text_bytes = text.capacity() > inline_capacity ? text.capacity() : 0;
        return 16 * (checked.capacity() + misspelled.capacity()) + text_bytes;
    }
};

struct SpellCacheBlock {
    std::vector<SpellCacheField> fields;
    std::uint64_t last_use = 0;  // kept by the spelling service
};

struct SpellCache {
    std::unordered_map<BlockId, SpellCacheBlock, IdHasher> blocks;
    std::uint64_t bytes = 0;  // the storage the entries hold, as counted_bytes counts it
    std::uint64_t clock = 0;  // advanced by each update; `last_use` takes its value
};

}  // namespace morv
