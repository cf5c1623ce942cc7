// The input-method composition: the view's copy of the engine's marked text, its underline
// marks, and where the candidate window goes.
#include <algorithm>

#include "base/utf8.hpp"
#include "view/editor/editor_view.hpp"
#include "view/editor/line_walk.hpp"

namespace morv {

// Keeps preedit_, the view's copy of the composition, in step with the marked text and turns it
// into rectangles for the viewport. sync_preedit compares the new state with the kept one and, on
// a change, makes the layouts of the blocks concerned stale. preedit_marks and ime_cursor_area
// later read the field's laid-out lines at preedit_->offset plus an offset into the composition,
// so they count on a layout whose text already holds the composition at that place.
void EditorView::sync_preedit(const Document& document, const Selection& selection,
                              const std::optional<MarkedText>& marked) {
    std::optional<Preedit> next;
    if (marked && !marked->text.empty()) {
        const TextPoint start = selection.ordered(document).first;
        const auto field = document.field(start.block, start.sub);
        if (field && !field->no_text()) {
            Preedit p;
            p.block = start.block;
            p.sub = start.sub;
            p.text = marked->text;
            // The offset is limited to the field's length and then moved back to a grapheme start,
            // so the composition never splits a character.
            p.offset = field->floor_grapheme(std::min(start.offset, field->length()));
            if (marked->selected) {
                // Brings an offset into the marked text to a character boundary at or before it:
                // in a text of one two-byte character, 1 becomes 0 and 7 becomes 2.
                auto clamp = [&](std::size_t v) {
                    v = std::min(v, p.text.size());
                    while (v > 0 && !utf8::is_boundary(p.text, v))
                        --v;
                    return v;
                };
                const std::size_t a = clamp(marked->selected->first), b = clamp(marked->selected->second);
                p.cursor = std::pair{std::min(a, b), std::max(a, b)};
            }
            next = std::move(p);
        }
    }
    // An unchanged composition ends here, so repeated calls make no layout stale and leave the
    // pages alone.
    if (next == preedit_)
        return;
    std::vector<BlockId> refresh;
    // Both blocks need new layouts: the one losing the old composition and the one receiving the
    // new. Their ids are gathered here, before the assignment below replaces preedit_ and moves
    // from next.
    for (const auto* p : {&preedit_, &next})
        if (*p)
            if (auto index = display_index_of((*p)->point()))
                refresh.push_back(display_id_at(*index));
    preedit_ = std::move(next);
    std::vector<std::size_t> positions;
    for (BlockId id : refresh) {
        if (layouts_.contains(id)) {
            move_to_stale(id);
            settled_ = false;
        }
        if (auto at = height_index_.index_of(id.value))
            positions.push_back(*at);
    }
    // The composition changes the block's size, so the pages from it on may move.
    if (layout_mode_ == LayoutMode::Classic && !positions.empty()) {
        invalidate_pages_from(document, positions);
        prune_removed_pages(document);
    }
}

std::vector<PreeditMark> EditorView::preedit_marks(const Document& document) const {
    std::vector<PreeditMark> out;
    if (!preedit_)
        return out;
    const auto index = display_index_of(preedit_->point());
    const Field* field = index ? field_of(document, preedit_->point()) : nullptr;
    if (!field)
        return out;
    const Rect& v = viewport_;
    // Marks the layout bytes [s, e). Each line is walked in visual order, so a range in
    // mixed-direction text can give several marks on one line.
    auto mark = [&](std::size_t s, std::size_t e, float thickness, bool selected) {
        const auto lines = field->layout.lines();
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const text::Line& line = lines[li];
            if (!(line.start < e && s < line.end))
                continue;
            const float t = line.top, b = line.bottom, h = b - t;
            auto emit = [&](float x0, float x1) {
                const auto p = placement_at(*index, field->origin_y + t + h / 2);
                if (!p)
                    return;
                float top = static_cast<float>(v.y + (p->top + p->scale * (field->origin_y + t)));
                float height = p->scale * h;
                if (p->clipped) {
                    const float from = static_cast<float>(v.y + p->top + p->scale * p->y_from);
                    const float to = static_cast<float>(v.y + p->top + p->scale * p->y_to);
                    const float ct = std::max(top, from), cb = std::min(top + height, to);
                    if (!(cb > ct))
                        return;
                    top = ct;
                    height = cb - ct;
                }
                float left = p->x + p->scale * (x0 + field->origin_x);
                // At least one layout unit wide, so that a cluster without advance still shows.
                float right = left + p->scale * std::max(x1 - x0, 1.f);
                left = std::max(left, v.x);
                right = std::min(right, v.x + v.width);
                if (!(right > left))
                    return;
                const float u = top + (line.baseline - t + 2) * height / std::max(h, 0.01f);
                const float u0 = std::max(u, v.y), u1 = std::min(u + thickness, v.y + v.height);
                if (!(u1 > u0))
                    return;
                PreeditMark m;
                m.underline = Rect{left, u0, right - left, u1 - u0};
                m.selected = selected;
                const float b0 = std::max(top, v.y), b1 = std::min(top + height, v.y + v.height);
                // The underline can be in view while the line's box is not, so box may stay unset.
                if (b1 > b0)
                    m.box = Rect{left, b0, right - left, b1 - b0};
                out.push_back(m);
            };
            std::optional<float> run;
            float x = 0;
            for (const LineCluster& c : line_clusters(field->layout, li)) {
                // Hard breaks count as outside, so the underline stops at the last character.
                const bool inside = c.kind != text::ClusterKind::HardBreak && c.start < e && s < c.end;
                if (inside && !run)
                    run = c.x0;
                if (!inside && run) {
                    emit(*run, x);
                    run.reset();
                }
                // Still holds the previous cluster's right edge when a run closes: clusters at
                // 0–10 and 10–20 inside and one at 20–30 outside emit 0 to 20.
                x = c.x1;
            }
            // A run that reaches the line's end meets no outside cluster to close it.
            if (run)
                emit(*run, x);
        }
    };
    const std::size_t s = preedit_->offset, n = preedit_->text.size();
    mark(s, s + n, 1, false);
    // An empty cursor range is a plain caret and gets no thicker mark.
    if (preedit_->cursor && preedit_->cursor->first < preedit_->cursor->second)
        mark(s + preedit_->cursor->first, s + preedit_->cursor->second, 2, true);
    return out;
}

