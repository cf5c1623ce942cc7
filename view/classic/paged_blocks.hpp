// Laid-out blocks registered for paged output: each block's break unit beside the block itself,
// so that unit index and item index coincide.
//
// A paged layout (an export) lays its blocks out itself and registers each one here: the unit
// goes to the page breaker, the item keeps what painting the pages needs of the block, and a very
// decorated block gets an index that answers which decorations meet a band of a page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/block.hpp"
#include "view/layout/block_record.hpp"
#include "view/pagination/units.hpp"
#include "view/scene/decorations.hpp"

namespace morv::classic {

// The source text of one laid-out field: rich text, plain code text, or none.
using FieldSource = std::variant<std::monostate, RichText, std::string>;

struct PagedItem {
    CachedBlockLayout block;
    std::vector<FieldSource> fields;  // one per field of `block`, in order
    std::optional<BlockId> source;    // the document block, when the piece is one
    bool heading = false;
    std::uint8_t level = 0;  // of a heading
    // Over `block.decorations`, built only for a block with more than 64 of them.
    std::optional<DecorationIndex> decorations;
};

// Appends the block's unit to `units` and the block to `items`. `kind` is the document block's
// kind, or none for a piece that is not a block (a footnote note).
void break_units_of_blocks(std::vector<pagination::BreakUnit>& units, std::vector<PagedItem>& items,
                           std::optional<BlockId> source, const BlockKind* kind, CachedBlockLayout block);

}  // namespace morv::classic
