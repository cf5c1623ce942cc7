// List indentation and task items.
#include "core/engine/lists.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/primitives.hpp"

namespace morv {
namespace {

using K = BlockKind;

bool is_list(const BlockKind& kind) {
    return kind.is<K::BulletList>() || kind.is<K::OrderedList>() || kind.is<K::TaskList>();
}

DispatchOutcome shift_selected_items(EditState& engine, bool indent) {
    if (engine.document.plain())
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit, const Selection& before) {
        auto [start, end] = before.ordered(engine.document);
        std::size_t s = block_index_of(engine.document, start.block);
        std::size_t e = block_index_of(engine.document, end.block);
        for (std::size_t p = s; p <= e && e >= s; ++p) {
            const Block& block = engine.document.blocks()[p];
            if (!is_list(block.kind))
                continue;
            std::size_t first = 0;
            std::size_t stop = item_count_of(block.kind);
            // Only the outer lists are cut. From item 2 of a five-item list to item 0 of the next,
            // the ranges are [2, 5) and [0, 1); lists in between shift whole.
            if (p == s) {
                std::optional<std::size_t> i = block.kind.sub_index(start.sub);
                check(i.has_value(), "live item");
                first = *i;
            }
            if (p == e) {
                std::optional<std::size_t> i = block.kind.sub_index(end.sub);
                check(i.has_value(), "live item");
                stop = *i + 1;
            }
            shift_item_range(engine, edit, block.id, first, stop, indent);
        }
    });
}

}  // namespace

void shift_item_range(EditState& engine, PendingEdit& edit, BlockId block, std::size_t first, std::size_t end,
                      bool indent) {
    std::vector<std::uint8_t> depths = block_kind_of(engine.document, block).item_depths();
    std::size_t n = depths.size();
    check(first <= end && end <= n, "item range in the list");
    // The range grows over the following items that are deeper than its shallowest one, so nested
    // items move with their parent. With depths 0, 1, 2, 0 and only item 1 selected, item 2 comes
    // along.
    std::uint8_t m = first < end ? *std::min_element(depths.begin() + first, depths.begin() + end) : 0;
    std::size_t stop = end;
    while (stop < n && depths[stop] > m)
        ++stop;
    std::vector<std::uint8_t> shifted = depths;
    if (indent) {
        // The first item has nothing to nest under, and an item already deeper than the one above
        // it may not go further.
        if (first == 0 || first >= n || depths[first] > depths[first - 1])
            return;
        // One item at depth 5 stops the whole indent, since shifting just the others would change
        // how they nest.
        if (std::any_of(depths.begin() + first, depths.begin() + stop, [](std::uint8_t d) { return d > 4; }))
            return;
        for (std::size_t i = first; i < stop; ++i)
            ++shifted[i];
    } else {
        // Outdenting stops at 0 for each item on its own, so depths 0 and 1 both end at 0.
        for (std::size_t i = first; i < stop; ++i)
            shifted[i] = shifted[i] > 0 ? shifted[i] - 1 : 0;
    }
    // The unchanged ends are trimmed so that the delta holds only the changed span, and a shift
    // without effect adds no delta. Outdenting 0, 1, 2 gives 0, 0, 1, so the span starts at 1 and
    // goes from 1, 2 to 0, 1.
    std::size_t i = first;
    while (i < stop && depths[i] == shifted[i])
        ++i;
    if (i == stop)
        return;
    // Needs no lower bound: item `i` is known to differ, so the loop stops there at the latest.
    std::size_t j = stop - 1;
    while (depths[j] == shifted[j])
        --j;
    std::vector<std::uint8_t> old_span(depths.begin() + i, depths.begin() + j + 1);
    std::vector<std::uint8_t> new_span(shifted.begin() + i, shifted.begin() + j + 1);
    apply_deltas(edit, engine.document, DeltaOp::SetItemDepths{std::move(old_span), std::move(new_span), block, i});
}

DispatchOutcome run_command(EditState& engine, EditCommand::IndentListItem&) {
    return shift_selected_items(engine, true);
}

DispatchOutcome run_command(EditState& engine, EditCommand::OutdentListItem&) {
    return shift_selected_items(engine, false);
}

DispatchOutcome run_command(EditState& engine, EditCommand::ToggleTaskItem& command) {
    if (engine.document.plain())
        return {};
    const Block* block = engine.document.block(command.block);
    const auto* tasks = block ? block->kind.as<K::TaskList>() : nullptr;
    // A block that is gone or is no task list, or an item past the end, leaves the document as it
    // is.
    if (!tasks || command.item >= tasks->items.size())
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        bool checked = !tasks->items[command.item].checked;
        apply_deltas(edit, engine.document, DeltaOp::SetTaskChecked{command.block, command.item, checked});
    });
}

}  // namespace morv
