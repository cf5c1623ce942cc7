// Classic Page positions: where a point of the document is drawn on the paged canvas, the
// slices of the placed pages, and the point at the viewport top.
#include <algorithm>
#include <cmath>

#include "view/editor/classic_units.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

// Measured before page_scale is applied; callers of page_top multiply the whole sum by the scale,
// this margin included.
constexpr double FIRST_PAGE_TOP = 68;
// Share of the content height that an unsettled page is assumed to fill. Here it turns a distance
// into pages and in estimated_start pages into a distance, so both files need the same value.
constexpr double ESTIMATE_FILL = 0.94;

}  // namespace

// Unscaled canvas y of the paper's top edge, not of its text; callers add margin_top for that.
// With a pitch of 800, page 2 starts at 68 + 2 * 800 = 1668.
double EditorView::page_top(std::uint64_t page) const {
    const double pitch = pagination::paper_dimensions(classic_.page.paper).height + classic_.page.page_gap;
    return FIRST_PAGE_TOP + static_cast<double>(page) * pitch;
}

float EditorView::content_height() const {
    const pagination::PageSetup& s = classic_.page;
    return pagination::paper_dimensions(s.paper).height - s.margin_top - s.margin_bottom;
}

// The reference points into the one mutable cache, so the next call that finds a changed key
// overwrites what an earlier caller still holds.
const EditorView::PieceCache& EditorView::classic_pieces() const {
    // Snapped to whole device pixels: 24.3 at dpr 2 is 48.6 pixels, rounded to 49, which gives
    // 24.5.
    const float x = std::round((content_x_ + viewport_.x) * dpr_) / dpr_;
    PieceCache& c = pieces_;
    // A change of page scale has no entry of its own here: set_page_view raises classic_.revision
    // instead. Other state that moves the slices must do the same.
    if (c.valid && c.revision == classic_.revision && c.layout_revision == layout_revision_ &&
        c.layouts == layouts_.size() && c.scroll == scroll_ && c.x == x)
        return c;
    // Rebuilt after every keystroke: the vectors keep their storage.
    std::vector<PageSlice> slices = std::move(c.slices);
    std::vector<Placement> pieces = std::move(c.pieces);
    slices.clear();
    pieces.clear();
    c = PieceCache{classic_.revision, layout_revision_, layouts_.size(), scroll_, x, true, std::move(slices), std::move(pieces)};
    // Slices set by hand are copied as they are, so their y does not follow scroll_.
    if (classic_.slices) {
        c.slices = *classic_.slices;
    } else {
        const float height = content_height();
        const double scale = classic_.page_scale;
        for (const classic::PlacedPage& page : classic_.placed) {
            const double content_top = page_top(page.index) + classic_.page.margin_top;
            for (const pagination::Fragment& f : page.page.fragments) {
                // Written as a negation so that NaN is refused too, before the division below.
                if (!(f.scale > 0))
                    continue;
                // Cuts the fragment at the bottom of the content area. With height 700, f.y 600,
                // scale 0.5 and from 100, only 100 / 0.5 = 200 more fits, so a fragment reaching
                // to 400 ends at 300.
                const float end = std::min(f.to, f.from + (height - f.y) / f.scale);
                if (!(end > f.from))
                    continue;
                // This is where offset 0 of the unit would be drawn, not the top of the slice, so
                // y + scale * offset holds for any offset in it. A fragment from 300 at f.y 0,
                // with content_top 140, scroll 100 and both scales 1, gets y = -260, and its first
                // line appears at 40.
                const double y = ((f.y - f.scale * f.from) + content_top) * scale - scroll_;
                c.slices.push_back(PageSlice{page.index, f.unit, f.from, end, y, x, static_cast<float>(scale) * f.scale,
                                             f.repeated_header});
            }
        }
    }
    // Placing laid out every unit on the pages; only a layout dropped since can be missing.
    const bool laid_out = !classic_.slices && classic_.placed_layouts ==
                                                  std::tuple{layout_revision_, layouts_.size(), height_index_.len()};
    for (const PageSlice& s : c.slices) {
        // The range test must come before display_id_at, which needs an index inside the height
        // index.
        if (!std::isfinite(s.y) || !std::isfinite(s.x) || !std::isfinite(s.start) || !std::isfinite(s.end) ||
            !std::isfinite(s.scale) || !(s.scale > 0) || s.unit >= height_index_.len())
            continue;
        // A slice without a layout stays in slices but gets no piece, so the two lists can differ
        // in length.
        if (!laid_out && !layout_of(display_id_at(static_cast<std::size_t>(s.unit))))
            continue;
        c.pieces.push_back(Placement{1, s.page, s.unit, s.start, s.end, s.y, s.x, s.scale,
                                     static_cast<std::uint8_t>(s.repeated_header), 1});
    }
    return c;
}

