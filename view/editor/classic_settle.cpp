// Settling in Classic Page mode: placing the pages around the viewport, their page pieces as
// placements, and the point under a press on the pages.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "view/editor/classic_units.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/style.hpp"

namespace morv {

namespace {

// place_page_window uses this to turn a scroll position back into a page index, so it must equal
// the value page_top adds in classic_positions.cpp.
constexpr double FIRST_PAGE_TOP = 68;
constexpr double ESTIMATE_FILL = 0.94;
constexpr std::uint64_t KNOWN_REACH = 4;  // pages found on the way from the last settled start
// Bounds the rounds of placing and clamping in settle_classic, so settling ends even if the scroll
// position keeps moving.
constexpr int PASSES = 4;

double clamp_page(double v, double lo, double hi) { return std::min(std::max(std::isfinite(v) ? v : 0.0, lo), hi); }

}  // namespace

// Dropping the edit record and placed_layouts matters: no page given here is then reused as
// unchanged, and classic_pieces checks each slice for a layout.
void EditorView::set_placed_pages(std::vector<classic::PlacedPage> pages, std::vector<PageSlice> slices) {
    classic_.placed = std::move(pages);
    classic_.slices = std::move(slices);
    classic_.edited_since_placed.reset();
    classic_.placed_layouts.reset();
    classic_.pages_changed = false;
    ++classic_.revision;
}

// The page must not lie before the last settled one, as the distance to the known start is an
// unsigned difference. The result is a guess and is not entered in the plan.
std::optional<classic::Checkpoint> EditorView::estimated_start(std::uint64_t page) const {
    const std::uint64_t known = classic_.checkpoints.size();
    if (page >= known && page - known < classic_.stale.size()) {
        const classic::Stale& s = classic_.stale[static_cast<std::size_t>(page - known)];
        if (height_index_.index_of(s.block.value))
            return classic::Checkpoint{s.block, s.offset};
    }
    // From the last start known before the page, the rest assumed to fill pages to 94 %.
    std::optional<std::pair<std::uint64_t, classic::Checkpoint>> from;
    // Stale entry i stands for page known + i. Walking backwards finds the nearest one at or
    // before the page whose block still exists.
    for (std::size_t i = classic_.stale.size(); i-- > 0 && !from;)
        if (known + i <= page && height_index_.index_of(classic_.stale[i].block.value))
            from = std::pair{known + i, classic::Checkpoint{classic_.stale[i].block, classic_.stale[i].offset}};
    if (!from && !classic_.checkpoints.empty())
        from = std::pair{known - 1, classic_.checkpoints.back()};
    const auto top = from ? height_index_.top_of(from->second.block.value) : std::nullopt;
    if (!top)
        return std::nullopt;
    // Three pages on at a content height of 700 adds 0.94 * 700 * 3 = 1974 to the height of the
    // known start.
    double y = *top + static_cast<double>(from->second.offset) / 16 +
               ESTIMATE_FILL * content_height() * static_cast<double>(page - from->first);
    // Stays inside the last block when the estimate runs past the end of the document.
    y = std::min(y, height_index_.total_height() - 1);
    const HeightIndex::Entry at = height_index_.block_at(std::max(y, 0.0));
    std::int64_t offset = 0;
    // Only a table that is already laid out may start partway through; other blocks start the page
    // at offset 0.
    if (const CachedBlockLayout* layout = layout_of(BlockId{at.id}); layout && layout->table && layout->unit)
        offset = pagination::snap_offset(layout->unit->breakpoints(), static_cast<float>(y - at.top));
    return classic::Checkpoint{BlockId{at.id}, offset};
}

// Must run while classic_.placed still holds the previous pages, since it takes matching labels
// from them.
void EditorView::shape_page_label(classic::PlacedPage& page) {
    if (!classic_.page_numbers) {
        page.label.reset();
        page.label_text.clear();
        return;
    }
    std::string text = std::to_string(page.index + 1);
    // The total appears only for an exact plan: index 2 of 12 pages reads "3 / 12", and just "3"
    // before that.
    if (classic_.exact)
        text += " / " + std::to_string(classic_.checkpoints.size());
    // The label of the page as it was last placed, when it says the same.
    for (classic::PlacedPage& old : classic_.placed)
        if (old.label && old.label_text == text) {
            page.label = std::move(old.label);
            page.label_text = std::move(text);
            page.label_stale = false;
            return;
        }
    TextStyle style;
    style.size = 11;
    style.line_height = 16;
    style.weight = 400;
    style.color = color_role::MUTED;
    style.family = FontRole::Interface;
    // Page numbers are drawn at scale 1 whatever the blocks were laid out at.
    const LayoutMetrics kept = layout_.metrics;
    // layout_ is shared with block shaping, so its metrics are swapped for this one call and put
    // back right after.
    layout_.metrics = LayoutMetrics{};
    page.label = layout_.shape_styled(text, style, std::nullopt);
    layout_.metrics = kept;
    page.label_text = std::move(text);
    page.label_stale = false;
}

// Saves filling a page again when it has the same index and start and no recorded edit or outdated
// layout touches it. Any doubt gives none, and the caller fills the page anew.
std::optional<pagination::Page> EditorView::take_unchanged_page(const Document& document, std::uint64_t index,
                                                                pagination::UnitPosition start) {
    // Without a record of edits nothing shows that the old page still holds.
    if (!classic_.edited_since_placed)
        return std::nullopt;
    for (classic::PlacedPage& old : classic_.placed) {
        if (old.index != index || old.page.start != start || old.page.fragments.empty())
            continue;
        // The page's breaks depend on every unit from its start to the start of the next page
        // (an edit there may pull that one back) or, on the last page, to the end.
        const std::uint64_t end = old.page.more ? old.page.next.unit : std::numeric_limits<std::uint64_t>::max();
        // Both ranges include their ends. For a page starting in unit 4 whose next page starts in
        // unit 7, an edit of unit 7 rules it out and an edit of unit 8 does not.
        for (const auto& [lo, hi] : *classic_.edited_since_placed)
            if (lo <= end && start.unit <= hi)
                return std::nullopt;
        std::optional<std::uint64_t> checked;
        for (const pagination::Fragment& f : old.page.fragments) {
            if (f.unit == checked)
                continue;
            if (f.unit >= height_index_.len())
                return std::nullopt;
            const CachedBlockLayout* layout = layout_of(block_id_at(document, static_cast<std::size_t>(f.unit)));
            // A layout made under another note stamp is one that Units::unit would shape again,
            // possibly with other breaks.
            if (!layout || layout->note_stamp != notes_.stamp)
                return std::nullopt;
            checked = f.unit;
        }
        // Taken, not copied: the old placement is replaced once the window is placed.
        std::optional<pagination::Page> kept = std::move(old.page);
        // An empty fragment list marks the page as taken; the test at the top of the loop then
        // skips it.
        old.page.fragments.clear();
        return kept;
    }
    return std::nullopt;
}

// Places the pages that meet the viewport and, when it starts from a settled page, may extend the
// plan on the way. False means no start block was found and the old placement stands.
bool EditorView::place_page_window(const Document& document) {
    const double scale = classic_.page_scale;
    const double pitch = pagination::paper_dimensions(classic_.page.paper).height + classic_.page.page_gap;
    const double count = static_cast<double>(page_count());
    // The inverse of page_top. With pitch 800, scale 1 and scroll 1700, (1700 - 68) / 800 = 2.04
    // gives page 2. The gap below a page counts as part of it.
    const double first_d = clamp_page(std::floor((scroll_ / scale - FIRST_PAGE_TOP) / pitch), 0, count - 1);
    const double last_d =
        clamp_page(std::floor(((scroll_ + viewport_.height) / scale - FIRST_PAGE_TOP) / pitch), first_d, count - 1);
    const auto first = static_cast<std::uint64_t>(first_d), last = static_cast<std::uint64_t>(last_d);
    // The generation is part of the key because a changed plan can move page starts while the
    // window stays the same.
    if (!classic_.pages_changed && classic_.placed_for &&
        *classic_.placed_for == classic::PlacedWindow{first, last, classic_.generation})
        return true;

    const std::uint64_t known = classic_.checkpoints.size();
    std::uint64_t page = first;
    bool from_known = false;
    std::optional<classic::Checkpoint> start;
    if (first < known) {
        start = classic_.checkpoints[static_cast<std::size_t>(first)];
        from_known = true;
    } else if (!classic_.exact && known > 0 && first - (known - 1) < KNOWN_REACH) {
        // Close to the settled part, the pages between are filled as well, giving a true start
        // instead of a guess. With 10 known starts, page 12 is reached from page 9, while page 13
        // is 4 away and is estimated.
        page = known - 1;
        start = classic_.checkpoints.back();
        from_known = true;
    } else {
        // A page an estimate placed a point on starts where that estimate said.
        const auto& hint = classic_.page_hint;
        // The hint comes first because a scroll target may have been computed from it, then the
        // start this page had when last placed, so that its content does not jump, and the
        // estimate last.
        if (hint && hint->page == first && height_index_.index_of(hint->block.value))
            start = classic::Checkpoint{hint->block, hint->offset};
        for (const classic::PlacedPage& placed : classic_.placed)
            if (!start && placed.index == first && height_index_.index_of(placed.start_block.value))
                start = classic::Checkpoint{placed.start_block, placed.start_offset};
        if (!start)
            start = estimated_start(first);
    }
    const auto position = start ? height_index_.index_of(start->block.value) : std::nullopt;
    if (!position)
        return false;

    classic::Units units(*this, document);
    std::vector<classic::PlacedPage> placed;
    placed.reserve(static_cast<std::size_t>(last - first + 1));
    pagination::UnitPosition at{*position, start->offset};
    for (;; ++page) {
        std::optional<pagination::Page> done = take_unchanged_page(document, page, at);
        if (!done) {
            pagination::PageWork work(at, classic_.page);
            done = work.advance(units);
            ++classic_.pages_filled;
        }
        if (!done)
            break;
        // Only a chain that began at a settled start may extend the plan; a start reached from an
        // estimate would enter a guess as settled. The size is read anew on each turn because
        // recording a start can lengthen the list.
        if (from_known && page + 1 == classic_.checkpoints.size() && !classic_.exact) {
            // The page after the last settled start is found on the way.
            if (done->more) {
                record_page_start(unit_block(document, done->next.unit), done->next.offset);
            } else {
                // The document ended on a page reached from settled starts, so the known starts
                // are the whole plan and the leftovers of older ones no longer apply.
                classic_.exact = true;
                classic_.stale.clear();
                classic_.stale_from_exact = classic_.tail_dirty = false;
                classic_.page_hint.reset();
                ++classic_.generation;
            }
        }
        const bool more = done->more;
        // Everything needed from the page and its start is read before `at` advances and the page
        // is moved into the placement.
        const classic::Checkpoint began{unit_block(document, at.unit), at.offset};
        at = done->next;
        // Pages before the window were filled only to reach it.
        if (page >= first) {
            classic::PlacedPage p{page, std::move(*done), std::nullopt, true, {}, {}, {}};
            p.start_block = began.block;
            p.start_offset = began.offset;
            placed.push_back(std::move(p));
        }
        // The document may end before `last`, as the page count is an estimate until the plan is
        // exact.
        if (!more || page >= last)
            break;
    }
    // Done after the loop, which may have made the plan exact and so added the total to the
    // labels, and before the old pages are replaced, whose labels are reused.
    for (classic::PlacedPage& p : placed)
        shape_page_label(p);
    classic_.placed = std::move(placed);
    classic_.slices.reset();
    // Uses the generation as it is after the loop, so that changes made to the plan on the way do
    // not force another placement.
    classic_.placed_for = classic::PlacedWindow{first, last, classic_.generation};
    // Edits are collected from here on, relative to the pages just placed; an empty record, unlike
    // none, lets take_unchanged_page reuse them.
    if (classic_.edited_since_placed)
        classic_.edited_since_placed->clear();
    else
        classic_.edited_since_placed.emplace();
    // While these three values hold, classic_pieces skips its search for a layout of each slice.
    classic_.placed_layouts = std::tuple{layout_revision_, layouts_.size(), height_index_.len()};
    classic_.pages_changed = false;
    classic_.pending_target.reset();
    ++classic_.revision;
    return true;
}

void EditorView::settle_classic(const Document& document) {
    if (classic_.slices) {
        // Pages placed by hand stay as they were given.
        settled_ = true;
        return;
    }
    if (classic_.pending_anchor) {
        const ScrollAnchor anchor = *classic_.pending_anchor;
        // Cleared before the lookup and put back if the point can't be placed, so a later settling
        // tries again.
        classic_.pending_anchor.reset();
        const auto position = height_index_.index_of(anchor.block.value);
        const auto y = position ? page_point_y(document, *position, static_cast<float>(anchor.delta)) : std::nullopt;
        if (y && std::isfinite(*y - anchor.offset)) {
            // A point at canvas y 2340 that should appear 40 below the viewport top needs scroll
            // 2300.
            scroll_ = *y - anchor.offset;
        } else {
            classic_.pending_anchor = anchor;
        }
        // Runs even when the anchor was not found, to bring the old position within the present
        // scroll range.
        scroll_to(scroll_);
    }
    if (height_index_.len() == 0)
        return;
    anchor_first_page();
    // Placing can find new pages or the end of the document, which changes the scroll range and
    // may clamp scroll_ to another window. It repeats until the position holds.
    for (int pass = 0; pass < PASSES; ++pass) {
        const double before = scroll_;
        // Leaves without setting settled_, as no pages could be placed for this position.
        if (!place_page_window(document))
            return;
        scroll_to(scroll_);
        if (scroll_ == before)
            break;
    }
    settled_ = true;
}

// Picks the nearest page, then the nearest piece on it, so a point in a margin or gap still finds
// a block. Needs placed pages that match the current scroll.
std::optional<BlockHit> EditorView::block_at_page_point(float x, float y) const {
    if (height_index_.len() == 0 || classic_.placed.empty())
        return std::nullopt;
    const double scale = classic_.page_scale;
    const double r = static_cast<double>(y) - viewport_.y;
    const double height = content_height() * scale;
    // The nearest content area; a point exactly halfway between two stays on the earlier page.
    std::optional<std::uint64_t> page;
    double c = 0, best = 0;
    for (const classic::PlacedPage& p : classic_.placed) {
        const double top = (page_top(p.index) + classic_.page.margin_top) * scale - scroll_;
        const double clamped = std::min(std::max(r, top), top + height);
        const double d = std::abs(clamped - r);
        if (!page || d < best) {
            page = p.index;
            c = clamped;
            best = d;
        }
    }
    const std::vector<Placement>& pieces = classic_pieces().pieces;
    const Placement* pick = nullptr;
    double pick_d = 0;
    for (const Placement& p : pieces) {
        if (p.page != *page)
            continue;
        const double a = p.top + p.scale * p.y_from, b = p.top + p.scale * p.y_to;
        const double d = std::abs(c - std::min(std::max(c, a), b));
        // Where a repeated header meets the rows below it, both can be at distance 0; the rows
        // win. With a header from 100 to 120 and rows from 120, y 120 hits the rows.
        if (!pick || d < pick_d || (d == pick_d && pick->repeated_header && !p.repeated_header)) {
            pick = &p;
            pick_d = d;
        }
    }
    if (!pick)
        return std::nullopt;
    const float local_x = (x - pick->x) / pick->scale;
    // Slices are half open, so the result stays 0.01 short of the end and does not fall into the
    // next slice. The inner maximum keeps the bounds in order for a piece shorter than that.
    // local_x is not limited and may lie outside the block.
    const float local_y = std::clamp(static_cast<float>((c - pick->top) / pick->scale), pick->y_from,
                                     std::max(pick->y_to - 0.01f, pick->y_from));
    return BlockHit{BlockHit::In{*pick, static_cast<std::size_t>(pick->index), local_x, local_y}};
}

}  // namespace morv
