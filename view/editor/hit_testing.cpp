// Hit testing: from a viewport point to the display block, the field and the text position
// under it, or to the object a press acts on.
#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

constexpr double TOP_PADDING = 72;

// Left and top edges count as inside, right and bottom edges do not, so of two touching rectangles
// only one claims a point on the shared edge, and an empty rectangle claims none.
bool contains(const Rect& r, float x, float y) { return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height; }

// Decides whether the space before the first block or after the last one is a target of its own,
// see above_first_block and trailing_escape_block.
bool is_closed(const BlockKind& kind) {
    return kind.is<BlockKind::CodeBlock>() || kind.is<BlockKind::ThematicBreak>() || kind.is<BlockKind::Image>() ||
           kind.is<BlockKind::Table>() || kind.is<BlockKind::FencedEmbed>() || kind.is<BlockKind::MathBlock>();
}

bool offers_button(const LoadState& state) {
    return std::holds_alternative<LoadState::RemoteOffered>(state.value) ||
           std::holds_alternative<LoadState::RemoteFailed>(state.value);
}

text::Affinity to_text(Affinity a) { return a == Affinity::Upstream ? text::Affinity::Upstream : text::Affinity::Downstream; }
Affinity from_text(text::Affinity a) { return a == text::Affinity::Upstream ? Affinity::Upstream : Affinity::Downstream; }

}  // namespace

std::optional<std::size_t> line_at_y(std::span<const text::Line> lines, float y) {
    if (lines.empty())
        return std::nullopt;
    const auto it = std::partition_point(lines.begin(), lines.end(), [&](const text::Line& l) { return l.bottom <= y; });
    return std::min(static_cast<std::size_t>(it - lines.begin()), lines.size() - 1);
}

namespace {

float horizontal_distance(const Field& f, float x) { return std::max({f.box.x - x, x - (f.box.x + f.box.w), 0.f}); }

// The fields [begin, end) of the row that holds field i: every field with its box top. Fields are
// ordered by box top, so both ends are binary searches.
std::pair<std::size_t, std::size_t> row_of(const std::vector<Field>& fields, std::size_t i) {
    // Tops are compared exactly, so the fields of a row must share the very same value. With tops
    // 0, 30, 30, 30, 60 and i = 2 the result is [1, 4).
    const float top = fields[i].box.y;
    const auto begin = std::partition_point(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i),
                                            [&](const Field& f) { return f.box.y < top; });
    const auto end = std::partition_point(fields.begin() + static_cast<std::ptrdiff_t>(i), fields.end(),
                                          [&](const Field& f) { return f.box.y <= top; });
    return {static_cast<std::size_t>(begin - fields.begin()), static_cast<std::size_t>(end - fields.begin())};
}

// The field of the row holding field i nearest to x; on equal distance the first. The fields of a
// row (the cells of a table row) run left to right without overlapping, so the nearest is the
// first whose right edge reaches x or the one before it.
const Field* nearest_in_row(const std::vector<Field>& fields, std::size_t i, float x) {
    const auto [begin, end] = row_of(fields, i);
    const auto first = fields.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = fields.begin() + static_cast<std::ptrdiff_t>(end);
    auto at = std::partition_point(first, last, [&](const Field& f) { return f.box.x + f.box.w < x; });
    if (at == last)
        return &*(at - 1);
    // The negated comparison lets a tie go to the left field: with cells 0 to 100 and 120 to 200,
    // x 110 is 10 from both and picks the first.
    if (at != first && !(horizontal_distance(*at, x) < horizontal_distance(*(at - 1), x)))
        --at;
    return &*at;
}

}  // namespace

