// Break units laid out on demand for the page breaker.
#include "view/editor/classic_units.hpp"

#include "base/check.hpp"
#include "view/classic/break_unit.hpp"

namespace morv::classic {

pagination::UnitReply Units::unit(std::uint64_t index) {
    // Each request is charged, even for a unit already cached or past the end.
    if (request_budget_) {
        if (*request_budget_ == 0)
            return pagination::UnitReply::not_yet();
        --*request_budget_;
    }
    const HeightIndex& heights = view_.height_index();
    if (index >= heights.len())
        return pagination::UnitReply::none();
    const auto i = static_cast<std::size_t>(index);
    const BlockId id = view_.block_id_at(document_, i);
    CachedBlockLayout* layout = view_.layout_for_scene(id);
    // A layout with an old note stamp is shaped again and charged like a missing one.
    if (!layout || layout->note_stamp != view_.notes().stamp) {
        if (layout_budget_) {
            if (*layout_budget_ == 0)
                return pagination::UnitReply::not_yet();
            --*layout_budget_;
        }
        ++laid_out_;
        view_.shape_block(document_, i);
        // Looked up again, since shaping may have replaced the entry the old pointer referred to.
        layout = view_.layout_for_scene(id);
        if (!layout)
            fatal("measured block");
    }
    if (!layout->unit) {
        // Notes are the last entries: with 10 entries and 2 notes, indices 0 to 7 are document
        // blocks, and a note passes a null kind.
        const bool is_block = i < heights.len() - view_.notes().entries.size();
        const Block* block = is_block ? document_.block(id) : nullptr;
        layout->unit = break_unit(block ? &block->kind : nullptr, *layout);
    }
    return pagination::UnitReply::ready(*layout->unit);
}

}  // namespace morv::classic
