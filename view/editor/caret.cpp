// Where the caret is drawn and how it moves by what the screen shows: visual lines, line edges
// and pages; keeping it in view; leaving the first or last block.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

// Finds the caret's rectangle, moves the caret by visual line, line edge or page, and scrolls
// until it shows. The motions settle layout first, then work out a target point and pass it to
// finish_motion, which builds the new selection. goal_x_ carries the wanted column across vertical
// and page moves, and a move to a line edge clears it. Rectangles start in block coordinates and a
// placement maps them to the viewport, so any scrolling or shaping has to happen before that
// mapping.
constexpr double TOP_PADDING = 72;
constexpr float CARET_WIDTH = 1.5f;
constexpr float FAR = std::numeric_limits<float>::max();

bool is_atomic(const BlockKind& kind) {
    return kind.is<BlockKind::ThematicBreak>() || kind.is<BlockKind::Image>() || kind.is<BlockKind::FencedEmbed>() ||
           kind.is<BlockKind::MathBlock>();
}

text::Affinity to_text(Affinity a) { return a == Affinity::Upstream ? text::Affinity::Upstream : text::Affinity::Downstream; }

bool collapsed(const Selection& s) { return TextPoint::same_place(s.anchor, s.focus); }

// Rounds halves away from zero, as device snapping does.
float snap(float v, float scale) { return std::round(v * scale) / scale; }