const std::vector<PageSlice>& EditorView::page_placements() const { return classic_pieces().slices; }

std::optional<ScrollAnchor> EditorView::classic_scroll_anchor() const {
    // The slices still show the old plan here, so the remembered anchor or target answers instead.
    if (classic_.pages_changed)
        return classic_.pending_anchor ? classic_.pending_anchor : classic_.pending_target;
    for (const PageSlice& s : page_placements()) {
        // Takes the first slice whose bottom is below the viewport top. Repeated headers are
        // passed over because their offsets belong to the place where the header first stands.
        if (s.repeated_header || !(s.scale > 0) || !(s.y + s.scale * s.end > 0))
            continue;
        const auto id = height_index_.id_at(static_cast<std::size_t>(s.unit));
        if (!id)
            continue;
        // When the slice begins below the viewport top, the offset is held at its start and the
        // distance is positive: y -260 with start 300 gives offset 300 at distance 40. With y -400
        // and end 500 it gives offset 400 at distance 0.
        const double offset = std::min<double>(s.end, std::max(-s.y / s.scale, static_cast<double>(s.start)));
        return ScrollAnchor{BlockId{*id}, offset, s.y + offset * s.scale};
    }
    return std::nullopt;
}

// Fills pages afresh from the given start and leaves the plan and the placed pages alone. Without
// budgets, it may shape each block it meets.
std::optional<double> EditorView::locate_on_pages(const Document& document, std::uint64_t page, classic::Checkpoint start,
                                                  std::size_t target, std::int64_t target_offset, std::size_t pages) {
    const auto position = height_index_.index_of(start.block.value);
    if (!position)
        return std::nullopt;
    classic::Units units(*this, document);
    pagination::UnitPosition at{*position, start.offset};
    const pagination::UnitPosition goal{target, target_offset};
    for (std::size_t n = 0; n < pages; ++n, ++page) {
        pagination::PageWork work(at, classic_.page);
        const auto done = work.advance(units);
        if (!done)
            return std::nullopt;
        for (const pagination::Fragment& f : done->fragments) {
            if (f.repeated_header || f.unit != target)
                continue;
            // Compared in sixteenths, half open, so a point on a break belongs to the next
            // fragment. The from + 1 lets an empty fragment match its own start: 10 to 10 becomes
            // 160 to 161 and holds target 160.
            const std::int64_t from = pagination::round16(f.from);
            if (from <= target_offset && target_offset < std::max(pagination::round16(f.to), from + 1)) {
                // The rounded start may lie slightly before f.from; the maximum stops that from
                // giving a negative distance.
                const double below = std::max(static_cast<double>(target_offset) / 16 - f.from, 0.0) * f.scale;
                return (page_top(page) + classic_.page.margin_top + f.y + below) * classic_.page_scale;
            }
        }
        // Once the next page starts after the goal, no later page can hold it.
        if (!done->more || goal < done->next)
            return std::nullopt;
        at = done->next;
    }
    return std::nullopt;
}

std::optional<double> EditorView::page_point_y(const Document& document, std::size_t position, float offset) {
    return point_y(document, position, offset, true);
}

