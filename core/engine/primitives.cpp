/*
 * Turns small changes to blocks, fields and list items into deltas that hold the old content
 * beside the new. The recorded functions read what is there from the live document, decline when
 * nothing would change, and pass the delta to apply_deltas; block removal instead edits the
 * document itself and appends its own op. Item edits finish by renormalizing depths, so one call
 * can record two deltas. Each step sees the document as the previous one left it, so indexes must
 * match the current state.
 */
#include "core/engine/primitives.hpp"

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/edit_state.hpp"
#include "core/model/sanitize.hpp"

namespace morv {

// The result refers to the kind inside the live block, not to a copy, so callers take what they
// need from it before recording an edit to that block.
const BlockKind& block_kind_of(const Document& document, BlockId block) {
    const Block* b = document.block(block);
    check(b != nullptr, "selection points at a live block");
    return b->kind;
}

FieldRef field_at(const Document& document, const TextPoint& point) {
    std::optional<FieldRef> f = block_kind_of(document, point.block).field(point.sub);
    check(f.has_value(), "selection points at a live field");
    return *f;
}

std::size_t block_index_of(const Document& document, BlockId block) {
    std::optional<std::size_t> at = document.index_of(block);
    check(at.has_value(), "selection points at a live block");
    return *at;
}

// The text goes in as given: fitting it to a heading, cell or code field is the caller's job, as
// append_to_field does. An insertion is a range with start == end, whose old text is empty.
void replace_field_range(EditState& engine, PendingEdit& edit, BlockId block, const SubTarget& sub,
                         std::size_t start, std::size_t end, RichText text) {
    // Looked up directly rather than through field_at, which would fail its check on a missing
    // field instead of returning quietly.
    std::optional<FieldRef> field = engine.document.field(block, sub);
    if (!field || field->no_text())
        return;
    RichText old;
    if (const RichText* rt = field->rich()) {
        check(start <= end && end <= rt->size(), "replaced range in the field");
        old = rt->slice(start, end);
    } else {
        const std::string& code = *field->plain();
        check(start <= end && end <= code.size(), "replaced range in the field");
        // Code is wrapped as plain rich text so one delta type serves both sorts of field. The
        // check above keeps end - start from wrapping: bytes [2, 5) give 3.
        old = RichText::plain(code.substr(start, end - start));
    }
    if (old == text)
        return;
    apply_deltas(edit, engine.document, DeltaOp::ReplaceText{sub, std::move(old), std::move(text), block, start});
}

void insert_blocks_recorded(EditState& engine, PendingEdit& edit, std::size_t position, std::vector<Block> blocks) {
    if (blocks.empty())
        return;
    apply_deltas(edit, engine.document, DeltaOp::InsertBlocks{std::move(blocks), position});
}

void remove_blocks_recorded(EditState& engine, PendingEdit& edit, std::size_t first, std::size_t end) {
    if (first >= end)
        return;
    check(end <= engine.document.blocks().size(), "removed range out of bounds");
    // The removed blocks come back by value and move into the op, so their content stays available
    // to it without a copy. Removing [2, 5) records first 2 and count 3.
    std::vector<Block> removed = engine.document.remove_blocks(first, end);
    for (const Block& b : removed)
        edit.changes.note_removed(b.id);
    // Counted before the move below, which empties the vector.
    std::size_t count = removed.size();
    edit.ops.push_back(DeltaOp::RemoveBlocks{std::move(removed), first, count});
}

void replace_block_kind_recorded(EditState& engine, PendingEdit& edit, BlockId block, BlockKind kind) {
    const BlockKind& current = block_kind_of(engine.document, block);
    if (current == kind)
        return;
    // `current` still refers to the live block, so the delta copies the old kind before
    // apply_deltas overwrites it.
    apply_deltas(edit, engine.document, DeltaOp::ReplaceKind{current, std::move(kind), block});
}

void insert_list_items_recorded(EditState& engine, PendingEdit& edit, BlockId block, std::size_t index,
                                std::vector<Item> items) {
    if (items.empty())
        return;
    apply_deltas(edit, engine.document, DeltaOp::InsertItems{std::move(items), block, index});
    // Must follow the insertion: it reads the depths as they now stand, and the new items may not
    // fit under the neighbours they landed between.
    renormalize_list_depths(engine, edit, block);
}

void remove_list_items_recorded(EditState& engine, PendingEdit& edit, BlockId block, std::size_t first,
                                std::size_t end) {
    if (first >= end)
        return;
    // The delta carries the items themselves, so they are copied out while still in the list.
    std::vector<Item> items = items_in_range(block_kind_of(engine.document, block), first, end);
    apply_deltas(edit, engine.document, DeltaOp::RemoveItems{std::move(items), block, first});
    renormalize_list_depths(engine, edit, block);
}

void renormalize_list_depths(EditState& engine, PendingEdit& edit, BlockId block) {
    std::vector<std::uint8_t> depths = block_kind_of(engine.document, block).item_depths();
    std::vector<std::uint8_t> normal = normalized_depths(depths);
    std::size_t first = 0;
    while (first < depths.size() && depths[first] == normal[first])
        ++first;
    // Also returns for an empty list, which keeps size() - 1 below from wrapping.
    if (first == depths.size())
        return;
    std::size_t last = depths.size() - 1;
    // Needs no lower bound, since the entry at `first` differs and stops it. If {0, 2, 3, 1}
    // normalized to {0, 1, 2, 1}, first would be 1 and last 2, recording {2, 3} to {1, 2} at index
    // 1.
    while (depths[last] == normal[last])
        --last;
    std::vector<std::uint8_t> before(depths.begin() + first, depths.begin() + last + 1);
    std::vector<std::uint8_t> after(normal.begin() + first, normal.begin() + last + 1);
    apply_deltas(edit, engine.document, DeltaOp::SetItemDepths{std::move(before), std::move(after), block, first});
}

std::optional<std::pair<BlockId, std::size_t>> merge_adjacent_lists(EditState& engine, PendingEdit& edit,
                                                                    std::size_t i) {
    const auto& blocks = engine.document.blocks();
    if (i + 1 >= blocks.size())
        return std::nullopt;
    const BlockKind& a = blocks[i].kind;
    const BlockKind& b = blocks[i + 1].kind;
    bool same = (a.is<BlockKind::BulletList>() && b.is<BlockKind::BulletList>()) ||
                (a.is<BlockKind::OrderedList>() && b.is<BlockKind::OrderedList>()) ||
                (a.is<BlockKind::TaskList>() && b.is<BlockKind::TaskList>());
    if (!same)
        return std::nullopt;
    // Id, count and items are taken before any edit, because `a` and `b` refer into the blocks
    // about to change. With 3 items in the first list and 2 in the second, start is 3 and the
    // moved items land at 3 and 4.
    BlockId id = blocks[i].id;
    std::size_t start = item_count_of(a);
    std::vector<Item> moved = items_in_range(b, 0, item_count_of(b));
    insert_list_items_recorded(engine, edit, id, start, std::move(moved));
    // Adding items leaves the number of blocks alone, so i + 1 still names the second list. Only
    // its items survive; an ordered list's own start number goes with the block.
    remove_blocks_recorded(engine, edit, i + 1, i + 2);
    return std::pair{id, start};
}

RichText fit_text_for_field(const Document& document, const TextPoint& point, RichText text) {
    // Asks for the kind that owns the field rather than the block's own kind, so the rule follows
    // the field the point names.
    const BlockKind& owner = block_kind_of(document, point.block).field_kind(point.sub);
    if (owner.is<BlockKind::Heading>() || owner.is<BlockKind::Table>())
        return RichText::flatten_breaks(std::move(text));
    if (owner.is<BlockKind::CodeBlock>())
        return text.to_unstyled();
    return text;
}

void append_to_field(EditState& engine, PendingEdit& edit, const TextPoint& point, RichText text) {
    RichText fitted = fit_text_for_field(engine.document, point, std::move(text));
    // The end is measured from the live field; the offset in the point plays no part.
    std::size_t len = field_at(engine.document, point).length();
    replace_field_range(engine, edit, point.block, point.sub, len, len, std::move(fitted));
}

Block new_empty_paragraph(Document& document) {
    return Block{BlockKind::Paragraph{}, std::nullopt, SourceOrigin::Detached{}, document.allocate_id()};
}

TextPoint insert_paragraph_after(EditState& engine, PendingEdit& edit, BlockId block) {
    std::size_t at = block_index_of(engine.document, block) + 1;
    Block paragraph = new_empty_paragraph(engine.document);
    TextPoint point{paragraph.id, SubTarget::body(), 0, Affinity::Downstream};
    std::vector<Block> blocks;
    blocks.push_back(std::move(paragraph));
    insert_blocks_recorded(engine, edit, at, std::move(blocks));
    return point;
}

void insert_paragraph_at(EditState& engine, PendingEdit& edit, std::size_t position) {
    Block paragraph = new_empty_paragraph(engine.document);
    TextPoint point{paragraph.id, SubTarget::body(), 0, Affinity::Downstream};
    std::vector<Block> blocks;
    blocks.push_back(std::move(paragraph));
    insert_blocks_recorded(engine, edit, position, std::move(blocks));
    // The caret moves last, once the paragraph is in the document, so the selection never names a
    // block that is not there yet.
    collapse_caret_to(engine, point);
}

void collapse_caret_to(EditState& engine, const TextPoint& point) {
    engine.selection = Selection::caret(point);
}

BlockKind build_container_kind(const ContainerSpec& spec, std::vector<Item> items) {
    using K = BlockKind;
    BlockKind kind;
    // Both helpers move the texts out of `items`, so just one may run, once; the switch sees to
    // that.
    auto list_items = [&] {
        std::vector<ListItem> out;
        for (Item& i : items)
            out.push_back(ListItem{i.depth, std::move(i.text), i.loose});
        return out;
    };
    // Quotes and callouts keep only the text: depth, looseness and the checked state are dropped.
    auto paragraphs = [&] {
        std::vector<RichText> out;
        for (Item& i : items)
            out.push_back(std::move(i.text));
        return out;
    };
    switch (spec.kind) {
        case ContainerKind::BulletList: kind = K::BulletList{list_items()}; break;
        case ContainerKind::OrderedList: kind = K::OrderedList{spec.start, list_items()}; break;
        case ContainerKind::TaskList: {
            std::vector<TaskItem> out;
            for (Item& i : items)
                out.push_back(TaskItem{i.depth, i.checked, std::move(i.text), i.loose});
            kind = K::TaskList{std::move(out)};
            break;
        }
        case ContainerKind::BlockQuote: kind = K::BlockQuote{paragraphs()}; break;
        case ContainerKind::Callout: kind = K::Callout{spec.callout, paragraphs()}; break;
    }
    // Items may come from the middle of a nested list, so their depths are normalized for the new
    // container.
    return normalize_list_depths(std::move(kind));
}

}  // namespace morv
