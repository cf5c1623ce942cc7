// Construction, settings and scrolling of an editor view.
#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"

namespace morv {

namespace {

// Builds a view from a document and applies changes of theme, markers, geometry, zoom, font, paper
// and scroll position. Many of the setters return early when nothing changes, then store the value
// and mark what is out of date through `settled_`, dropped layouts or a revision counter, leaving
// the work to a later settle. Where content may move, a scroll anchor is taken before the change
// and restored after it. A closing scroll_to(scroll_) then clamps the offset without discarding
// the pending anchor, because it passes the current offset.
constexpr float INITIAL_WIDTH = 740;
constexpr double TOP_PADDING = 72;
// Content begins TOP_PADDING below the scroll origin, so at the end of the scroll range 312 − 72 =
// 240 points remain under the last block.
constexpr double BOTTOM_ROOM = 312;
constexpr double CLASSIC_TOP = 68;      // above the first page
constexpr double CLASSIC_BOTTOM = 96;   // below the last page

}  // namespace

EditorView::EditorView(TextLayout layout) : layout_(std::move(layout)) {}

EditorView EditorView::create(const Document& document) {
    return with_layout(document, TextLayout::from_fonts(builtin_font_context()));
}

EditorView EditorView::with_layout(const Document& document, TextLayout layout) {
    EditorView view(std::move(layout));
    view.images_ = build_image_state(document);
    view.rebuild_notes(document);
    // No viewport is known yet, so the first heights are estimated at a fixed width and a zoom of
    // 1.
    view.height_index_ = view.estimate_heights(document, INITIAL_WIDTH, 1.f);
    // Keeps the layout's font equal to `font_`. Without this, set_font with the initial font would
    // return early and leave whatever the supplied layout carried.
    view.layout_.document_font = view.font_;
    return view;
}

void EditorView::set_theme(Theme theme) {
    if (theme == theme_)
        return;
    // The resulting palettes are compared, not the themes: a theme switch that leaves the colours
    // the same causes no repaint.
    const Palette before = palette();
    theme_ = theme;
    if (!before.eq(palette()))
        ++paint_revision_;
}

void EditorView::set_custom_palette(std::optional<Palette> palette) {
    // The parameter hides the method of the same name, hence `this->`.
    const Palette before = this->palette();
    custom_palette_ = std::move(palette);
    if (!before.eq(this->palette()))
        ++paint_revision_;
}

void EditorView::set_layout_mode(const Document& document, LayoutMode mode) {
    if (mode == layout_mode_)
        return;
    const double remembered = scroll_;
    // Must come before the mode changes, since scroll_anchor works from the current mode and its
    // pages or heights.
    const auto anchor = scroll_anchor(document);
    layout_mode_ = mode;
    header_pin_.reset();
    clear_pages();
    settled_ = false;
    invalidate_layout(document);
    restore_anchor(anchor);
    scroll_to(scroll_);
    // A view that was at the top stays there instead of following the anchor. The anchors are
    // cleared by hand because scroll_to(0) leaves them in place when the offset is already 0.
    if (remembered <= 0) {
        classic_.pending_anchor.reset();
        classic_.pending_target.reset();
        scroll_to(0);
    }
}

void EditorView::set_list_markers(const ListMarkers& markers) {
    // Only layouts showing a changed kind of marker are retired: a new number style sets NUMBERS
    // alone, and a block with bullets only keeps its layout.
    std::uint8_t mask = 0;
    if (!(markers.bullets == layout_.list_markers.bullets))
        mask |= list_kind::BULLETS;
    if (markers.ordered != layout_.list_markers.ordered)
        mask |= list_kind::NUMBERS;
    if (mask == 0)
        return;
    // Taken while the pages still match the old markers. At the very top there is nothing to hold,
    // so no anchor is made.
    std::optional<ScrollAnchor> candidate;
    if (layout_mode_ == LayoutMode::Classic && scroll_ > 0)
        candidate = classic_scroll_anchor();
    layout_.list_markers = markers;
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->second.list_kind & mask) {
            stale_layouts_.insert_or_assign(it->first, std::move(it->second));
            it = layouts_.erase(it);
        } else {
            ++it;
        }
    }
    settled_ = false;
    goal_x_.reset();
    if (layout_mode_ == LayoutMode::Classic) {
        invalidate_all_pages();
        // A target from an earlier change that is still waiting is kept, so a run of changes holds
        // on to the first position.
        if (!classic_.pages_changed) {
            classic_.pending_target = candidate;
            classic_.pages_changed = true;
        }
        if (candidate)
            classic_.pending_anchor = candidate;
        scroll_to(scroll_);
    }
}