// Finds the nearest row by y, then the nearest field in it by x, so a non-empty list gives a field
// however far off the point is.
const Field* field_at_point(const std::vector<Field>& fields, float x, float y) {
    if (fields.empty())
        return nullptr;
    const auto c = static_cast<std::size_t>(
        std::partition_point(fields.begin(), fields.end(), [&](const Field& f) { return f.box.y + f.box.h <= y; }) -
        fields.begin());
    std::size_t candidate;
    // Between two rows the smaller vertical gap wins and a tie goes to the lower row: with a
    // bottom at 40 and the next top at 50, y 44 gives the upper row and y 45 the lower.
    if (c >= fields.size())
        candidate = fields.size() - 1;
    else if (c == 0)
        candidate = 0;
    else
        candidate = y - (fields[c - 1].box.y + fields[c - 1].box.h) < fields[c].box.y - y ? c - 1 : c;
    return nearest_in_row(fields, candidate, x);
}

// Moves by whole rows: the cells beside the current one share its top and are skipped. Without a
// current field the entry is the first row going down and the last going up; null means there is
// no further row.
const Field* adjacent_field_row(const std::vector<Field>& fields, const Field* current, bool down, float x) {
    if (fields.empty())
        return nullptr;
    std::optional<std::size_t> row;
    if (!current) {
        row = down ? 0 : fields.size() - 1;
    } else if (down) {
        const auto next = std::partition_point(fields.begin(), fields.end(),
                                               [&](const Field& f) { return f.box.y <= current->box.y; });
        if (next != fields.end())
            row = static_cast<std::size_t>(next - fields.begin());
    } else {
        const auto here = std::partition_point(fields.begin(), fields.end(),
                                               [&](const Field& f) { return f.box.y < current->box.y; });
        if (here != fields.begin())
            row = static_cast<std::size_t>(here - fields.begin()) - 1;
    }
    return row ? nearest_in_row(fields, *row, x) : nullptr;
}

std::optional<BlockHit> EditorView::block_at_point(float x, float y) const {
    if (layout_mode_ == LayoutMode::Classic)
        return block_at_page_point(x, y);
    if (height_index_.len() == 0)
        return std::nullopt;
    // Distance from the top of the first block, for example 18 at scroll 0 with the viewport at 10
    // and y 100. It stays double so that a far scroll offset keeps its precision; only the part
    // inside the block becomes a float.
    const double d = scroll_ + (static_cast<double>(y) - viewport_.y - TOP_PADDING);
    if (d < 0)
        return BlockHit{BlockHit::Above{}};
    if (d >= height_index_.total_height())
        return BlockHit{BlockHit::Below{}};
    const HeightIndex::Entry at = height_index_.block_at(d);
    const auto placement = placement_at(at.position, 0);
    if (!placement)
        return std::nullopt;
    return BlockHit{BlockHit::In{*placement, at.position, x - placement->x, static_cast<float>(d - at.top)}};
}

// placement.x is in viewport coordinates already, whereas placement.top counts from the viewport's
// top edge, so only y adds the viewport's origin.
Rect EditorView::to_viewport(const Placement& placement, Rect local) const {
    const float s = placement.scale;
    return Rect{placement.x + s * local.x, static_cast<float>(viewport_.y + placement.top + s * local.y), s * local.width,
                s * local.height};
}

