// The Classic Page plan: where every page starts, settled in budgeted steps, repaired after edits
// from the page before the change and adopted again where a new start meets an old one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/check.hpp"
#include "view/editor/classic_units.hpp"
#include "view/editor/editor_view.hpp"
#include "view/pagination/pagination.hpp"

namespace morv {

namespace {

constexpr double ESTIMATE_FILL = 0.94;  // pages beyond the settled part are assumed this full
constexpr std::int64_t LAST_OFFSET = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t NOWHERE = std::numeric_limits<std::size_t>::max();

// A place in display order: a position and an offset in sixteenths.
struct Key {
    std::size_t position = 0;
    std::int64_t offset = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
};

std::size_t saturating_times4(std::size_t n) { return n > NOWHERE / 4 ? NOWHERE : 4 * n; }

}  // namespace

void EditorView::anchor_first_page() {
    const auto first = height_index_.id_at(0);
    if (!first)
        return;
    const classic::Checkpoint start{BlockId{*first}, 0};
    if (classic_.checkpoints.empty())
        classic_.checkpoints.push_back(start);
    else
        classic_.checkpoints[0] = start;
}

BlockId EditorView::unit_block(const Document& document, std::uint64_t unit) const {
    const auto i = static_cast<std::size_t>(unit);
    if (!notes_.entries.empty() || i >= document.blocks().size())
        return display_id_at(i);
    // Without projected notes display order is the document's own.
    return block_id_at(document, i);
}

void EditorView::record_page_start(BlockId block, std::int64_t offset) {
    const auto p = height_index_.index_of(block.value);
    if (!p)
        return;
    const Key key{*p, offset};
    auto& stale = classic_.stale;
    const auto key_of = [&](const classic::Stale& s) {
        const auto q = height_index_.index_of(s.block.value);
        return q ? Key{*q, s.offset} : Key{0, std::numeric_limits<std::int64_t>::min()};
    };
    // The new start is most often at or just before the first old one: walked from the front,
    // every start looked at beyond the first is one erased here anyway.
    auto before = stale.begin();
    while (before != stale.end() && key_of(*before) < key)
        ++before;
    stale.erase(stale.begin(), before);
    classic_.checkpoints.push_back(classic::Checkpoint{block, offset});
    if (!stale.empty() && stale.front().block == block && stale.front().offset == offset) {
        // The new plan met the old one: the old starts that follow hold until the first page an
        // edit touched.
        stale.pop_front();
        while (!stale.empty() && !stale.front().dirty) {
            classic_.checkpoints.push_back(classic::Checkpoint{stale.front().block, stale.front().offset});
            stale.pop_front();
        }
        if (stale.empty() && classic_.stale_from_exact && !classic_.tail_dirty) {
            classic_.exact = true;
            classic_.stale_from_exact = false;
            classic_.page_hint.reset();
        }
    }
    ++classic_.generation;
}

bool EditorView::settle_pages_step(const Document& document, std::size_t budget) {
    if (layout_mode_ != LayoutMode::Classic || height_index_.len() == 0)
        return false;
    anchor_first_page();
    if (classic_.exact)
        return false;
    const auto anchor = classic_scroll_anchor();
    const std::size_t before = classic_.checkpoints.size();
    const std::size_t b = std::max<std::size_t>(budget, 1);
    classic::Units units(*this, document, b, saturating_times4(b));
    for (;;) {
        const classic::Checkpoint last = classic_.checkpoints.back();
        const auto position = height_index_.index_of(last.block.value);
        if (!position)
            break;
        const pagination::UnitPosition start{*position, last.offset};
        if (!classic_.work || classic_.work->start() != start)
            classic_.work.emplace(start, classic_.page);
        auto page = classic_.work->advance(units);
        if (!page)
            break;
        classic_.work.reset();
        if (!page->more) {
            classic_.exact = true;
            classic_.stale.clear();
            classic_.stale_from_exact = false;
            classic_.tail_dirty = false;
            classic_.page_hint.reset();
            ++classic_.generation;
            break;
        }
        record_page_start(unit_block(document, page->next.unit), page->next.offset);
        if (classic_.exact)
            break;
    }
    if (classic_.checkpoints.size() != before || classic_.exact) {
        classic_.placed_for.reset();
        classic_.pending_target = anchor;
        classic_.pages_changed = true;
        settled_ = false;
        settle_anchor(document, anchor);
        scroll_to(scroll_);
    }
    return !classic_.exact;
}

void EditorView::settle_anchor(const Document& document, std::optional<ScrollAnchor> anchor) {
    if (!anchor)
        return;
    // Only a point found on the pages moves the view: one on an estimated page stays where it is
    // drawn, since its page is placed again from the same start.
    const auto position = height_index_.index_of(anchor->block.value);
    const auto y = position ? point_y(document, *position, static_cast<float>(anchor->delta), false) : std::nullopt;
    if (y && std::isfinite(*y - anchor->offset))
        scroll_ = *y - anchor->offset;
}

void EditorView::clear_pages() {
    classic_.checkpoints.clear();
    classic_.stale.clear();
    classic_.exact = classic_.stale_from_exact = classic_.tail_dirty = false;
    classic_.pages_changed = false;
    classic_.placed.clear();
    classic_.placed_for.reset();
    classic_.edited_since_placed.reset();
    classic_.placed_layouts.reset();
    classic_.slices.reset();
    classic_.work.reset();
    classic_.page_hint.reset();
    classic_.pending_target.reset();
    ++classic_.generation;
    ++classic_.revision;
    settled_ = false;
}

void EditorView::invalidate_pages_from(const Document& document, std::span<const std::size_t> positions) {
    if (positions.empty() || layout_mode_ != LayoutMode::Classic || height_index_.len() == 0)
        return;
    // Taken while the placed pages still show the blocks as they were.
    if (!classic_.pages_changed) {
        classic_.pending_target = classic_scroll_anchor();
        classic_.pages_changed = true;
    }
    anchor_first_page();
    const std::size_t flow = height_index_.len() - notes_.entries.size();
    const auto is_heading = [&](std::size_t i) {
        if (i >= flow)
            return false;
        const auto id = height_index_.id_at(i);
        const Block* block = id ? document.block(BlockId{*id}) : nullptr;
        return block && block->kind.is<BlockKind::Heading>();
    };
    // A heading is kept with what follows it, so a change can move the headings before it.
    const auto back_over_headings = [&](std::size_t q) {
        while (q > 0 && is_heading(q - 1))
            --q;
        return q;
    };
    const auto key_of = [&](BlockId block, std::int64_t offset) {
        const auto q = height_index_.index_of(block.value);
        // A start whose block is gone sorts last, so that it is dropped.
        return q ? Key{*q, offset} : Key{NOWHERE, LAST_OFFSET};
    };
    std::size_t c = NOWHERE;
    for (std::size_t q : positions)
        c = std::min(c, back_over_headings(std::min(q, height_index_.len() - 1)));

    auto& cps = classic_.checkpoints;
    const auto upto = std::partition_point(cps.begin() + 1, cps.end(), [&](const classic::Checkpoint& cp) {
        return key_of(cp.block, cp.offset) <= Key{c, 0};
    });
    std::size_t keep = static_cast<std::size_t>(upto - cps.begin());
    // The changed block may now fit on the page before the one it starts.
    if (keep > 1 && key_of(cps[keep - 1].block, cps[keep - 1].offset) == Key{c, 0})
        --keep;
    const bool dropped = keep < cps.size();
    if (dropped || classic_.exact) {
        // The old unconfirmed starts never met the end of the last settled page: the first of
        // them must be confirmed again before the ones after it are adopted.
        if (dropped && !classic_.stale.empty())
            classic_.stale.front().dirty = true;
        for (std::size_t i = cps.size(); i-- > keep;)
            classic_.stale.push_front(classic::Stale{cps[i].block, cps[i].offset, false});
        if (classic_.exact) {
            classic_.stale_from_exact = true;
            classic_.tail_dirty = false;
        }
        classic_.exact = false;
    }
    cps.resize(keep);

    auto& stale = classic_.stale;
    for (std::size_t q : positions) {
        const std::size_t m = back_over_headings(std::min(q, height_index_.len() - 1));
        if (classic_.edited_since_placed)
            classic_.edited_since_placed->emplace_back(m, q);
        // The starts just dropped all lie at or after the earliest change: no search from there.
        const auto lo = dropped && m == c ? stale.begin()
                                          : std::partition_point(stale.begin(), stale.end(), [&](const classic::Stale& s) {
                                                return key_of(s.block, s.offset) < Key{m, 0};
                                            });
        // The starts of the changed blocks themselves are few: walked from the first one.
        auto hi = lo;
        while (hi != stale.end() && key_of(hi->block, hi->offset) <= Key{q, LAST_OFFSET})
            ++hi;
        for (auto it = lo; it != hi; ++it)
            it->dirty = true;
        // The start of the page after the changed block may move too.
        if (hi != stale.end())
            hi->dirty = true;
        else
            classic_.tail_dirty = true;
    }
    classic_.work.reset();
    classic_.placed_for.reset();
    ++classic_.generation;
    settled_ = false;
}

void EditorView::invalidate_all_pages() {
    classic_.placed_for.reset();
    classic_.edited_since_placed.reset();
    classic_.work.reset();
    std::deque<classic::Stale> stale;
    for (std::size_t i = 1; i < classic_.checkpoints.size(); ++i)
        stale.push_back(classic::Stale{classic_.checkpoints[i].block, classic_.checkpoints[i].offset, true});
    for (classic::Stale s : classic_.stale) {
        s.dirty = true;
        stale.push_back(s);
    }
    if (classic_.checkpoints.size() > 1)
        classic_.checkpoints.resize(1);
    classic_.stale = std::move(stale);
    classic_.exact = classic_.stale_from_exact = false;
    classic_.tail_dirty = true;
    ++classic_.generation;
    settled_ = false;
}

void EditorView::mark_pages_changed() {
    if (layout_mode_ != LayoutMode::Classic)
        return;
    if (!classic_.pages_changed) {
        classic_.pending_target = classic_scroll_anchor();
        classic_.pages_changed = true;
    }
    classic_.work.reset();
    classic_.placed_for.reset();
    anchor_first_page();
    settled_ = false;
}

void EditorView::prune_removed_pages(const Document& document) {
    (void)document;
    if (layout_mode_ != LayoutMode::Classic)
        return;
    mark_pages_changed();
    // Positions moved: no placed page is kept.
    classic_.edited_since_placed.reset();
    const auto live = [&](BlockId id) { return height_index_.index_of(id.value).has_value(); };
    auto& cps = classic_.checkpoints;
    // A settled start whose block is gone ends the settled part; the starts after it wait as
    // unconfirmed ones.
    const auto gone = std::find_if(cps.begin() + std::min<std::ptrdiff_t>(1, cps.size()), cps.end(),
                                   [&](const classic::Checkpoint& cp) { return !live(cp.block); });
    for (auto it = cps.end(); it != gone;) {
        --it;
        classic_.stale.push_front(classic::Stale{it->block, it->offset, true});
    }
    if (gone != cps.end()) {
        cps.erase(gone, cps.end());
        classic_.exact = false;
    }
    anchor_first_page();
    std::erase_if(classic_.stale, [&](const classic::Stale& s) { return !live(s.block); });
    if (classic_.page_hint && !live(classic_.page_hint->block))
        classic_.page_hint.reset();
    ++classic_.generation;
    settled_ = false;
}

std::uint64_t EditorView::page_count() const {
    std::uint64_t count = std::max<std::uint64_t>(classic_.checkpoints.size(), 1);
    if (classic_.exact)
        return count;
    count += classic_.stale.size();
    if (!(classic_.stale_from_exact && !classic_.stale.empty())) {
        std::optional<double> y;
        if (!classic_.stale.empty()) {
            const classic::Stale& s = classic_.stale.back();
            if (auto top = height_index_.top_of(s.block.value))
                y = *top + static_cast<double>(s.offset) / 16;
        } else if (!classic_.checkpoints.empty()) {
            const classic::Checkpoint& cp = classic_.checkpoints.back();
            if (auto top = height_index_.top_of(cp.block.value))
                y = *top + static_cast<double>(cp.offset) / 16;
        } else {
            y = 0;  // a cold plan: the first page starts at the top
        }
        const double f = static_cast<double>(content_height()) * ESTIMATE_FILL;
        if (y && f > 0) {
            const double rest = std::max(std::max(height_index_.total_height() - *y, 0.0) - f, 0.0);
            const double extra = std::ceil(rest / f);
            if (std::isfinite(extra))
                count += static_cast<std::uint64_t>(extra);
        }
    }
    if (classic_.page_hint && count < classic_.page_hint->page + 1)
        count = classic_.page_hint->page + 1;
    if (!classic_.placed.empty())
        count = std::max(count, classic_.placed.back().index + 1);
    return std::max<std::uint64_t>(count, 1);
}

std::optional<classic::PageStatus> EditorView::page_status() const {
    if (layout_mode_ != LayoutMode::Classic)
        return std::nullopt;
    classic::PageStatus status;
    status.count = page_count();
    const std::uint64_t n = classic_.checkpoints.size();
    status.settled = classic_.exact ? n : (n > 0 ? n - 1 : 0);
    const double pitch = pagination::paper_dimensions(classic_.page.paper).height + classic_.page.page_gap;
    const double at = std::floor(std::max((scroll_ / classic_.page_scale - 68) / pitch, 0.0));
    status.current = std::min<std::uint64_t>(status.count - 1, std::isfinite(at) ? static_cast<std::uint64_t>(at) : 0);
    status.exact = classic_.exact;
    return status;
}

bool EditorView::pagination_matches_exact(const Document& document) {
    if (layout_mode_ != LayoutMode::Classic)
        return false;
    while (settle_pages_step(document, NOWHERE)) {
    }
    if (!classic_.exact)
        return false;
    classic::Units source(*this, document);
    std::vector<pagination::BreakUnit> units;
    for (std::uint64_t i = 0;; ++i) {
        const pagination::UnitReply reply = source.unit(i);
        if (reply.status != pagination::UnitReply::Status::Ready)
            break;
        units.push_back(*reply.unit);
    }
    const std::vector<pagination::Page> pages = pagination::paginate_all(classic_.page, units);
    if (pages.size() != classic_.checkpoints.size())
        return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto position = height_index_.index_of(classic_.checkpoints[i].block.value);
        if (!position || pages[i].start != pagination::UnitPosition{*position, classic_.checkpoints[i].offset})
            return false;
    }
    return true;
}

}  // namespace morv
