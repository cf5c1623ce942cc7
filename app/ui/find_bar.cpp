/*
 * Runs the bar's query over the document, stores the matches and picks the current one by
 * comparing positions as sortable keys. The match list is replaced before the index is chosen,
 * because the index refers to the new list. Only the bar is written to; a new selection is
 * returned for the caller to apply.
 */
#include "app/ui/find_bar.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/model/document.hpp"

namespace morv::ui {
namespace {

using OrderKey = std::tuple<std::size_t, std::size_t, std::size_t>;

// (block position, field index in the block, byte offset); a block outside the position index
// sorts after every block in it.
OrderKey order_key(const Document& document, BlockId block, const SubTarget& sub, std::size_t offset) {
    const auto position = document.index_of(block);
    if (!position)
        return {std::numeric_limits<std::size_t>::max(), 0, offset};
    const Block* b = document.block(block);
    // A missing block or unknown field counts as field 0, so the key stays comparable.
    const std::size_t field = b ? b->kind.sub_index(sub).value_or(0) : 0;
    return {*position, field, offset};
}

}  // namespace

std::optional<Selection> refresh_find_matches(FindBar& bar, const Document& document, const Selection& selection,
                                              bool move) {
    const std::string& query = bar.query.text();
    bar.matches = query.empty() ? std::vector<search::SearchMatch>{}
                                : search::search(document, query, bar.case_sensitive);
    bar.searched_version = document.revision();
    bar.refresh_deadline.reset();
    bar.matches_changed = true;

    // A backward selection has its focus first, so the earlier end counts whichever way it was
    // made.
    const TextPoint& start = TextPoint::cmp_in(selection.focus, selection.anchor, document) < 0 ? selection.focus
                                                                                                 : selection.anchor;
    const OrderKey reference = order_key(document, start.block, start.sub, start.offset);
    // The binary search relies on matches in document order. With matches at offsets 2 and 9 of
    // one field, a start at 5 gives k = 1; a start at 12 gives k = 2, the size, which wraps to 0.
    const auto first_after = std::partition_point(bar.matches.begin(), bar.matches.end(), [&](const auto& m) {
        return order_key(document, m.block, m.sub, m.range.start) < reference;
    });
    const std::size_t k = std::size_t(first_after - bar.matches.begin());
    if (bar.matches.empty())
        bar.current.reset();
    else
        bar.current = k == bar.matches.size() ? 0 : k;

    if (!move || !bar.current)
        return std::nullopt;
    const search::SearchMatch& m = bar.matches[*bar.current];
    return Selection{TextPoint{m.block, m.sub, m.range.start, Affinity::Downstream},
                     TextPoint{m.block, m.sub, m.range.end, Affinity::Downstream}, std::nullopt, std::nullopt};
}

}  // namespace morv::ui