// First or last caret position of a display entry, for points that hit no field. The index must be
// in range; a note or block that the document no longer has is fatal.
TextPoint EditorView::block_boundary(const Document& document, std::size_t display_index, bool at_end) const {
    if (!notes_.entries.empty() && display_index >= first_note_index()) {
        const ProjectedNote& note = notes_.entries.at(display_index - first_note_index());
        const FootnoteDef* def = document.footnote_definition(note.target);
        if (!def)
            fatal("live projected note");
        // Child fields are numbered on through all children, so the last index is the total minus
        // one: children with 2 and 3 fields give 4. A note without fields uses 0.
        std::size_t last = 0;
        if (at_end) {
            std::size_t count = 0;
            for (const BlockKind& child : def->children)
                count += child.note_child_field_count();
            last = count ? count - 1 : 0;
        }
        const BlockId block = note.target.block();
        const SubTarget sub = note.target.nested() ? SubTarget{SubTarget::NestedFootnote{*note.target.nested(), last}}
                                                   : SubTarget{SubTarget::FootnoteChild{last}};
        const auto field = document.field(block, sub);
        return TextPoint{block, sub, at_end && field ? field->length() : 0, Affinity::Downstream};
    }
    const BlockId id = display_id_at(display_index);
    const Block* block = document.block(id);
    if (!block)
        fatal("live projection owner");
    if (block->kind.is<BlockKind::FootnoteContainer>())
        return TextPoint{id, SubTarget::body(), 0, Affinity::Downstream};
    if (!at_end)
        return TextPoint{id, block->kind.sub_at(0), 0, Affinity::Downstream};
    const SubTarget sub = block->kind.last_sub();
    const auto field = block->kind.field(sub);
    return TextPoint{id, sub, field ? field->length() : 0, Affinity::Downstream};
}

// The block for which a press in the empty space below counts as TrailingGap. Projected notes rule
// it out because they, not the last block, then end the view.
std::optional<BlockId> EditorView::trailing_escape_block(const Document& document) const {
    if (document.plain() || document.blocks().empty() || !notes_.entries.empty())
        return std::nullopt;
    const Block& last = document.blocks().back();
    // The empty check comes before len() - 1, since there would be no last entry to ask for.
    if (!is_closed(last.kind) || height_index_.len() == 0 || display_id_at(height_index_.len() - 1) != last.id)
        return std::nullopt;
    return last.id;
}

// True only in the strip of TOP_PADDING height right above a closed first block, across its scaled
// width; the strip's height is not scaled with it.
bool EditorView::above_first_block(const Document& document, float x, float y) const {
    if (!contains(viewport_, x, y) || document.plain() || document.blocks().empty() ||
        !is_closed(document.blocks().front().kind))
        return false;
    const auto placement = placement_at(0, 0);
    // A placement that starts part way into the block, or has a repeated header, does not show the
    // block's real top.
    if (!placement || placement->y_from > 0 || placement->repeated_header)
        return false;
    const double top = viewport_.y + placement->top;
    return top - TOP_PADDING <= y && y < top && placement->x <= x && x <= placement->x + placement->scale * layout_width_;
}

bool EditorView::embed_at(const Document& document, float x, float y) const {
    if (!contains(viewport_, x, y))
        return false;
    const auto hit = block_at_point(x, y);
    const BlockHit::In* in = hit ? hit->as<BlockHit::In>() : nullptr;
    // The local position is mapped back to the viewport; if it lands more than half a unit from y,
    // the hit was moved onto the block and the pointer is not on it.
    if (!in || std::abs(viewport_.y + in->placement.top + in->placement.scale * in->y - y) > 0.5)
        return false;
    const Block* block = document.block(source_block_at(in->index));
    const CachedBlockLayout* layout = layout_of(display_id_at(in->index));
    return block && layout && block->kind.is<BlockKind::FencedEmbed>() && any_decoration_at(layout->decorations, in->x, in->y);
}

TextPoint EditorView::layout_to_document(TextPoint point) const {
    // Laid-out text contains the composition, the document does not. With a composition of length
    // 3 at offset 5, layout offsets 6 to 8 all become 5 and 10 becomes 7; offsets up to 5, and
    // those in other fields, stay as they are.
    if (preedit_ && point.block == preedit_->block && point.sub == preedit_->sub && point.offset > preedit_->offset) {
        const std::size_t s = preedit_->offset, n = preedit_->text.size();
        point.offset = point.offset > s + n ? point.offset - n : s;
    }
    return point;
}

