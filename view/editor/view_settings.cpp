// Construction, settings and scrolling of an editor view.
#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"

namespace morv {

namespace {

constexpr float INITIAL_WIDTH = 740;
constexpr double TOP_PADDING = 72;
constexpr double BOTTOM_ROOM = 312;

}  // namespace

EditorView::EditorView(TextLayout layout) : layout_(std::move(layout)) {}

EditorView EditorView::create(const Document& document) {
    return with_layout(document, TextLayout::from_fonts(builtin_font_context()));
}

EditorView EditorView::with_layout(const Document& document, TextLayout layout) {
    EditorView view(std::move(layout));
    view.images_ = build_image_state(document);
    view.rebuild_notes(document);
    view.height_index_ = view.estimate_heights(document, INITIAL_WIDTH, 1.f);
    view.layout_.document_font = view.font_;
    return view;
}

void EditorView::set_theme(Theme theme) {
    if (theme == theme_)
        return;
    const Palette before = palette();
    theme_ = theme;
    if (!before.eq(palette()))
        ++paint_revision_;
}

void EditorView::set_custom_palette(std::optional<Palette> palette) {
    const Palette before = this->palette();
    custom_palette_ = std::move(palette);
    if (!before.eq(this->palette()))
        ++paint_revision_;
}

void EditorView::set_layout_mode(const Document& document, LayoutMode mode) {
    if (mode == layout_mode_)
        return;
    const double remembered = scroll_;
    const auto anchor = scroll_anchor(document);
    layout_mode_ = mode;
    header_pin_.reset();
    settled_ = false;
    invalidate_layout(document);
    restore_anchor(anchor);
    scroll_to(scroll_);
    if (remembered <= 0) {
        classic_.pending_anchor.reset();
        classic_.pending_target.reset();
        scroll_to(0);
    }
}

void EditorView::set_list_markers(const ListMarkers& markers) {
    std::uint8_t mask = 0;
    if (!(markers.bullets == layout_.list_markers.bullets))
        mask |= list_kind::BULLETS;
    if (markers.ordered != layout_.list_markers.ordered)
        mask |= list_kind::NUMBERS;
    if (mask == 0)
        return;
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
}

void EditorView::set_geometry(const Document& document, Rect viewport, float dpr) {
    auto finite_or_zero = [](float v) { return std::isfinite(v) ? v : 0.f; };
    viewport.x = finite_or_zero(viewport.x);
    viewport.y = finite_or_zero(viewport.y);
    viewport.width = std::max(finite_or_zero(viewport.width), 0.f);
    viewport.height = std::max(finite_or_zero(viewport.height), 0.f);
    if (viewport.height != viewport_.height)
        settled_ = false;
    viewport_ = viewport;
    dpr_ = (std::isfinite(dpr) && dpr > 0) ? std::max(dpr, 0.01f) : 1.f;
    invalidate_layout(document);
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
    layout_.document_font = font;
    reflow(document);
}

void EditorView::set_side_inset(const Document& document, float inset) {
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
    return CanvasGeometry::responsive(viewport_.width, side_inset_);
}

double EditorView::max_scroll() const {
    const double max = height_index_.total_height() + BOTTOM_ROOM - viewport_.height;
    return max > 0 ? max : 0;  // NaN gives 0
}

void EditorView::scroll_to(double offset) {
    if (!std::isfinite(offset))
        return;
    if (offset != scroll_) {
        classic_.pending_anchor.reset();
        classic_.pending_target.reset();
    }
    const double clamped = std::min(std::max(offset, 0.0), max_scroll());
    if (clamped != scroll_)
        settled_ = false;
    scroll_ = clamped;
}

std::optional<ScrollAnchor> EditorView::scroll_anchor(const Document& document) const {
    if (height_index_.len() == 0)
        return std::nullopt;
    const double y = scroll_ - TOP_PADDING;
    const HeightIndex::Entry at = height_index_.block_at(y);
    if (is_live(document, BlockId{at.id}))
        return ScrollAnchor{BlockId{at.id}, y - at.top, 0};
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
    if (auto top = height_index_.top_of(anchor->block.value))
        scroll_ = anchor->delta + *top + TOP_PADDING;
}

bool EditorView::is_live(const Document& document, BlockId id) const {
    if (document.block(id))
        return true;
    auto it = note_of_.find(id);
    return it != note_of_.end() && document.footnote_definition(notes_.entries[it->second].target) != nullptr;
}

}  // namespace morv
