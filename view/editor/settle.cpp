// Settling: shaping the band of blocks around the viewport while the content under its top
// keeps its place; and where the settled blocks are drawn.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

// Blocks get their true heights only when shaped, so settling shapes outward from the block at the
// viewport top, corrects scroll_ for heights that changed above it, and repeats until the band is
// covered. The placement methods then turn height index positions into viewport positions by
// adding TOP_PADDING and subtracting scroll_. They do no shaping themselves, so visible_blocks
// depends on settle having run first. Classic mode branches off to its own settling and its
// ready-made pieces. The scrollbar and math rectangles are read from the same scroll and layout
// state.
constexpr double TOP_PADDING = 72;
constexpr double BAND = 400;  // laid out above and below the viewport
constexpr float SCROLLBAR_WIDTH = 8;
constexpr float SCROLLBAR_INSET = 4;
constexpr float SCROLLBAR_RIGHT = 12;
constexpr float MIN_THUMB = 32;

}  // namespace

float EditorView::shaped_height(const Document& document, std::size_t index) {
    shape_block(document, index);
    const CachedBlockLayout* layout = layout_of(display_id_at(index));
    if (!layout)
        fatal("settled visible block");
    return layout->height;
}

void EditorView::settle_once(const Document& document, bool at_bottom, bool& done) {
    // scroll_ counts the padding above the first block while the height index does not, hence the
    // subtraction here and the additions below.
    const HeightIndex::Entry at = height_index_.block_at(scroll_ - TOP_PADDING);
    const std::size_t i0 = at.position;
    std::size_t first = i0;
    if (i0 > 0) {
        double gap = at.top + TOP_PADDING - scroll_;
        bool shaped = false;
        // gap is the top of the highest shaped block relative to the viewport top. Starting at -50
        // with blocks 200 high, it goes to -250 and then -450, so two blocks are shaped.
        for (std::size_t j = i0; gap > -BAND;) {
            --j;
            const float height = shaped_height(document, j);
            shaped = true;
            first = j;
            if (j == 0)
                break;
            gap -= height;
        }
        // The block under the viewport top keeps its screen position whatever the heights above.
        if (shaped)
            scroll_ += height_index_.top_of(at.id).value_or(at.top) - at.top;
    }
    double y = TOP_PADDING + height_index_.top_at(i0);
    std::size_t k = i0;
    const std::size_t count = height_index_.len();
    // Runs at least once, so the block under the viewport top is shaped even when nothing else is.
    do {
        y += shaped_height(document, k);
        ++k;
    } while (k < count && y <= scroll_ + viewport_.height + BAND);
    // New heights change max_scroll, so a view that was at the bottom is sent to the new bottom
    // instead of its old offset.
    scroll_to(at_bottom ? max_scroll() : scroll_);
    // Checked again after the scroll, since moving it may have left the band partly uncovered;
    // reaching the first or last block also counts as covered.
    const bool above = first == 0 || TOP_PADDING + height_index_.top_at(first) <= scroll_ - BAND;
    const bool below = k >= count || y >= scroll_ + viewport_.height + BAND;
    done = above && below;
}

void EditorView::settle(const Document& document) {
    if (settled_)
        return;
    if (layout_mode_ == LayoutMode::Classic) {
        settle_classic(document);
        return;
    }
    if (height_index_.len() == 0)
        return;
    // Taken before any round because shaping changes max_scroll. Requiring scroll_ > 0 keeps a
    // document that fits the viewport, where both values are 0, from counting as scrolled to the
    // bottom.
    const bool at_bottom = scroll_ > 0 && scroll_ >= max_scroll();
    // Each round shapes only blocks that are not current, so rounds end once the band is laid out.
    for (bool done = false; !done;)
        settle_once(document, at_bottom, done);
    settled_ = true;
}

void EditorView::settle_around_caret(const Document& document, std::size_t display_index) {
    const CachedBlockLayout* layout = layout_of(display_id_at(display_index));
    if (layout && layout->note_stamp == notes_.stamp)
        return;
    // The anchor has to be taken before shaping, while the old heights still describe what is on
    // screen, and restored once the new height is in.
    const auto anchor = scroll_anchor(document);
    shape_block(document, display_index);
    restore_anchor(anchor);
    scroll_to(scroll_);
}

std::vector<Placement> EditorView::visible_blocks() const {
    std::vector<Placement> out;
    if (height_index_.len() == 0)
        return out;
    if (layout_mode_ == LayoutMode::Classic)
        return classic_pieces().pieces;
    const double y0 = scroll_ - TOP_PADDING;
    const double y1 = y0 + viewport_.height;
    if (!(y1 > 0 && y0 < height_index_.total_height()))
        return out;
    const std::size_t first = height_index_.block_at(y0).position;
    const std::size_t last = height_index_.block_at(y1).position;
    // Snaps the left edge to a whole device pixel: 10.3 at dpr_ 2 becomes 21 device pixels, or
    // 10.5. placement_at rounds the same way, so both agree on x.
    const float x = std::round((content_x_ + viewport_.x) * dpr_) / dpr_;
    double top = TOP_PADDING + height_index_.top_at(first) - scroll_;
    for (std::size_t i = first; i <= last; ++i) {
        const CachedBlockLayout* layout = layout_of(display_id_at(i));
        // Each top is the sum of the heights before it, so nothing after a block without a layout
        // can be placed.
        if (!layout)
            break;
        out.push_back(Placement{0, 0, i, 0, layout->height, top, x, 1, 0, 0});
        top += layout->height;
    }
    return out;
}