TextPoint EditorView::field_position(const Document& document, const Field* field, std::size_t display_index,
                                     BlockId block, float x, float y) const {
    if (!field)
        return block_boundary(document, display_index, false);
    const float height = field->layout.height();
    // Keeps y just short of the bottom edge, so a point below the text still falls within its last
    // line. The max keeps the upper bound from going below zero for a field without height.
    const float fy = std::clamp(y - field->origin_y, 0.f, std::max(height - 0.01f, 0.f));
    const text::Cursor cursor = field->layout.cursor_at_point(x - field->origin_x, fy);
    // The composition comes out before clamping: the laid-out text is longer than the field.
    TextPoint point = layout_to_document(TextPoint{block, field->sub, cursor.offset, from_text(cursor.affinity)});
    if (auto clamped = point.clamped(document))
        point = *clamped;
    return point;
}

// Looks for a pressable object in a fixed order: image button, back link, task box, math block,
// then the chips in the field. Nothing found means the caller places the caret instead.
std::optional<HitTarget> EditorView::object_at(const Document& document, const BlockHit::In& in,
                                               const CachedBlockLayout& layout, const Field* field) {
    const BlockId source = source_block_at(in.index);
    const Block* block = document.block(source);
    const bool is_note = !notes_.entries.empty() && in.index >= first_note_index();
    if (block && !is_note) {
        if (const auto* image = block->kind.as<BlockKind::Image>(); image && layout.image_action) {
            const ImageState::Entry* entry = images_.entry(image->src);
            if (entry && offers_button(entry->state) && contains(*layout.image_action, in.x, in.y))
                return HitTarget{HitTarget::ImageAction{SubTarget::body(), image->src, source}};
        }
    }
    if (is_note && layout.back_link && contains(*layout.back_link, in.x, in.y)) {
        const ProjectedNote& note = notes_.entries[in.index - first_note_index()];
        if (const FootnoteDef* def = document.footnote_definition(note.target))
            return HitTarget{HitTarget::BackLink{note.target, def->key}};
    }
    // Only lists (and notes that hold them) draw task boxes; a table's many grid decorations are
    // not worth walking for one.
    const bool may_hold_task_boxes = !block || !(block->kind.is<BlockKind::Table>() || block->kind.is<BlockKind::CodeBlock>());
    if (auto item = may_hold_task_boxes ? task_box_at(layout.decorations, in.x, in.y) : std::nullopt)
        return HitTarget{HitTarget::TaskBox{source, *item}};
    if (block && layout.math && !is_note) {
        if (const auto* math = block->kind.as<BlockKind::MathBlock>(); math && contains(layout.math->box, in.x, in.y))
            return HitTarget{HitTarget::MathBlock{math->tex, source, to_viewport(in.placement, layout.math->box)}};
    }
    if (!field || field->chips.empty())
        return std::nullopt;
    const auto line = line_at_y(field->layout.lines(), in.y - field->origin_y);
    if (!line)
        return std::nullopt;
    // Chips are also looked up on the neighbouring lines, since a chip's rectangle may reach
    // beyond its own line.
    const std::size_t last = std::min(*line + 1, field->layout.lines().size() - 1);
    for (const ChipRect& chip : chip_rects(*field, *line > 0 ? *line - 1 : 0, last)) {
        if (!contains(chip.rect, in.x, in.y))
            continue;
        // Chip positions count the laid-out text, so a chip after a running composition needs its
        // offset shifted back.
        const TextPoint at = layout_to_document(TextPoint{source, field->sub, chip.chip->box.position, Affinity::Downstream});
        if (const auto* image = std::get_if<ImageChip>(&chip.chip->content)) {
            if (!image->source)
                continue;
            const ImageState::Entry* entry = images_.entry(*image->source);
            if (entry && offers_button(entry->state))
                return HitTarget{HitTarget::ImageAction{field->sub, *image->source, source}};
            continue;
        }
        if (const auto* note = std::get_if<FootnoteChip>(&chip.chip->content))
            return HitTarget{HitTarget::FootnoteChip{note->number, field->sub, note->key, source, at.offset,
                                                     to_viewport(in.placement, chip.rect)}};
        if (const auto* math = std::get_if<MathChip>(&chip.chip->content))
            return HitTarget{HitTarget::InlineMath{field->sub, math->tex, source, at.offset,
                                                   to_viewport(in.placement, chip.rect), math->display}};
    }
    return std::nullopt;
}

