// Keeping the view in step with the document: the engine's change sets, the input-method
// composition, and the spelling results carried through edits. Nothing here shapes text.
#include <algorithm>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

bool is_definition_target(const FootnoteTarget& target) { return !target.nested(); }

bool white_space_at(std::string_view text, std::size_t at) {
    return at < text.size() && unicode::is_white_space(utf8::decode(text, at).cp);
}

// Maps the misspelled ranges of a field through an edit from `old_text` to `new_text`; a range
// the edit touched is dropped.
std::vector<std::pair<std::size_t, std::size_t>> map_ranges(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                                            std::string_view old_text, std::string_view new_text) {
    // The edit is taken as one replaced stretch between the longest common prefix and suffix,
    // compared by bytes. From "a teh" to "ab teh" the prefix is 1 and the suffix 4, so old_end is
    // 1, delta is 1, and the range 2 to 5 becomes 3 to 6.
    const std::size_t limit = std::min(old_text.size(), new_text.size());
    std::size_t prefix = 0;
    while (prefix < limit && old_text[prefix] == new_text[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // Stopping at limit - prefix keeps the suffix from counting bytes the prefix already took:
    // from "aa" to "aaa" the prefix is 2 and nothing is left for the suffix.
    while (suffix < limit - prefix && old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix])
        ++suffix;
    const std::size_t old_end = old_text.size() - suffix;
    const auto delta = static_cast<std::ptrdiff_t>(new_text.size()) - static_cast<std::ptrdiff_t>(old_text.size());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (auto [start, end] : ranges) {
        // A word that ends right where the edit begins stays marked only if white space now
        // follows it: a space typed after "teh" keeps the range, a typed "e" drops it.
        if (end < prefix || (end == prefix && end < new_text.size() && white_space_at(new_text, end))) {
            out.emplace_back(start, end);
            continue;
        }
        const bool after = start > old_end;
        // The matching test for a word that starts right where the edit ends: the character now
        // before it must be white space. A second space typed into "a teh" moves the range 2 to 5
        // to 3 to 6; an "s" typed before the "t" drops it.
        const bool at_end = start == old_end && start != 0 &&
                            [&] {
                                const auto moved = static_cast<std::ptrdiff_t>(start) + delta;
                                if (moved <= 0 || static_cast<std::size_t>(moved) > new_text.size())
                                    return false;
                                const std::size_t before = utf8::previous_start(new_text, static_cast<std::size_t>(moved));
                                return unicode::is_white_space(utf8::decode(new_text, before).cp);
                            }();
        if (after || at_end)
            out.emplace_back(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + delta),
                             static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) + delta));
    }
    return out;
}

}  // namespace

// Keeps the layout, but only as the stale one, replacing an older stale layout. With no current
// layout nothing changes, so a second call leaves the result of the first in place.
void EditorView::move_to_stale(BlockId id) {
    auto it = layouts_.find(id);
    if (it == layouts_.end())
        return;
    stale_layouts_.insert_or_assign(id, std::move(it->second));
    layouts_.erase(it);
}

void EditorView::drop_layouts(BlockId id) {
    layouts_.erase(id);
    stale_layouts_.erase(id);
}

// Rebuilds the notes and takes the rows of the old ones out of the height index, along with the
// flow rows of definitions now shown as notes. The new note rows are not added here: sync_dirty
// appends them after the pending flow blocks.
void EditorView::sync_notes_after_stamp_change(const Document& document) {
    const std::vector<ProjectedNote> old = std::move(notes_.entries);
    rebuild_notes(document);
    for (const ProjectedNote& entry : old) {
        height_index_.remove(entry.id.value);
        if (is_definition_target(entry.target)) {
            const Block* block = document.block(entry.target.block());
            // A block that is no longer a definition returns to the flow, queued under its
            // document position.
            if (block && !block->kind.is<BlockKind::FootnoteDefinition>())
                pending_inserts_.emplace_back(*document.index_of(block->id), entry.id);
        }
        move_to_stale(entry.id);
        if (!document.block(entry.id) && !is_live(document, entry.id))
            stale_layouts_.erase(entry.id);
    }
    for (const ProjectedNote& entry : notes_.entries) {
        if (!is_definition_target(entry.target))
            continue;
        height_index_.remove(entry.target.block().value);
        layouts_.erase(entry.target.block());
    }
}