void EditorView::set_geometry(const Document& document, Rect viewport, float dpr) {
    auto finite_or_zero = [](float v) { return std::isfinite(v) ? v : 0.f; };
    viewport.x = finite_or_zero(viewport.x);
    viewport.y = finite_or_zero(viewport.y);
    // NaN, infinite and negative sizes all end as 0, so later code sees finite sizes of at least
    // zero.
    viewport.width = std::max(finite_or_zero(viewport.width), 0.f);
    viewport.height = std::max(finite_or_zero(viewport.height), 0.f);
    if (viewport.height != viewport_.height)
        settled_ = false;
    viewport_ = viewport;
    // A ratio that is zero, negative or not finite becomes 1, while a tiny positive one such as
    // 0.001 is raised to 0.01.
    dpr_ = (std::isfinite(dpr) && dpr > 0) ? std::max(dpr, 0.01f) : 1.f;
    invalidate_layout(document);
    // A taller viewport lowers the scroll limit, so the old offset may now lie past the end.
    scroll_to(scroll_);
}

void EditorView::set_zoom(const Document& document, float zoom) {
    // A zoom that is not a positive number would lay text out at nothing.
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = 1;
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    reflow(document);
}

void EditorView::set_font(const Document& document, FontChoice font) {
    if (font == font_)
        return;
    font_ = font;
    // Both copies of the font have to be written before the reflow.
    layout_.document_font = font;
    reflow(document);
}

void EditorView::set_side_inset(const Document& document, float inset) {
    // A negative inset is let through; pan_pages allows for it.
    if (!std::isfinite(inset))
        inset = 0;
    if (inset == side_inset_)
        return;
    side_inset_ = inset;
    settled_ = false;
    invalidate_layout(document);
    settle(document);
}

void EditorView::set_page_numbers(bool on) {
    if (on == classic_.page_numbers)
        return;
    classic_.page_numbers = on;
    ++classic_.revision;
    settled_ = false;
}

CanvasGeometry EditorView::canvas_geometry() const {
    if (layout_mode_ == LayoutMode::Classic)
        return CanvasGeometry::classic(classic_.page, viewport_.width, side_inset_, classic_.pan);
    return CanvasGeometry::responsive(viewport_.width, side_inset_);
}

double EditorView::max_scroll() const {
    double max;
    if (layout_mode_ == LayoutMode::Classic) {
        const double pitch = pagination::paper_dimensions(classic_.page.paper).height + classic_.page.page_gap;
        const double pages = static_cast<double>(page_count());
        // n pages have n − 1 gaps between them, so one gap is taken off: two pages give 2 × height
        // + gap + 68 + 96. The scale applies to all of it, but not to the viewport height, which
        // is already in window points.
        max = (pages * pitch + CLASSIC_TOP - classic_.page.page_gap + CLASSIC_BOTTOM) * classic_.page_scale -
              viewport_.height;
    } else {
        max = height_index_.total_height() + BOTTOM_ROOM - viewport_.height;
    }
    return max > 0 ? max : 0;  // NaN gives 0
}

void EditorView::pan_pages(float dx) {
    if (!std::isfinite(dx) || layout_mode_ != LayoutMode::Classic)
        return;
    const float paper = pagination::paper_dimensions(classic_.page.paper).width;
    const float width = std::min(std::max(viewport_.width - side_inset_, 0.f), std::max(viewport_.width - std::max(side_inset_, 0.f), 200.f));
    const float scaled = classic_.page_scale * paper;
    // Paper that fits cannot be panned. Paper 900 wide in a width of 800 can move by 900 + 32 −
    // 800 = 132. The limit is never negative, as the clamp below requires.
    const float limit = scaled > width ? scaled + 32 - width : 0.f;
    const float pan = std::clamp(classic_.pan + dx, 0.f, limit);
    if (pan == classic_.pan)
        return;
    classic_.pan = pan;
    // Panning moves the pages sideways without changing the text width, so the layouts are kept.
    content_x_ = canvas_geometry().content_x;
    ++classic_.revision;
    settled_ = false;
}

