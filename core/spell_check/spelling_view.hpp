// What the spelling code needs of the editor view: the misspelled ranges it underlines, per
// block and field. The view keeps a spelling generation per block that moves on whenever it
// takes in a change of the block; results computed for an older generation are refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"
#include "core/spell_check/spell_range.hpp"

namespace morv {

class Document;

class SpellingView {
public:
    virtual ~SpellingView() = default;

    // A copy of the ranges the view holds for the field, in its order; empty when it holds none.
    virtual std::vector<SpellRange> spelling_ranges(BlockId block, const SubTarget& field) const = 0;
    // True when the view holds exactly `ranges` for the field, or holds nothing for it and
    // `ranges` is empty.
    virtual bool spelling_matches(BlockId block, const SubTarget& field, std::span<const SpellRange> ranges) const = 0;
    // Makes the view show `ranges` for the field; true when its spelling of the field changed.
    // Refused (false) when spell checking is off, `generation` is not the block's current one,
    // the block is gone, or the field is not rich text of a kind that is checked. Empty,
    // reversed, overlapping and out-of-range ranges are dropped; an empty list clears the field.
    virtual bool set_spelling(const Document& document, BlockId block, const SubTarget& field,
                              std::uint64_t generation, std::vector<SpellRange> ranges) = 0;
};

}  // namespace morv