// Applies one change set in a fixed order: the scroll anchor and the affected pages are read from
// the old height index, rows are removed, flow blocks inserted, note rows appended, and last the
// anchor is restored. Each step counts on the positions the earlier ones left.
void EditorView::sync_dirty(const Document& document, const DispatchOutcome& change) {
    if (change.touched.empty() && change.inserted.empty() && change.removed.empty())
        return;
    settled_ = false;
    if (spelling_.enabled)
        ++spelling_.revision;
    // Read before the notes are rebuilt, because later steps still need to know that they
    // differed.
    const bool stamp_changed = document.notes().generation() != notes_.stamp;
    const bool structural = !change.removed.empty() || !change.inserted.empty() || stamp_changed;
    std::optional<ScrollAnchor> anchor;
    if (structural)
        anchor = scroll_anchor(document);
    if (layout_mode_ == LayoutMode::Classic && stamp_changed)
        invalidate_all_pages();
    // Has to come before the loops below take removed blocks out of the height index, where
    // invalidate_pages_of looks up their positions.
    if (stamp_changed)
        sync_notes_after_stamp_change(document);
    else if (layout_mode_ == LayoutMode::Classic)
        invalidate_pages_of(document, change);

    // Table column state.
    for (BlockId id : change.removed) {
        tables_.table_pins.erase(id);
        tables_.table_widths.erase(id);
        tables_.estimated.erase(id);
    }
    for (BlockId id : change.touched) {
        // An estimate is dropped on any edit, but stored widths survive one that leaves the column
        // count alone: with three fractions, an edited cell keeps them and a fourth column erases
        // them.
        tables_.estimated.erase(id);
        auto it = tables_.table_widths.find(id);
        if (it == tables_.table_widths.end())
            continue;
        const Block* block = document.block(id);
        const auto* table = block ? block->kind.as<BlockKind::Table>() : nullptr;
        if (!table || table->data.columns() != it->second.size())
            tables_.table_widths.erase(it);
    }
    if (tables_.column_resize) {
        const BlockId table = tables_.column_resize->table;
        const Block* block = document.block(table);
        const auto* kind = block ? block->kind.as<BlockKind::Table>() : nullptr;
        // Checked after the loops above, which have already erased widths that no longer fit. A
        // drag that has stored nothing yet is judged by the widths it started with.
        const bool keeps = tables_.table_widths.contains(table) ||
                           (kind && kind->data.columns() == tables_.column_resize->start_widths.size());
        if (!keeps) {
            tables_.column_resize.reset();
            tables_.active_border.reset();
        }
    }

    for (BlockId id : change.touched) {
        const Block* block = document.block(id);
        images_.register_block(id, block ? &block->kind : nullptr);
        carry_spelling(document, id);
        move_to_stale(id);
        // Notes drawn from this block have layouts under their own ids, which are now out of date
        // too. After a stamp change the old notes have already been moved to stale.
        if (!stamp_changed && block &&
            (block->kind.is<BlockKind::FootnoteDefinition>() || block->kind.is<BlockKind::FootnoteContainer>())) {
            for (const ProjectedNote& entry : notes_.entries)
                if (entry.target.block() == id && entry.id != id)
                    move_to_stale(entry.id);
        }
    }
    for (BlockId id : change.removed) {
        images_.register_block(id, nullptr);
        spelling_.block_revisions.erase(id);
        spelling_.results.erase(id);
        spelling_.waves.projections.erase(id);
        if (preedit_ && preedit_->block == id)
            preedit_.reset();
        drop_layouts(id);
        height_index_.remove(id.value);
    }
    for (BlockId id : change.inserted) {
        const Block* block = document.block(id);
        if (!block)
            continue;
        images_.register_block(id, &block->kind);
        if (!block->kind.is<BlockKind::FootnoteDefinition>())
            pending_inserts_.emplace_back(*document.index_of(id), id);
    }

    // Ascending document order matters, since each insert counts on the blocks before it being in
    // the index. For new blocks at 2 and 3, inserting 3 first would aim past the end of an index
    // holding two rows.
    std::sort(pending_inserts_.begin(), pending_inserts_.end());
    if (!pending_inserts_.empty()) {
        // Definition blocks shown as notes take no place in the flow.
        std::vector<std::size_t> projected_positions;
        for (const ProjectedNote& entry : notes_.entries)
            if (is_definition_target(entry.target))
                if (auto at = document.index_of(entry.target.block()))
                    projected_positions.push_back(*at);
        std::sort(projected_positions.begin(), projected_positions.end());
        for (const auto& [position, id] : pending_inserts_) {
            // A change set may name an id twice, or one the index holds already.
            if (height_index_.index_of(id.value))
                continue;
            // Definitions shown as notes count in the document position but hold no flow row, so
            // the earlier ones are subtracted. With such definitions at 1 and 3, the block at
            // position 5 goes to row 3.
            const std::size_t before = static_cast<std::size_t>(
                std::lower_bound(projected_positions.begin(), projected_positions.end(), position) -
                projected_positions.begin());
            const Block* block = document.block(id);
            height_index_.insert(position - before, id.value, estimate_inserted(*block));
        }
        pending_inserts_.clear();
    }

    if (stamp_changed) {
        // Note rows go in last because the last notes_.entries.size() rows of the index are taken
        // to be the notes, and the rows before them the flow.
        for (std::size_t i = 0; i < notes_.entries.size(); ++i)
            height_index_.insert(height_index_.len(), notes_.entries[i].id.value,
                                 estimate_note(document, notes_.entries[i], i == 0, layout_width_, zoom_));
    }
    if (!change.removed.empty() || stamp_changed)
        prune_removed_pages(document);
    else
        mark_pages_changed();
    if (anchor) {
        restore_anchor(anchor);
        scroll_to(scroll_);
    }
}

