// Registering laid-out blocks for paged output.
#include "view/classic/paged_blocks.hpp"

#include "view/classic/break_unit.hpp"

namespace morv::classic {

// Appends one break unit and one item per call, so the two lists stay aligned as long as both are
// filled only through here. A field without a known source still gets an empty entry, which keeps
// the texts matched to the block's fields by index.
void break_units_of_blocks(std::vector<pagination::BreakUnit>& units, std::vector<PagedItem>& items,
                           std::optional<BlockId> source, const BlockKind* kind, CachedBlockLayout block) {
    units.push_back(break_unit(kind, block));
    PagedItem item;
    for (const Field& field : block.fields) {
        const auto ref = kind ? kind->field(field.sub) : std::nullopt;
        if (ref && ref->rich())
            item.fields.emplace_back(*ref->rich());
        else if (ref && ref->plain())
            item.fields.emplace_back(*ref->plain());
        else
            item.fields.emplace_back(std::monostate{});
    }
    item.source = source;
    if (const auto* heading = kind ? kind->as<BlockKind::Heading>() : nullptr) {
        item.heading = true;
        item.level = heading->level;
    }
    if (block.decorations.size() > INDEXED_DECORATIONS)
        item.decorations.emplace(block.decorations);
    // Moved last, because the unit, the field texts and the decoration index are all built from
    // block.
    item.block = std::move(block);
    items.push_back(std::move(item));
}

}  // namespace morv::classic