// Rectangles that do not meet give a negative width or height, so callers must check that both are
// positive before using the result.
Rect intersect(const Rect& a, const Rect& b) {
    const float left = std::max(a.x, b.x), right = std::min(a.x + a.width, b.x + b.width);
    const float top = std::max(a.y, b.y), bottom = std::min(a.y + a.height, b.y + b.height);
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace

// Only ever drops the pin, never sets one. The pin survives while the focus is in row 0 of a table
// in Classic mode, and only in the block it was made for.
void EditorView::apply_header_pin_rule(const TextPoint& focus) {
    const auto* cell = std::get_if<SubTarget::TableCell>(&focus.sub.value);
    const bool keep = layout_mode_ == LayoutMode::Classic && cell && cell->row == 0 &&
                      (!header_pin_ || header_pin_->first == focus.block);
    if (!keep)
        header_pin_.reset();
}

const Field* EditorView::field_of(const Document& document, const TextPoint& point) const {
    const Block* block = document.block(point.block);
    const auto index = block ? display_index_of(point) : std::nullopt;
    if (!index)
        return nullptr;
    const CachedBlockLayout* layout = layout_of(display_id_at(*index));
    if (!layout)
        return nullptr;
    // The model's index is a first guess, checked for range and for the same sub before use. The
    // search below covers layouts whose fields do not line up with that index, and null means the
    // place has no field in the layout.
    if (auto i = block->kind.sub_index(point.sub); i && *i < layout->fields.size() && layout->fields[*i].sub == point.sub)
        return &layout->fields[*i];
    for (const Field& field : layout->fields)
        if (field.sub == point.sub)
            return &field;
    return nullptr;
}

std::optional<Rect> EditorView::caret_rect(const Document& document, const TextPoint& point) const {
    const auto index = display_index_of(point);
    if (!index)
        return std::nullopt;
    std::size_t offset = point.offset;
    // The layout holds the preedit text at its insertion point, so document offsets must be
    // shifted. With 3 bytes inserted at 5, offset 4 stays, 7 becomes 10, and 5 becomes 6 when the
    // preedit cursor is at 1, or 8 when there is no cursor inside the text.
    if (preedit_ && preedit_->block == point.block && preedit_->sub == point.sub) {
        const std::size_t s = preedit_->offset, n = preedit_->text.size();
        if (offset == s)
            offset = s + (preedit_->cursor && preedit_->cursor->first < n ? preedit_->cursor->first : n);
        else if (offset > s)
            offset += n;
    }
    if (const Field* field = field_of(document, point)) {
        const text::CaretGeometry g = field->layout.caret(text::Cursor{offset, to_text(point.affinity)});
        // The height is held between 14 and 40 and centred on the line: a line from 0 to 60 gets a
        // caret of 40 starting at 10. A line without height has no centre to use and gets the
        // fixed offset 3.
        const float h = std::clamp(g.bottom - g.top, 14.f, 40.f);
        const float y = g.bottom > g.top ? (g.top + g.bottom - h) / 2 : 3.f;
        return Rect{field->origin_x + g.x, field->origin_y + y, CARET_WIDTH, h};
    }
    // No field to place it in: the caret stands at the block's left edge at a height taken from
    // the layout alone. A block 100 high puts it at 33, and one of 34 or less at 0.
    if (const CachedBlockLayout* layout = layout_of(display_id_at(*index)))
        return Rect{0, std::max(layout->height - 34, 0.f) / 2, CARET_WIDTH, 20};
    return std::nullopt;
}

Selection EditorView::finish_motion(const Document& document, const Selection& selection, const TextPoint& focus,
                                    bool extend) {
    // Starts from an empty selection, so stored marks and a stored link of the old one are not
    // carried over.
    Selection out;
    if (extend) {
        out.anchor = selection.anchor;
        out.focus = keep_focus_in_region(document, selection.anchor, focus);
    } else {
        out.anchor = out.focus = focus;
    }
    apply_header_pin_rule(out.focus);
    return out;
}

// Tries the nearest target first: the next line of the same field, then the next row of fields in
// the block, then the neighbouring block. At either end of the document the caret goes to the
// boundary of the block it is in.
Selection EditorView::move_vertical(const Document& document, const Selection& selection, bool down, bool extend) {
    const TextPoint& focus = selection.focus;
    const auto index = display_index_of(focus);
    if (!index)
        return selection;
    const std::size_t i = *index;
    // Must come before caret_rect and layout_of, which only read layouts that already exist.
    settle_around_focus(document, i, focus);
    float goal = 0;
    // Only the first move of a run takes the column from the caret. Later ones reuse it, so the
    // caret returns to its column after crossing a short line.
    if (goal_x_)
        goal = *goal_x_;
    else if (auto r = caret_rect(document, focus))
        goal = r->x;
    goal_x_ = goal;
    const CachedBlockLayout* layout = layout_of(display_id_at(i));
    if (!layout)
        fatal("settled visible block");

    auto enter = [&](std::size_t d) {
        settle_around_caret(document, d);
        if (const CachedBlockLayout* table = layout_of(display_id_at(d)); table && table->table && !table->table->whole()) {
            // A long table is entered at its first or last row, which must be shaped.
            const std::size_t rows = std::max<std::size_t>(table->table->row_tops.size(), 2) - 1;
            const std::size_t edge[] = {down ? 0 : rows - 1};
            // Taken before the shaping and put back after it, since shaped rows can differ in
            // height from their estimates and would otherwise shift what is on screen.
            const auto anchor = scroll_anchor(document);
            shape_block_rows(document, d, edge);
            restore_anchor(anchor);
            scroll_to(scroll_);
        }
        // Looked up again, because shaping the rows may have changed the layout read above.
        const CachedBlockLayout* entered = layout_of(display_id_at(d));
        if (!entered)
            fatal("settled visible block");
        const Field* field = adjacent_field_row(entered->fields, nullptr, down, goal);
        // A block without fields is entered at its near side: its start when moving down, its end
        // when moving up.
        if (!field)
            return block_boundary(document, d, !down);
        // Moving up lands on the last line. The maximum with 1 keeps a field without lines from
        // wrapping the unsigned subtraction.
        const std::size_t line = down ? 0 : std::max<std::size_t>(field->layout.lines().size(), 1) - 1;
        return cursor_in_field(document, source_block_at(d), *field, goal, line);
    };
    auto next_block = [&] {
        return i + 1 >= height_index_.len() ? block_boundary(document, i, true) : enter(i + 1);
    };

    TextPoint target;
    if (const Field* field = field_of(document, focus)) {
        const std::size_t lines = field->layout.lines().size();
        const std::size_t current = caret_line_index(*field, focus).value_or(0);
        if (down && current + 1 < lines) {
            target = cursor_in_field(document, focus.block, *field, goal, current + 1);
        } else if (!down && current > 0) {
            target = cursor_in_field(document, focus.block, *field, goal, current - 1);
        } else if (const Field* next = adjacent_field_row(layout->fields, field, down, goal)) {
            const std::size_t line = down ? 0 : std::max<std::size_t>(next->layout.lines().size(), 1) - 1;
            target = cursor_in_field(document, focus.block, *next, goal, line);
        } else if (down) {
            target = next_block();
        } else {
            target = i > 0 ? enter(i - 1) : block_boundary(document, i, false);
        }
    } else if (down) {
        target = next_block();
    } else {
        target = i > 0 ? enter(i - 1) : block_boundary(document, 0, false);
    }
    return finish_motion(document, selection, target, extend);
}

Selection EditorView::move_visual_line_edge(const Document& document, const Selection& selection, bool to_end,
                                            bool extend) {
    goal_x_.reset();
    const TextPoint& focus = selection.focus;
    const auto index = display_index_of(focus);
    if (!index)
        return selection;
    settle_around_focus(document, *index, focus);
    const Field* field = field_of(document, focus);
    // Without a field there is no line to run along, so the focus stays. The stored marks and link
    // are cleared by hand here because an extended selection is copied whole.
    if (!field) {
        Selection out = extend ? selection : Selection::caret(focus);
        out.stored_marks.reset();
        out.stored_link.reset();
        apply_header_pin_rule(out.focus);
        return out;
    }
    const std::size_t line = caret_line_index(*field, focus).value_or(0);
    const float x = to_end ? FAR : -FAR;
    // The far edge minus the origin stays the far edge; pass it unshifted so it cannot overflow.
    const auto lines = field->layout.lines();
    float y = 0;
    if (!lines.empty())
        y = (lines[line].top + lines[line].bottom) / 2;
    // The middle of the line selects it by height. The limit just inside the layout's bottom keeps
    // the point within the text, and the inner maximum keeps the range valid for a layout without
    // height.
    y = std::clamp(y, 0.f, std::max(field->layout.height() - 0.01f, 0.f));
    const text::Cursor cursor = field->layout.cursor_at_point(x, y);
    // At a soft wrap the end of one line and the start of the next share an offset, so the
    // affinity has to be kept for the caret to show on the line it was sent along.
    TextPoint target{focus.block, field->sub, cursor.offset,
                     cursor.affinity == text::Affinity::Upstream ? Affinity::Upstream : Affinity::Downstream};
    if (auto clamped = target.clamped(document))
        target = *clamped;
    return finish_motion(document, selection, target, extend);
}

Selection EditorView::move_page(const Document& document, const Selection& selection, bool down, bool extend) {
    // Brings a caret that was scrolled away back first, so that the page is counted from the caret
    // and not from wherever the view was.
    ensure_caret_visible(document, selection);
    apply_header_pin_rule(selection.focus);
    const float column = std::round((content_x_ + viewport_.x) * dpr_) / dpr_;
    float ref_x = viewport_.x;
    float band_top = viewport_.y, band_height = viewport_.height;
    if (auto caret = position_viewport_rect(document, selection)) {
        const Rect visible = intersect(*caret, viewport_);
        // When no part of the caret shows, the viewport's left edge and its whole height stand in
        // for it.
        if (visible.width > 0 && visible.height > 0) {
            ref_x = std::max(caret->x, viewport_.x);
            band_top = visible.y;
            band_height = visible.height;
        }
    }
    const float page_scale = layout_mode_ == LayoutMode::Classic ? classic_.page_scale : 1.f;
    // Kept in unscaled block units, the same as in move_vertical, so the two kinds of move can
    // share it. At a page scale of 2, a caret 100 to the right of the column stores 50, and the
    // hit point below multiplies it back.
    const float goal = goal_x_ ? *goal_x_ : (ref_x - column) / page_scale;
    goal_x_ = goal;
    const double before = scroll_;
    // Moves by 85 percent of the viewport, so a strip of the old page stays in view.
    scroll_to(scroll_ + (down ? 0.85 : -0.85) * viewport_.height);
    // The view could not scroll any further, so the caret goes to the start or end of the document
    // instead.
    if (std::abs(scroll_ - before) < 0.01) {
        if (height_index_.len() == 0)
            return selection;
        const TextPoint edge = down ? block_boundary(document, height_index_.len() - 1, true) : block_boundary(document, 0, false);
        return finish_motion(document, selection, edge, extend);
    }
    // The scroll may have brought in blocks without a layout, which the hit test below needs.
    settle(document);
    // The hit point is kept 0.01 inside the right and bottom edges. The minimum covers a viewport
    // narrower than that, where the upper limit would otherwise fall below the lower one and break
    // std::clamp.
    const float x = std::clamp(column + page_scale * goal, viewport_.x, viewport_.x + viewport_.width - std::min(viewport_.width, 0.01f));
    const float y = std::clamp(band_top + band_height / 2, viewport_.y,
                               viewport_.y + viewport_.height - std::min(viewport_.height, 0.01f));
    const auto hit = hit_test(document, false, x, y);
    const auto* text = hit ? hit->as<HitTarget::Text>() : nullptr;
    if (!text)
        return selection;
    return finish_motion(document, selection, text->point, extend);
}

// Keeps a selection from running between the document and its notes, or from one note to another,
// by stopping the focus at the edge of the anchor's region.
TextPoint EditorView::keep_focus_in_region(const Document& document, const TextPoint& anchor, const TextPoint& focus) const {
    const auto a = display_index_of(anchor), f = display_index_of(focus);
    if (!a || !f)
        return anchor;
    // Notes take the last display indices. With 10 blocks of which 2 are notes, r is 8: anchor 3
    // with focus 9 stops at the end of block 7, and anchor 8 with focus 3 stops at the start of
    // block 8.
    const std::size_t r = height_index_.len() - notes_.entries.size();
    if (*a != *f && *a >= r)
        return block_boundary(document, *a, *f > *a);
    if (*a < r && r <= *f)
        return block_boundary(document, r - 1, true);
    return focus;
}

// Gives the last block's id when the caret has no further place below or after it in that block.
// Atomic blocks qualify at once, tables and code blocks only from their last position or line, and
// other kinds never do, nor does a selection that is not collapsed.
std::optional<BlockId> EditorView::escape_below_last(const Document& document, const Selection& selection,
                                                     bool by_character) {
    if (!collapsed(selection) || document.plain() || document.blocks().empty())
        return std::nullopt;
    const Block& last = document.blocks().back();
    const TextPoint& focus = selection.focus;
    if (focus.block != last.id)
        return std::nullopt;
    if (is_atomic(last.kind))
        return last.id;
    const auto* table = last.kind.as<BlockKind::Table>();
    if (!table && !last.kind.is<BlockKind::CodeBlock>())
        return std::nullopt;
    if (by_character) {
        const SubTarget sub = last.kind.last_sub();
        const auto field = last.kind.field(sub);
        return focus.sub == sub && field && focus.offset == field->length() ? std::optional{last.id} : std::nullopt;
    }
    if (table) {
        const auto* cell = std::get_if<SubTarget::TableCell>(&focus.sub.value);
        // Row 0 is the header, so body rows count from 1 and the last one's number equals
        // rows.size(). With 3 body rows that is 3, and in a table with only a header it is row 0
        // itself.
        if (!cell || cell->row != table->data.rows.size())
            return std::nullopt;
    }
    const auto index = display_index_of(focus);
    if (!index)
        return std::nullopt;
    settle_around_focus(document, *index, focus);
    const Field* field = field_of(document, focus);
    if (!field)
        return std::nullopt;
    const auto line = caret_line_index(*field, focus);
    return line && *line + 1 == field->layout.lines().size() ? std::optional{last.id} : std::nullopt;
}

bool EditorView::escape_above_first(const Document& document, const Selection& selection, bool by_character) {
    if (!collapsed(selection) || document.plain() || document.blocks().empty())
        return false;
    const Block& first = document.blocks().front();
    const TextPoint& focus = selection.focus;
    if (focus.block != first.id)
        return false;
    if (is_atomic(first.kind))
        return true;
    if (!first.kind.is<BlockKind::Table>() && !first.kind.is<BlockKind::CodeBlock>())
        return false;
    if (by_character)
        return focus.sub == first.kind.sub_at(0) && focus.offset == 0;
    const auto index = display_index_of(focus);
    // The first block must also be the first one displayed, which the lookup of layout 0 at the
    // end depends on.
    if (index != std::optional<std::size_t>{0})
        return false;
    settle_around_focus(document, 0, focus);
    const Field* field = field_of(document, focus);
    // A line that cannot be found counts as 1, so in doubt the caret does not leave the block.
    if (!field || caret_line_index(*field, focus).value_or(1) != 0)
        return false;
    const float x = caret_rect(document, focus).transform([](const Rect& r) { return r.x; }).value_or(0.f);
    // Being on the first line of a cell is not enough: no row of fields may lie above it. The
    // layout exists, because field was just found in it.
    return !adjacent_field_row(layout_of(display_id_at(0))->fields, field, false, x);
}

void EditorView::scroll_toward_unshaped_focus(const Document& document, const TextPoint& focus) {
    const auto* cell = std::get_if<SubTarget::TableCell>(&focus.sub.value);
    const auto index = cell ? display_index_of(focus) : std::nullopt;
    // A block that already has a layout needs no estimate, since its real caret position can be
    // used.
    if (!index || *index + 1 > height_index_.len() || layout_of(display_id_at(*index)))
        return;
    const Block* block = document.block(focus.block);
    const auto* table = block ? block->kind.as<BlockKind::Table>() : nullptr;
    if (!table || !lays_out_by_rows(table->data))
        return;
    // The caret's row by its share of the estimated height: close enough that the settle
    // below shapes the rows the caret will show, not those at the old scroll position.
    const double block_top = TOP_PADDING + height_index_.top_at(*index);
    const double height = *index + 1 < height_index_.len() ? height_index_.top_at(*index + 1) - height_index_.top_at(*index)
                                                             : height_index_.total_height() - height_index_.top_at(*index);
    const double rows = double(table->data.rows.size() + 1);
    const double line = std::round(20 * zoom_);
    // For a table estimated at 1000 high with 9 body rows, rows is 10, and a caret in row 5 is
    // taken to be 500 below the table's top.
    const double top = block_top + height * std::min(double(cell->row), rows - 1) / rows;
    // At most 40, and less in a low viewport: with a height of 60 and a line of 20 it is 20, which
    // leaves just enough room for the line between the two margins.
    const double margin = std::min(std::max(viewport_.height - line, 0.0) / 2, 40.0);
    if (top < scroll_ + margin)
        scroll_to(top - margin);
    else if (top + line > scroll_ + viewport_.height - margin)
        scroll_to(top + line - viewport_.height + margin);
}

void EditorView::ensure_caret_visible(const Document& document, const Selection& selection) {
    const TextPoint& focus = selection.focus;
    apply_header_pin_rule(focus);
    if (layout_mode_ != LayoutMode::Classic && !settled_)
        scroll_toward_unshaped_focus(document, focus);
    settle(document);
    const auto index = display_index_of(focus);
    if (!index)
        return;
    // Settling at a new scroll position can replace estimated heights with real ones and so move
    // the caret, which is why the position is measured again after each scroll. Four passes bound
    // the work.
    for (int pass = 0; pass < 4; ++pass) {
        settle(document);
        settle_around_focus(document, *index, focus);
        const auto r = caret_rect(document, focus);
        if (!r)
            return;
        double top = TOP_PADDING + height_index_.top_at(*index) + r->y;
        double bottom = top + r->height;
        if (layout_mode_ == LayoutMode::Classic) {
            // On pages a block may be split, so the caret is located by its middle. The placement
            // counts only if its piece contains that point; otherwise the page position is
            // computed from the block.
            const float mid = r->y + r->height / 2;
            const auto placement = placement_at(*index, mid);
            std::optional<double> y;
            if (placement && placement->y_from <= mid && mid < placement->y_to)
                y = scroll_ + placement->top + placement->scale * mid;
            else
                y = page_point_y(document, *index, mid);
            if (!y)
                return;
            const double k = placement ? placement->scale : classic_.page_scale;
            top = *y - r->height * k / 2;
            bottom = *y + r->height * k / 2;
        }
        const double margin = std::min(std::max(viewport_.height - r->height, 0.f) / 2, 40.f);
        const double before = scroll_;
        if (top < scroll_ + margin)
            scroll_to(top - margin);
        else if (bottom > scroll_ + viewport_.height - margin)
            scroll_to(bottom - viewport_.height + margin);
        else
            return;
        // The scroll position did not change, so another pass would compute the same thing.
        if (scroll_ == before)
            break;
    }
    settle(document);
}

// Gives the caret in viewport coordinates, snapped to device pixels. It is cut to its page piece
// but not to the viewport, so the result may lie partly or wholly outside the visible area.
std::optional<Rect> EditorView::position_viewport_rect(const Document& document, const Selection& selection) {
    const TextPoint& focus = selection.focus;
    apply_header_pin_rule(focus);
    const auto index = display_index_of(focus);
    const auto r = index ? caret_rect(document, focus) : std::nullopt;
    if (!r)
        return std::nullopt;
    const auto placement = placement_at(*index, r->y + r->height / 2);
    if (!placement)
        return std::nullopt;
    float y = static_cast<float>(viewport_.y + placement->top + placement->scale * r->y);
    float h = placement->scale * r->height;
    // Only the part of the caret between y_from and y_to belongs to this piece. If nothing remains
    // after the cut, the caret has no rectangle here.
    if (placement->clipped) {
        const float from = static_cast<float>(viewport_.y + placement->top + placement->scale * placement->y_from);
        const float to = static_cast<float>(viewport_.y + placement->top + placement->scale * placement->y_to);
        const float top = std::max(y, from), bottom = std::min(y + h, to);
        if (!(bottom > top))
            return std::nullopt;
        y = top;
        h = bottom - top;
    }
    const float x = placement->x + placement->scale * r->x;
    const float s = dpr_;
    // The width does not follow the page scale. It is rounded to whole device pixels, at least
    // one: 1.5 stays 1.5 at a ratio of 2 and becomes 2 at a ratio of 1.
    return Rect{snap(x, s), snap(y, s), std::max(std::round(CARET_WIDTH * s), 1.f) / s, std::max(std::round(h * s), 1.f) / s};
}

std::optional<Rect> EditorView::caret_viewport_rect(const Document& document, const Selection& selection) {
    apply_header_pin_rule(selection.focus);
    const auto rect = position_viewport_rect(document, selection);
    if (!rect)
        return std::nullopt;
    const Rect visible = intersect(*rect, viewport_);
    if (!(visible.width > 0 && visible.height > 0))
        return std::nullopt;
    return visible;
}

std::optional<Rect> EditorView::footnote_ref_rect(const Document& document, const TextPoint& point) const {
    const auto index = display_index_of(point);
    const Field* field = index ? field_of(document, point) : nullptr;
    if (!field)
        return std::nullopt;
    for (const text::PlacedBox& box : field->layout.boxes()) {
        if (box.id >= field->chips.size() || !std::holds_alternative<FootnoteChip>(field->chips[box.id].content))
            continue;
        // Box positions are offsets in the layout, so they are mapped back to the document before
        // being compared with the point.
        const TextPoint at = layout_to_document(TextPoint{point.block, field->sub, box.position, Affinity::Downstream});
        if (at.offset != point.offset)
            continue;
        // Trims 0.6 from each side of the box, and a box narrower than 1.2 ends with width 0
        // rather than a negative one.
        const Rect local{box.x + field->origin_x + 0.6f, box.y + field->origin_y, std::max(box.width - 1.2f, 0.f), box.height};
        const auto placement = placement_at(*index, local.y + local.height / 2);
        if (!placement)
            return std::nullopt;
        Rect rect = to_viewport(*placement, local);
        if (placement->clipped) {
            const float from = static_cast<float>(viewport_.y + placement->top + placement->scale * placement->y_from);
            const float to = static_cast<float>(viewport_.y + placement->top + placement->scale * placement->y_to);
            const float top = std::max(rect.y, from), bottom = std::min(rect.y + rect.height, to);
            if (!(bottom > top))
                return std::nullopt;
            rect.y = top;
            rect.height = bottom - top;
        }
        const Rect visible = intersect(rect, viewport_);
        // The viewport only decides whether there is a result: the rectangle returned is not cut
        // to it.
        return visible.width > 0 && visible.height > 0 ? std::optional{rect} : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace morv