// Collects the height index rows a change set affects. It must see the index as it was before the
// change, while the note entries still match the rows at its end.
void EditorView::invalidate_pages_of(const Document& document, const DispatchOutcome& change) {
    // Insertions and removals move the positions the placed pages hold: none is kept.
    if (!change.inserted.empty() || !change.removed.empty())
        classic_.edited_since_placed.reset();
    std::vector<std::size_t> positions;
    const auto add_block = [&](BlockId id) {
        if (auto at = height_index_.index_of(id.value))
            positions.push_back(*at);
        for (const ProjectedNote& entry : notes_.entries)
            if (entry.target.block() == id && entry.id != id)
                if (auto at = height_index_.index_of(entry.id.value))
                    positions.push_back(*at);
    };
    for (BlockId id : change.touched)
        add_block(id);
    for (BlockId id : change.removed)
        add_block(id);
    for (BlockId id : change.inserted) {
        const auto at = document.index_of(id);
        if (!at)
            continue;
        // After the nearest earlier block the flow holds; a definition shown among the notes at
        // the end holds no place in it.
        const std::size_t flow = height_index_.len() - notes_.entries.size();
        // An inserted block has no row yet. If it is block 4, block 3 is new as well and block 2
        // sits in row 2, the position is 3; with no earlier block in the flow it stays 0.
        std::size_t position = 0;
        for (std::size_t i = *at; i-- > 0;)
            if (auto p = height_index_.index_of(document.blocks()[i].id.value); p && *p < flow) {
                position = *p + 1;
                break;
            }
        positions.push_back(position);
    }
    invalidate_pages_from(document, positions);
}

// Keeps the marks of an edited block by mapping their ranges onto the new text. Fields left
// without ranges are dropped rather than stored empty.
void EditorView::carry_spelling(const Document& document, BlockId id) {
    if (!spelling_.enabled)
        return;
    if (auto it = spelling_.block_revisions.find(id); it != spelling_.block_revisions.end())
        it->second = spelling_.revision;
    auto results = spelling_.results.find(id);
    if (results == spelling_.results.end())
        return;
    const Block* block = document.block(id);
    std::vector<FieldSpell> kept;
    for (FieldSpell& record : results->second.fields) {
        const RichText* rich = block ? block->kind.rich(record.sub) : nullptr;
        if (!rich)
            continue;
        std::string text = rich->text();
        // Unchanged text keeps its record and revision, so only fields whose text was edited get a
        // new number.
        if (text == record.text) {
            if (!record.ranges.empty())
                kept.push_back(std::move(record));
            continue;
        }
        auto mapped = map_ranges(record.ranges, record.text, text);
        if (mapped.empty())
            continue;
        record.text = std::move(text);
        record.ranges = std::move(mapped);
        record.revision = ++spelling_.record_counter;
        kept.push_back(std::move(record));
    }
    if (kept.empty()) {
        spelling_.results.erase(results);
        spelling_.waves.projections.erase(id);
    } else {
        // The loop moved records out of this vector, so it is replaced whole.
        results->second.fields = std::move(kept);
    }
}

// Replaces the block's earlier results. Field numbers come from the counter carry_spelling also
// uses, so fresh and carried records do not share one.
void EditorView::record_spelling(BlockId block, BlockSpell results) {
    spelling_.block_revisions[block] = spelling_.revision;
    for (FieldSpell& field : results.fields)
        field.revision = ++spelling_.record_counter;
    spelling_.results.insert_or_assign(block, std::move(results));
}

}  // namespace morv