// Tries the placed slices, then pagination from the nearest known start, then an estimate if
// allowed. The result is a scaled canvas y, independent of the scroll position.
std::optional<double> EditorView::point_y(const Document& document, std::size_t position, float offset, bool estimate) {
    if (position >= height_index_.len())
        return std::nullopt;
    if (!(offset > 0))
        offset = 0;  // negative and NaN
    if (!classic_.pages_changed) {
        const std::vector<PageSlice>& slices = page_placements();
        const PageSlice* found = nullptr;
        for (const PageSlice& s : slices) {
            if (s.unit != position || s.repeated_header || !(s.start <= offset && offset < s.end))
                continue;
            // The first matching slice wins unless a later one lies on the page that header_pin_
            // names for this block.
            const bool pinned = header_pin_ && header_pin_->second == s.page && height_index_.id_at(position) == header_pin_->first.value;
            if (!found || pinned)
                found = &s;
            if (pinned)
                break;
        }
        if (found)
            return scroll_ + found->y + offset * found->scale;
    }
    anchor_first_page();
    if (classic_.checkpoints.empty())
        return std::nullopt;
    const std::int64_t target = pagination::round16(offset);
    const pagination::UnitPosition goal{position, target};
    // Starts are stored by block id, so they are resolved to current display positions before
    // comparing. A missing block gets the largest position and sorts last.
    const auto key_of = [&](BlockId block, std::int64_t off) {
        const auto q = height_index_.index_of(block.value);
        return q ? pagination::UnitPosition{*q, off} : pagination::UnitPosition{~std::uint64_t{0}, off};
    };
    auto& cps = classic_.checkpoints;
    // Finds the last start at or before the goal, which relies on the starts being in document
    // order. Starts at units 0, 5 and 9 with a goal in unit 6 give k = 1. Searching from the
    // second entry keeps k from going below 0.
    const auto after = std::partition_point(cps.begin() + 1, cps.end(), [&](const classic::Checkpoint& cp) {
        return key_of(cp.block, cp.offset) <= goal;
    });
    std::size_t k = static_cast<std::size_t>(after - cps.begin()) - 1;
    std::uint64_t start_page = k;
    classic::Checkpoint start = cps[k];
    // With the following start known, or the plan exact, the point can only be on page k, so one
    // page is enough.
    if (k + 1 < cps.size() || classic_.exact) {
        if (auto y = locate_on_pages(document, k, start, position, target, 1))
            return y;
    } else {
        // Beyond the settled part: from the last unconfirmed start before the point.
        for (std::size_t i = classic_.stale.size(); i-- > 0;) {
            const classic::Stale& s = classic_.stale[i];
            // A start whose block is gone sorts after every point, so this also skips those.
            if (key_of(s.block, s.offset) <= goal) {
                start_page = cps.size() + i;
                start = classic::Checkpoint{s.block, s.offset};
                break;
            }
        }
        if (auto y = locate_on_pages(document, start_page, start, position, target, 4))
            return y;
    }
    const auto start_top = estimate ? height_index_.top_of(start.block.value) : std::nullopt;
    if (!start_top)
        return std::nullopt;
    const double height = content_height();
    const double from = *start_top + static_cast<double>(start.offset) / 16;
    const double at = height_index_.top_at(position) + offset;
    // With a content height of 700 a page counts as 658, so a point 1500 past the start is put
    // floor(2.28) = 2 pages later.
    const double pages = std::floor(std::max(at - from, 0.0) / (height * ESTIMATE_FILL));
    const std::uint64_t est = start_page + (std::isfinite(pages) ? static_cast<std::uint64_t>(pages) : 0);
    std::int64_t snapped = 0;
    const BlockId id{*height_index_.id_at(position)};
    if (const CachedBlockLayout* layout = layout_of(id); layout && layout->unit)
        snapped = pagination::snap_offset(layout->unit->breakpoints(), offset);
    // Records what the estimate assumed, so that place_page_window starts this page at the same
    // block and offset. Without it the page could be filled from elsewhere and the returned y
    // would miss the point.
    classic_.page_hint = classic::PageHint{est, id, snapped};
    // The page is taken to begin at the snapped offset: offset 1000 with snapped 15200, which is
    // 950, lies 50 below the content top.
    const double within = std::min(static_cast<double>(offset) - static_cast<double>(snapped) / 16, height);
    return (page_top(est) + classic_.page.margin_top + within) * classic_.page_scale;
}

}  // namespace morv
