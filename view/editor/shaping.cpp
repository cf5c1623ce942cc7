// Shaping one display block, throwing layouts away when the column or a shaping setting
// changes, and the input-method splice.
#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/table_cells.hpp"
#include "view/tables.hpp"

namespace morv {

// Walks the footnote chips drawn in the layout and compares each with the document's note index. A
// layout without footnote chips passes, so shape_block_rows can keep it after a note change and
// only renew its stamp.
bool EditorView::chips_current(const Document& document, const CachedBlockLayout& layout) const {
    const FootnoteIndex& index = document.notes();
    for (const Field& field : layout.fields) {
        for (const InlineChip& chip : field.chips) {
            const auto* note = std::get_if<FootnoteChip>(&chip.content);
            if (!note)
                continue;
            const auto number = index.number(note->key);
            // With a number in the index the chip must show the same one, and without one it must
            // show none. A chip showing 2 fails both when the index now says 3 and when the index
            // has no number for its key.
            if (number ? note->number != number : note->number.has_value())
                return false;
            if (note->resolved != index.winner(note->key).has_value())
                return false;
        }
    }
    return true;
}

// Sources are tried in order: stored widths, a still valid pin, then the previous layout's edges.
// An empty result means automatic widths. `automatic` is filled only when the comparison with the
// previous layout runs, so a caller cannot count on it.
std::optional<std::vector<float>> EditorView::choose_column_widths(const Block& block,
                                                                   const CachedBlockLayout* previous,
                                                                   std::optional<std::vector<float>>* automatic) {
    const auto& table = block.kind.as<BlockKind::Table>()->data;
    // The erase reads the flag and uses it up. It comes before the stored widths are looked up, so
    // the flag lasts for one call even when those widths win.
    const bool changed = tables_.widths_changed.erase(block.id) > 0;
    if (auto it = tables_.table_widths.find(block.id); it != tables_.table_widths.end())
        return it->second;
    // Going on here would turn the widths from before the change into a pin and undo the change.
    if (changed)
        return std::nullopt;
    if (auto pin = tables_.table_pins.find(block.id); pin != tables_.table_pins.end()) {
        // A pin counts only for the layout width, zoom and column count it was made with. Three
        // fractions for a table that now has four columns fail the test, and the pin is dropped.
        if (pin->second.layout_width == layout_width_ && pin->second.zoom == zoom_ &&
            pin->second.fractions.size() == table.columns())
            return pin->second.fractions;
        tables_.table_pins.erase(pin);
    }
    // A table being edited keeps the widths it had: the previous widths become a pin when the
    // content would now give others.
    if (previous && previous->table && previous->table->width == layout_width_ && previous->table->scale == zoom_ &&
        previous->table->edges.size() == table.columns() + 1) {
        const std::vector<float> widths = column_widths_from_edges(previous->table->edges);
        const TableDataCells cells(table);
        std::vector<float> now = layout::table_column_widths(cells, std::nullopt, layout_width_, zoom_);
        const bool same = widths == now;
        if (automatic)
            *automatic = std::move(now);
        // Equal widths need no pin, so the table stays automatic.
        if (same)
            return std::nullopt;
        auto fractions = width_fractions(widths);
        if (!fractions)
            return std::nullopt;
        tables_.table_pins.insert_or_assign(block.id, TableColumnState::Pin{*fractions, layout_width_, zoom_});
        return fractions;
    }
    return std::nullopt;
}

void EditorView::shape_block(const Document& document, std::size_t display_index) {
    shape_block_rows(document, display_index, {});
}

// A layout that is still good ends the call early. Otherwise the old one goes to the stale map, is
// taken back out as the previous layout for the shaper, and the new one replaces it under the same
// id.
void EditorView::shape_block_rows(const Document& document, std::size_t display_index,
                                  std::span<const std::size_t> rows) {
    const BlockId id = block_id_at(document, display_index);
    bool rows_only = false;
    if (auto it = layouts_.find(id); it != layouts_.end()) {
        rows_only = table_rows_missing(display_index, it->second, rows);
        if (!rows_only && !field_lines_missing(display_index, it->second)) {
            // The stamp is the cheap test. Only when it differs are the chips walked, and a layout
            // that passes is restamped so the next call stops here.
            if (it->second.note_stamp == notes_.stamp)
                return;
            if (chips_current(document, it->second)) {
                it->second.note_stamp = notes_.stamp;
                return;
            }
        }
        move_to_stale(id);
    }

    // Display indices from first_note_index() on are projected notes: if that is 10, index 12 is
    // entries[2]. Layouts are keyed by the display id, but the text comes from the source block
    // that holds the note.
    const bool is_note = !notes_.entries.empty() && display_index >= first_note_index();
    const ProjectedNote* note = is_note ? &notes_.entries[display_index - first_note_index()] : nullptr;
    const BlockId source = note ? note->target.block() : id;
    const Block* block = document.block(source);
    if (!block)
        fatal("live source owner");

    std::optional<CachedBlockLayout> previous;
    if (auto stale = stale_layouts_.find(id); stale != stale_layouts_.end()) {
        // The layout is moved out before the erase because prev points at it until shaping is
        // done.
        previous = std::move(stale->second);
        stale_layouts_.erase(stale);
    }
    CachedBlockLayout* prev = previous ? &*previous : nullptr;

    std::optional<BlockKind> spliced;
    // The composed text goes into a copy used for layout only, and the document keeps its own
    // text. The test is on the source block, so a projected note shows its composition too.
    if (preedit_ && preedit_->block == source)
        spliced = splice_preedit(block->kind, *preedit_);
    const BlockKind& kind = spliced ? *spliced : block->kind;

    ShapeContext context;
    context.notes = &document.notes();
    context.images = &images_;
    CachedBlockLayout shaped;
    if (note) {
        const FootnoteDef* def = nullptr;
        if (!note->target.nested()) {
            if (const auto* d = kind.as<BlockKind::FootnoteDefinition>())
                def = &d->def;
        } else {
            def = kind.note(note->target.nested());
        }
        if (!def)
            fatal("live projected note");
        context.first_note = display_index == first_note_index();
        shaped = layout_.shape_footnote(*def, note->target, font_, prev, context, layout_width_, zoom_);
    } else {
        if (kind.is<BlockKind::Table>()) {
            shaped = shape_table(*block, kind, display_index, prev, context, rows, rows_only);
        } else {
            if (const auto* image = kind.as<BlockKind::Image>())
                context.image = image_layout_status(images_, image->src);
            layout_.field_stop = field_stop_for(display_index, prev);
            shaped = layout_.shape(kind, font_, prev, context, layout_width_, zoom_);
        }
    }
    shaped.note_stamp = notes_.stamp;
    height_index_.set_height(id.value, shaped.height);
    layouts_.insert_or_assign(id, std::move(shaped));
    ++layout_revision_;
    settled_ = false;
}

void EditorView::invalidate_layout(const Document& document) {
    CanvasGeometry geometry = canvas_geometry();
    if (layout_mode_ == LayoutMode::Classic) {
        const float s = geometry.scale;
        if (s != classic_.page_scale) {
            // The pages only rescale: the same text stays at the viewport top.
            scroll_ *= s / classic_.page_scale;
            classic_.page_scale = s;
            classic_.work.reset();
            ++classic_.revision;
            settled_ = false;
        }
        // A width of 800 with an inset of 200 gives 600. A negative inset of -50 gives 800, not
        // 850.
        const float a = std::min(std::max(viewport_.width - side_inset_, 0.f),
                                 std::max(viewport_.width - std::max(side_inset_, 0.f), 200.f));
        const float scaled = s * pagination::paper_dimensions(classic_.page.paper).width;
        // A scaled page of 700 in a 600 column can pan up to 700 + 32 - 600 = 132. A page that
        // fits gives 0, which resets the pan.
        const float limit = scaled > a ? scaled + 32 - a : 0.f;
        if (classic_.pan > limit) {
            classic_.pan = limit;
            settled_ = false;
        }
        geometry = canvas_geometry();
    }
    content_x_ = geometry.content_x;
    float width = geometry.content_width;
    // std::max would hand a NaN back, and NaN never equals layout_width_, so every call would
    // throw the layouts away.
    width = std::isnan(width) ? 1.f : std::max(width, 1.f);
    if (width == layout_width_)
        return;
    layout_width_ = width;
    // Taken before the layouts and heights are replaced, since it has to describe the old
    // position. It is restored only once the new estimates are in place.
    const auto anchor = scroll_anchor(document);
    if (layout_mode_ == LayoutMode::Classic)
        clear_pages();
    layouts_.clear();
    stale_layouts_.clear();
    settled_ = false;
    height_index_ = estimate_heights(document, layout_width_, zoom_);
    restore_anchor(anchor);
    scroll_to(scroll_);
    goal_x_.reset();
}

// Does the discarding of invalidate_layout without its width test, for changes that leave the
// column width as it was.
void EditorView::reflow(const Document& document) {
    const auto anchor = scroll_anchor(document);
    if (layout_mode_ == LayoutMode::Classic)
        clear_pages();
    layouts_.clear();
    stale_layouts_.clear();
    settled_ = false;
    height_index_ = estimate_heights(document, layout_width_, zoom_);
    restore_anchor(anchor);
    scroll_to(scroll_);
    goal_x_.reset();
}

BlockKind splice_preedit(const BlockKind& kind, const Preedit& preedit) {
    BlockKind copy = kind;
    if (std::string* code = copy.code_mut(preedit.sub)) {
        // An offset past the end is clamped, so 12 in an 8-byte text inserts at 8. An offset
        // inside a multi-byte character leaves the code as it was.
        const std::size_t at = std::min(preedit.offset, code->size());
        if (utf8::is_boundary(*code, at))
            code->insert(at, preedit.text);
        return copy;
    }
    RichText* rich = copy.rich_mut(preedit.sub);
    if (!rich)
        return copy;
    const std::size_t p = std::min(preedit.offset, rich->size());
    // The run before the offset gives the style; at the very start, the run that starts there.
    MarkSet marks;
    std::size_t start = 0;
    for (const InlineRun& run : rich->runs) {
        const std::size_t end = start + run.text.size();
        // With runs "ab" and "cd", offset 2 takes the marks of "ab" and offset 3 those of "cd".
        if ((start < p && p <= end) || (p == 0 && start == 0)) {
            marks = run.marks;
            break;
        }
        start = end;
    }
    InlineRun inserted;
    inserted.text = preedit.text;
    inserted.marks = marks.without(MarkSet::VERBATIM);
    const BlockKind& owner = kind.field_kind(preedit.sub);
    // One byte replaces one byte, so the length of the composed text does not change.
    if (owner.is<BlockKind::Heading>() || owner.is<BlockKind::Table>())
        std::replace(inserted.text.begin(), inserted.text.end(), '\n', ' ');
    rich->replace_range(p, p, RichText{{std::move(inserted)}});
    return copy;
}

}  // namespace morv