std::optional<Placement> EditorView::placement_at(std::size_t display_index, float y) const {
    if (display_index >= height_index_.len())
        return std::nullopt;
    if (layout_mode_ == LayoutMode::Classic) {
        const std::vector<Placement>& pieces = classic_pieces().pieces;
        // Half-open, so a y on a cut belongs to the lower piece: with pieces 0–300 and 300–500,
        // 300 is in the second.
        const auto holds = [&](const Placement& p) { return p.index == display_index && p.y_from <= y && y < p.y_to; };
        // A repeated header shows the same rows as the original, so y alone cannot tell them
        // apart; the pin names the page whose copy is meant, and without it only original pieces
        // answer.
        if (header_pin_ && header_pin_->first == display_id_at(display_index))
            for (const Placement& p : pieces)
                if (p.repeated_header && p.page == header_pin_->second && holds(p))
                    return p;
        for (const Placement& p : pieces)
            if (!p.repeated_header && holds(p))
                return p;
        // A y outside every piece still gets a placement, the block's first original piece.
        for (const Placement& p : pieces)
            if (!p.repeated_header && p.index == display_index)
                return p;
        return std::nullopt;
    }
    const float x = std::round((content_x_ + viewport_.x) * dpr_) / dpr_;
    // Needs no layout, so it also answers for blocks outside the viewport; the unbounded lower end
    // accepts any y.
    return Placement{0, 0, display_index, 0, Placement::UNBOUNDED,
                     height_index_.top_at(display_index) + TOP_PADDING - scroll_, x, 1, 0, 0};
}

std::optional<std::pair<Rect, Rect>> EditorView::scrollbar() const {
    // The same track and thumb in both modes; only the scroll range differs.
    const float h = viewport_.height - 2 * SCROLLBAR_INSET;
    const double max = max_scroll();
    if (h <= 0 || max <= 0)
        return std::nullopt;
    // With a viewport 800 high, h is 792: a max of 800 gives a thumb of 396, while 80000 would
    // give about 8 and is raised to 32. On a track shorter than MIN_THUMB the lower bound drops to
    // h, as std::clamp needs ordered bounds.
    const float t = std::clamp(static_cast<float>(h * viewport_.height / (viewport_.height + max)), std::min(MIN_THUMB, h), h);
    // In a viewport 1000 wide, a side_inset_ of 300 gives 700, and -300 gives 1000 instead of
    // 1300.
    const float width = std::min(std::max(viewport_.width - side_inset_, 0.f), std::max(viewport_.width - std::max(side_inset_, 0.f), 200.f));
    const float x = viewport_.x + width - SCROLLBAR_RIGHT;
    const float y = viewport_.y + SCROLLBAR_INSET;
    const Rect track{x, y, SCROLLBAR_WIDTH, h};
    // The thumb travels h - t, so it meets the track's end exactly when scroll_ equals max, which
    // is known to be positive here.
    const Rect thumb{x, static_cast<float>(y + (h - t) * scroll_ / max), SCROLLBAR_WIDTH, t};
    return std::pair{track, thumb};
}

std::optional<Rect> EditorView::active_math_host_rect(const Document& document, const MathHost& host) const {
    if (const BlockId* block = std::get_if<BlockId>(&host.value)) {
        const auto index = display_index_of(TextPoint{*block, SubTarget{SubTarget::Body{}}, 0, Affinity::Downstream});
        if (!index)
            return std::nullopt;
        const CachedBlockLayout* layout = layout_of(display_id_at(*index));
        if (!layout || !layout->math)
            return std::nullopt;
        return local_rect_to_viewport(*index, layout->math->box);
    }
    const TextPoint& point = std::get<TextPoint>(host.value);
    (void)document;
    const auto index = display_index_of(point);
    if (!index)
        return std::nullopt;
    const CachedBlockLayout* layout = layout_of(display_id_at(*index));
    if (!layout)
        return std::nullopt;
    const auto field = std::find_if(layout->fields.begin(), layout->fields.end(),
                                    [&](const Field& f) { return f.sub == point.sub; });
    // The empty check also protects the last line index passed to chip_rects from wrapping.
    if (field == layout->fields.end() || field->layout.lines().empty())
        return std::nullopt;
    const bool composing = preedit_ && preedit_->block == point.block && preedit_->sub == point.sub;
    for (const ChipRect& chip : chip_rects(*field, 0, field->layout.lines().size() - 1)) {
        if (!std::holds_alternative<MathChip>(chip.chip->content))
            continue;
        std::size_t offset = chip.chip->box.position;
        if (composing) {
            const std::size_t p = preedit_->offset, n = preedit_->text.size();
            // Chip positions include the preedit text, point.offset does not. With a preedit of 3
            // bytes at 5, a chip at 10 maps to 7, one at 6 falls inside and maps to 5, and one at
            // 5 stays.
            if (offset >= p + n)
                offset -= n;
            else if (offset > p)
                offset = p;
        }
        if (offset == point.offset)
            return local_rect_to_viewport(*index, chip.rect);
    }
    return std::nullopt;
}

}  // namespace morv
