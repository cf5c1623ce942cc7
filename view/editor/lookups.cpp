// From display indices to blocks and back, and small queries over layouts.
#include <algorithm>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

// Translates between display indices, block ids and text points, and answers small geometric
// queries over blocks that are laid out. Display order comes from height_index_. When footnote
// notes are projected, the entries from first_note_index() on are notes, and a nested note's
// display id is not the id of the block that holds its text. Callers therefore choose between
// display_id_at, which gives the key into layouts_, and source_block_at, which gives the key into
// the document.
BlockId EditorView::block_id_at(const Document& document, std::size_t display_index) const {
    if (notes_.entries.empty()) {
        if (display_index >= document.blocks().size())
            fatal("live projected block");
        return document.blocks()[display_index].id;
    }
    return display_id_at(display_index);
}

BlockId EditorView::display_id_at(std::size_t display_index) const {
    const auto id = height_index_.id_at(display_index);
    if (!id)
        fatal("live projected block");
    return BlockId{*id};
}

// Maps a note's display index to the document block that its target names. With first_note_index()
// at 10, display index 12 reads notes_.entries[2].
BlockId EditorView::source_block_at(std::size_t display_index) const {
    if (!notes_.entries.empty() && display_index >= first_note_index() && display_index < height_index_.len())
        return notes_.entries[display_index - first_note_index()].target.block();
    return display_id_at(display_index);
}

std::optional<std::size_t> EditorView::display_index_of(const TextPoint& point) const {
    // A point in a nested note carries the id of the block around that note, so looking up
    // point.block would find the wrong display block. The synthetic id in notes_.ids is used
    // instead, and a note that is not projected has no index.
    if (const auto* nested = std::get_if<SubTarget::NestedFootnote>(&point.sub.value)) {
        const auto it = notes_.ids.find(FootnoteTarget{FootnoteTarget::Note{point.block, nested->note}});
        if (it == notes_.ids.end())
            return std::nullopt;
        return height_index_.index_of(it->second.value);
    }
    return height_index_.index_of(point.block.value);
}

std::optional<Rect> EditorView::local_rect_to_viewport(std::size_t display_index, Rect rect) const {
    // The rectangle's vertical middle picks the placement, so a block shown in pieces yields one
    // piece and the clip below cuts what hangs over its edges.
    const auto placement = placement_at(display_index, rect.y + rect.height / 2);
    if (!placement)
        return std::nullopt;
    const float s = placement->scale;
    Rect out{placement->x + s * rect.x, static_cast<float>(viewport_.y + placement->top + s * rect.y), s * rect.width,
             s * rect.height};
    if (placement->clipped) {
        const float from = static_cast<float>(viewport_.y + placement->top + s * placement->y_from);
        const float to = static_cast<float>(viewport_.y + placement->top + s * placement->y_to);
        const float top = std::max(out.y, from), bottom = std::min(out.y + out.height, to);
        if (!(bottom > top))
            return std::nullopt;
        out.y = top;
        out.height = bottom - top;
    }
    return out;
}

const CachedBlockLayout* EditorView::layout_of(BlockId display_id) const {
    const auto it = layouts_.find(display_id);
    return it == layouts_.end() ? nullptr : &it->second;
}

CachedBlockLayout* EditorView::layout_for_scene(BlockId display_id) {
    const auto it = layouts_.find(display_id);
    return it == layouts_.end() ? nullptr : &it->second;
}

bool any_decoration_at(const std::vector<Decoration>& decorations, float x, float y) {
    return std::any_of(decorations.begin(), decorations.end(), [&](const Decoration& d) {
        // Right and bottom edges are exclusive, so a point on the border of two adjoining
        // decorations hits just one.
        return !d.above_text && d.x <= x && x < d.x + d.w && d.y <= y && y < d.y + d.h;
    });
}

std::optional<std::size_t> task_box_at(const std::vector<Decoration>& decorations, float x, float y) {
    for (const Decoration& d : decorations)
        if (d.target.tag == DecorationTarget::TASK_BOX && d.x <= x && x < d.x + d.w && d.y <= y && y < d.y + d.h)
            return static_cast<std::size_t>(d.target.item);
    return std::nullopt;
}

std::vector<ChipRect> chip_rects(const Field& field, std::size_t first_line, std::size_t last_line) {
    std::vector<ChipRect> out;
    for (const text::PlacedBox& box : field.layout.boxes()) {
        if (box.line < first_line || box.line > last_line || box.id >= field.chips.size())
            continue;
        const InlineChip& chip = field.chips[box.id];
        Rect rect{field.origin_x + box.x, field.origin_y + box.y, box.width, box.height};
        if (!std::holds_alternative<MathChip>(chip.content)) {
            // Takes 0.6 off each side, so a 20 wide chip becomes 18.8; the floor keeps very narrow
            // ones from going negative.
            rect.x += 0.6f;
            rect.width = std::max(rect.width - 1.2f, 0.f);
        }
        out.push_back(ChipRect{&chip, rect});
    }
    return out;
}

SearchHighlights block_index_ranges(std::vector<search::SearchMatch> matches, std::optional<std::size_t> current) {
    SearchHighlights out;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        // Stores a half-open index range per block: matches in blocks A, A, B give A [0, 2) and B
        // [2, 3). This needs the matches of one block to be adjacent, or its range would take in
        // another block's.
        auto [it, fresh] = out.ranges.try_emplace(matches[i].block, i, i + 1);
        if (!fresh)
            it->second.second = i + 1;
    }
    if (current && *current < matches.size())
        out.active = current;
    out.matches = std::move(matches);
    return out;
}

}  // namespace morv