std::vector<std::pair<Rect, bool>> EditorView::preedit_underlines(const Document& document) const {
    std::vector<std::pair<Rect, bool>> out;
    for (const PreeditMark& m : preedit_marks(document))
        out.emplace_back(m.underline, m.selected);
    return out;
}

std::optional<Rect> EditorView::ime_cursor_area(const Document& document, const Selection& selection, bool marked) {
    std::optional<Rect> rect;
    if (!preedit_ || !marked) {
        rect = position_viewport_rect(document, selection);
    } else if (preedit_->cursor && preedit_->cursor->first < preedit_->cursor->second) {
        apply_header_pin_rule(preedit_->point());
        const auto index = display_index_of(preedit_->point());
        const Field* field = index ? field_of(document, preedit_->point()) : nullptr;
        if (!field)
            return std::nullopt;
        // Anchors to the start of the selected part, not the start of the composition, so the
        // candidate window follows the part being converted.
        const text::CaretGeometry g =
            field->layout.caret(text::Cursor{preedit_->offset + preedit_->cursor->first, text::Affinity::Downstream});
        // Limits the height to 14–40 and centers it on the caret: a caret from 100 to 160 gives
        // height 40 and y 110.
        const float h = std::clamp(g.bottom - g.top, 14.f, 40.f);
        const float y = field->origin_y + (g.top + g.bottom - h) / 2;
        const float x = field->origin_x + g.x;
        const auto p = placement_at(*index, y + h / 2);
        if (!p)
            return std::nullopt;
        Rect r{p->x + p->scale * x, static_cast<float>(viewport_.y + (p->top + p->scale * y)), 1.5f * p->scale, p->scale * h};
        if (p->clipped) {
            const float from = static_cast<float>(viewport_.y + p->top + p->scale * p->y_from);
            const float to = static_cast<float>(viewport_.y + p->top + p->scale * p->y_to);
            const float top = std::max(r.y, from), bottom = std::min(r.y + r.height, to);
            if (!(bottom > top))
                return std::nullopt;
            r.y = top;
            r.height = bottom - top;
        }
        rect = r;
    } else {
        rect = position_viewport_rect(document, Selection::caret(preedit_->point()));
    }
    if (!rect)
        return std::nullopt;
    // Moved inside the viewport, not cut.
    Rect r = *rect;
    // The size is limited before the position, which uses it: in a viewport from 0 to 800, a 2
    // wide area at x 900 moves to 798.
    r.width = std::max(std::min(r.width, viewport_.width), 1.f);
    r.height = std::max(std::min(r.height, viewport_.height), 1.f);
    r.x = std::max(std::min(r.x, viewport_.x + viewport_.width - r.width), viewport_.x);
    r.y = std::max(std::min(r.y, viewport_.y + viewport_.height - r.height), viewport_.y);
    return r;
}

}  // namespace morv