// Table borders are asked first, so near a border they win over text and objects. Without
// interactive the result is a caret position or nothing.
std::optional<HitTarget> EditorView::hit_test(const Document& document, bool interactive, float x, float y) {
    if (!contains(viewport_, x, y))
        return std::nullopt;
    if (interactive)
        if (auto border = table_border_at(document, x, y))
            return HitTarget{HitTarget::TableBorder{border->first, border->second}};
    const auto hit = block_at_point(x, y);
    if (!hit)
        return std::nullopt;
    if (hit->as<BlockHit::Above>())
        return HitTarget{HitTarget::Text{block_boundary(document, 0, false)}};
    if (hit->as<BlockHit::Below>()) {
        if (interactive)
            if (auto block = trailing_escape_block(document))
                return HitTarget{HitTarget::TrailingGap{*block}};
        return HitTarget{HitTarget::Text{block_boundary(document, height_index_.len() - 1, true)}};
    }
    const BlockHit::In& in = *hit->as<BlockHit::In>();
    const CachedBlockLayout* layout = layout_of(display_id_at(in.index));
    if (!layout)
        return std::nullopt;
    if (layout->table && !layout->table->whole()) {
        // A row of a long table is shaped once something points into it.
        const std::size_t row = table_row_at(*layout->table, in.y);
        if (!layout->table->row_shaped(row)) {
            // Shaping can replace the cached layout, so the pointer is fetched again, and field is
            // looked up only afterwards because it points into that layout.
            const std::size_t rows[] = {row};
            shape_block_rows(document, in.index, rows);
            layout = layout_of(display_id_at(in.index));
            if (!layout)
                return std::nullopt;
        }
    }
    const Field* field = field_at_point(layout->fields, in.x, in.y);
    // Tells a point on the block from one that was moved onto it: in the second case objects do
    // not react and only the caret follows.
    const bool inside = std::abs(in.placement.top + in.placement.scale * in.y - (y - viewport_.y)) < 0.01;
    if (interactive && inside)
        if (auto object = object_at(document, in, *layout, field))
            return object;
    return HitTarget{HitTarget::Text{field_position(document, field, in.index, source_block_at(in.index), in.x, in.y)}};
}

// Aims at the middle of the given line, so rounding cannot slip into a neighbour. A line past the
// end means the last; a field without lines uses y 0.
TextPoint EditorView::cursor_in_field(const Document& document, BlockId block, const Field& field, float x,
                                      std::size_t line) const {
    const auto lines = field.layout.lines();
    float y = 0;
    if (!lines.empty()) {
        const text::Line& l = lines[std::min(line, lines.size() - 1)];
        y = (l.top + l.bottom) / 2;
    }
    y = std::clamp(y, 0.f, std::max(field.layout.height() - 0.01f, 0.f));
    const text::Cursor cursor = field.layout.cursor_at_point(x - field.origin_x, y);
    TextPoint point = layout_to_document(TextPoint{block, field.sub, cursor.offset, from_text(cursor.affinity)});
    if (auto clamped = point.clamped(document))
        point = *clamped;
    return point;
}

// The affinity matters at a soft wrap, where one offset has a caret at the end of one line and at
// the start of the next. The middle of the caret picks the line because its bottom edge could
// already count as the next one.
std::optional<std::size_t> caret_line_index(const Field& field, const TextPoint& point) {
    const auto lines = field.layout.lines();
    if (lines.empty())
        return std::nullopt;
    const text::CaretGeometry g = field.layout.caret(text::Cursor{point.offset, to_text(point.affinity)});
    return line_at_y(lines, (g.top + g.bottom) / 2);
}

}  // namespace morv