void EditorView::set_paper_size(const Document& document, pagination::PaperSize paper) {
    if (paper == classic_.page.paper)
        return;
    const bool at_top = scroll_ <= 0;
    const auto anchor = scroll_anchor(document);
    // The rest of the page setup, `page_gap` included, returns to its defaults along with the new
    // paper.
    classic_.page = pagination::PageSetup{};
    classic_.page.paper = paper;
    clear_pages();
    // The text width follows the paper in Classic Page mode: every layout is rebuilt.
    const CanvasGeometry geometry = canvas_geometry();
    content_x_ = geometry.content_x;
    if (layout_mode_ == LayoutMode::Classic) {
        classic_.page_scale = geometry.scale;
        layout_width_ = std::isnan(geometry.content_width) ? 1.f : std::max(geometry.content_width, 1.f);
    }
    layouts_.clear();
    stale_layouts_.clear();
    settled_ = false;
    height_index_ = estimate_heights(document, layout_width_, zoom_);
    goal_x_.reset();
    // At offset 0 the anchor is left unused, so the document still starts at its top on the new
    // paper.
    if (at_top) {
        classic_.pending_anchor.reset();
        scroll_to(0);
        return;
    }
    restore_anchor(anchor);
    scroll_to(scroll_);
}

void EditorView::scroll_to(double offset) {
    if (!std::isfinite(offset))
        return;
    // Compared before clamping: asking for 5000 at a limit of 1000 drops the pending anchors even
    // if the view is already at 1000. Passing the current offset keeps them and only clamps.
    if (offset != scroll_) {
        classic_.pending_anchor.reset();
        classic_.pending_target.reset();
        classic_.work.reset();
    }
    const double clamped = std::min(std::max(offset, 0.0), max_scroll());
    if (clamped != scroll_)
        settled_ = false;
    scroll_ = clamped;
}

std::optional<ScrollAnchor> EditorView::scroll_anchor(const Document& document) const {
    if (height_index_.len() == 0)
        return std::nullopt;
    if (layout_mode_ == LayoutMode::Classic) {
        auto anchor = classic_scroll_anchor();
        if (anchor && !is_live(document, anchor->block))
            anchor.reset();
        return anchor;
    }
    // At scroll 100 with a block whose top is 0, the delta is 28. If that top later becomes 50,
    // restore_anchor gives 28 + 50 + 72 = 150 and the same text stays in place.
    const double y = scroll_ - TOP_PADDING;
    const HeightIndex::Entry at = height_index_.block_at(y);
    if (is_live(document, BlockId{at.id}))
        return ScrollAnchor{BlockId{at.id}, y - at.top, 0};
    // The block found may be gone from the document while the height index still lists it, so the
    // next live one is used. Its delta is at most 0, which never puts the anchor below that
    // block's top.
    for (std::size_t i = at.position + 1; i < height_index_.len(); ++i) {
        const BlockId id{*height_index_.id_at(i)};
        if (is_live(document, id))
            return ScrollAnchor{id, std::min(y - at.top, 0.0), 0};
    }
    return std::nullopt;
}

void EditorView::restore_anchor(const std::optional<ScrollAnchor>& anchor) {
    if (!anchor)
        return;
    if (layout_mode_ == LayoutMode::Classic) {
        // Applied once the pages that hold it are placed.
        classic_.pending_anchor = anchor;
        settled_ = false;
        return;
    }
    // Written without clamping, so callers follow with scroll_to. If the block is no longer in the
    // index, the offset stays as it is.
    if (auto top = height_index_.top_of(anchor->block.value))
        scroll_ = anchor->delta + *top + TOP_PADDING;
}

bool EditorView::is_live(const Document& document, BlockId id) const {
    if (document.block(id))
        return true;
    // A note inside a container has an id that the document does not know, so it is looked up
    // through the projection. Its definition must also still exist, because the projection can be
    // older than the document. The indices in `note_of_` have to match `notes_.entries`.
    auto it = note_of_.find(id);
    return it != note_of_.end() && document.footnote_definition(notes_.entries[it->second].target) != nullptr;
}

}  // namespace morv
