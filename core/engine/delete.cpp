// Deleting a selected range.
#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/edit_state.hpp"
#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Table cells hold rich text too, but they are ruled out here so that a deletion across blocks
// never joins text into a cell or pulls it out of one.
bool rich_here(const BlockKind& kind, const SubTarget& sub) { return kind.rich(sub) && !kind.is<K::Table>(); }

// Gives the text of a field from the offset to its end as rich text, for code fields as well. The
// offset is clamped for code because substr throws when it starts past the end. A field with
// neither kind of text gives an empty result.
RichText tail_of(FieldRef field, std::size_t offset) {
    if (const RichText* rt = field.rich())
        return rt->slice(offset, rt->size());
    if (const std::string* code = field.plain())
        return RichText::plain(code->substr(std::min(offset, code->size())));
    return {};
}

// Without an upper bound the cut runs to the end of the field. A missing field or an empty range
// records no edit at all, so callers can pass fields that are already empty.
void empty_field(EditState& engine, PendingEdit& edit, BlockId block, const SubTarget& sub, std::size_t from,
                 std::optional<std::size_t> to = std::nullopt) {
    std::optional<FieldRef> f = engine.document.field(block, sub);
    if (!f)
        return;
    std::size_t end = to.value_or(f->length());
    if (from < end)
        replace_field_range(engine, edit, block, sub, from, end, RichText{});
}

// Removes the blocks at positions (first, last], keeping footnote definitions where they are.
void remove_between(EditState& engine, PendingEdit& edit, std::size_t first, std::size_t last) {
    // Runs from the back so that a removal doesn't shift the positions still to be visited. With
    // first 2 and last 5 it tries 5, 4 and 3; equal bounds remove nothing.
    for (std::size_t i = last; i > first; --i)
        if (!engine.document.blocks()[i].kind.is<K::FootnoteDefinition>())
            remove_blocks_recorded(engine, edit, i, i + 1);
}

// A range between different notes: every note field inside it loses the part that lies inside;
// no field, note or block goes.
void clear_note_fields(EditState& engine, PendingEdit& edit, const TextPoint& start, const TextPoint& end) {
    Document& doc = engine.document;
    std::size_t sp = block_index_of(doc, start.block);
    std::size_t ep = block_index_of(doc, end.block);
    for (std::size_t p = sp; p <= ep; ++p) {
        const Block& block = doc.blocks()[p];
        if (!block.kind.is<K::FootnoteDefinition>() && !block.kind.is<K::FootnoteContainer>())
            continue;
        BlockId id = block.id;
        std::size_t count = block.kind.field_count();
        for (std::size_t f = 0; f < count; ++f) {
            // The field is looked up again through the id on each pass, because the edit in the
            // pass before may have changed the block's kind data.
            SubTarget sub = block_kind_of(doc, id).sub_at(f);
            if (!sub.in_note())
                continue;
            if (p == sp && sub < start.sub)
                continue;
            if (p == ep && sub > end.sub)
                break;
            // Only the first and last fields are cut in part: the first keeps what lies before the
            // start offset, the last what lies after the end offset. Fields between them are
            // emptied whole.
            std::size_t from = p == sp && sub == start.sub ? start.offset : 0;
            std::optional<std::size_t> to;
            if (p == ep && sub == end.sub)
                to = end.offset;
            empty_field(engine, edit, id, sub, from, to);
        }
    }
}

// Expects start to lie in an earlier block than end. The end block is trimmed or removed first,
// then the blocks between, then the start block, so the start's position stays valid throughout.
// The decisions are all taken before the first edit; after it, kinds are fetched again by block
// id.
void delete_across_blocks(EditState& engine, PendingEdit& edit, const TextPoint& start, const TextPoint& end) {
    Document& doc = engine.document;
    std::size_t sp = block_index_of(doc, start.block);
    std::size_t ep = block_index_of(doc, end.block);
    const BlockKind& skind = doc.blocks()[sp].kind;
    const BlockKind& ekind = doc.blocks()[ep].kind;
    bool start_at_block_start = start.offset == 0 && start.sub == skind.sub_at(0);
    TextPoint eend = TextPoint::block_end(doc, ep);
    bool end_at_block_end = eend.sub == end.sub && eend.offset == end.offset;
    bool start_rich = rich_here(skind, start.sub);
    bool end_rich = rich_here(ekind, end.sub);
    // The text left after the selection joins the start field only when both ends are rich text
    // outside tables, or both are code blocks. Otherwise each side keeps its own remainder.
    bool merge = (start_rich && end_rich) || (skind.is<K::CodeBlock>() && ekind.is<K::CodeBlock>());
    // A non-rich start block, such as a code block or table, selected from its very beginning goes
    // altogether instead of staying behind empty.
    bool drop_start = start_at_block_start && !start_rich && !merge;
    std::optional<std::size_t> end_index = ekind.sub_index(end.sub);
    check(end_index.has_value(), "live field");
    bool end_is_last = *end_index + 1 == ekind.field_count();
    bool start_is_table = skind.is<K::Table>();
    bool start_is_items = is_item_container(skind);
    bool end_is_items = is_item_container(ekind);
    // Copied before any edit, since the end block may be trimmed or removed before this text is
    // put back.
    RichText tail = tail_of(field_at(doc, end), end.offset);

    // The end block goes whole in three cases: its remaining text moves to the start and no field
    // follows, a non-rich end is selected to its end, or a rich end is selected to its end while
    // the start block stays. When the start is dropped, a fully selected rich end is kept, empty,
    // to hold the caret.
    bool whole_end = (merge && end_is_last) || (!merge && !end_rich && end_at_block_end) ||
                     (!merge && end_rich && end_at_block_end && !drop_start);
    if (whole_end) {
        remove_between(engine, edit, sp, ep);
    } else {
        if (end_is_items) {
            // When merging, the end item goes as well, because its tail moves to the start. With
            // the end in item 2 of 5, merging removes items 0 to 2; otherwise items 0 and 1 go,
            // and the end item, now at index 0, loses its selected head.
            remove_list_items_recorded(engine, edit, end.block, 0, *end_index + (merge ? 1 : 0));
            if (!merge)
                empty_field(engine, edit, end.block, block_kind_of(doc, end.block).sub_at(0), 0, end.offset);
        } else {
            for (std::size_t f = 0; f < *end_index; ++f)
                empty_field(engine, edit, end.block, block_kind_of(doc, end.block).sub_at(f), 0);
            empty_field(engine, edit, end.block, end.sub, 0, end.offset);
        }
        // Stops one short of the end block, which stays in this branch.
        remove_between(engine, edit, sp, ep - 1);
    }

    if (drop_start) {
        if (whole_end) {
            // Both ends are gone here, so the start block is turned into an empty paragraph to
            // give the caret a place.
            replace_block_kind_recorded(engine, edit, start.block, K::Paragraph{});
            collapse_caret_to(engine, TextPoint{start.block, SubTarget::body(), 0, Affinity::Downstream});
        } else {
            remove_blocks_recorded(engine, edit, sp, sp + 1);
            // The items before the end item were removed above, so that item is now the first; in
            // other kinds the end field kept its place. Its selected head is gone, hence offset 0.
            SubTarget sub = end_is_items ? block_kind_of(doc, end.block).sub_at(0) : end.sub;
            collapse_caret_to(engine, TextPoint{end.block, sub, 0, Affinity::Downstream});
        }
        return;
    }
    std::size_t slen = field_at(doc, start).length();
    RichText joined = merge ? fit_text_for_field(doc, start, std::move(tail)) : RichText{};
    // With "Hello world" cut at 6 and "foo bar" at 4, the range 6 to 11 is replaced by "bar",
    // giving "Hello bar". Without a merge the range is simply removed.
    replace_field_range(engine, edit, start.block, start.sub, start.offset, slen, std::move(joined));
    if (start_is_table) {
        const BlockKind& k = block_kind_of(doc, start.block);
        std::optional<std::size_t> si = k.sub_index(start.sub);
        // The selection leaves the table through its end, so the cells after the start cell are
        // emptied while the grid keeps its shape.
        for (std::size_t f = si.value_or(0) + 1; f < k.field_count(); ++f)
            empty_field(engine, edit, start.block, block_kind_of(doc, start.block).sub_at(f), 0);
    } else if (start_is_items) {
        std::optional<std::size_t> si = block_kind_of(doc, start.block).sub_index(start.sub);
        check(si.has_value(), "item");
        remove_list_items_recorded(engine, edit, start.block, *si + 1, item_count_of(block_kind_of(doc, start.block)));
    }
    collapse_caret_to(engine, TextPoint{start.block, start.sub, start.offset, Affinity::Downstream});
    merge_adjacent_lists(engine, edit, block_index_of(doc, start.block));
}

}  // namespace

// Both points must lie in rich fields of one item container, with start in the earlier item. The
// start item takes over the end item's remaining text, then the items after it up to and including
// the end item go: "al|pha" in item 1 and "gam|ma" in item 3 leave "alma" in item 1, with items 2
// and 3 removed.
void delete_across_items(EditState& engine, PendingEdit& edit, const TextPoint& start, const TextPoint& end) {
    const BlockKind& kind = block_kind_of(engine.document, start.block);
    std::optional<std::size_t> t = kind.sub_index(start.sub);
    std::optional<std::size_t> u = kind.sub_index(end.sub);
    check(t.has_value() && u.has_value(), "item");
    const RichText* end_text = kind.rich(end.sub);
    check(end_text != nullptr, "item text");
    RichText tail = end_text->slice(end.offset, end_text->size());
    std::size_t slen = field_at(engine.document, start).length();
    replace_field_range(engine, edit, start.block, start.sub, start.offset, slen, std::move(tail));
    remove_list_items_recorded(engine, edit, start.block, *t + 1, *u + 1);
    collapse_caret_to(engine, TextPoint{start.block, start.sub, start.offset, Affinity::Downstream});
}

// Returns false, leaving document and selection alone, for a collapsed selection, for one with
// just one end in a note, and for one across two fields of a block that isn't an item container,
// unless it is a cell range. Otherwise the caret ends up collapsed.
bool delete_selection(EditState& engine, PendingEdit& edit) {
    Selection& sel = engine.selection;
    if (sel.is_collapsed())
        return false;
    Document& doc = engine.document;
    if (std::optional<TableCellRange> cells = sel.table_cell_range()) {
        // Both bounds are inclusive: rows 1 to 2 and columns 0 to 1 empty four cells. No row or
        // column is removed.
        for (std::size_t r = cells->first_row; r <= cells->last_row; ++r)
            for (std::size_t c = cells->first_col; c <= cells->last_col; ++c)
                empty_field(engine, edit, cells->block, SubTarget::table_cell(r, c), 0);
        collapse_caret_to(engine, TextPoint{cells->block, SubTarget::table_cell(cells->first_row, cells->first_col), 0,
                                            Affinity::Downstream});
        return true;
    }
    auto [start, end] = sel.ordered(doc);
    bool start_note = start.sub.in_note();
    bool end_note = end.sub.in_note();
    if (start_note != end_note)
        return false;
    if (TextPoint::same_field(start, end)) {
        replace_field_range(engine, edit, start.block, start.sub, start.offset, end.offset, RichText{});
        collapse_caret_to(engine, TextPoint{start.block, start.sub, start.offset, Affinity::Downstream});
        return true;
    }
    if (start_note) {
        const auto* a = start.sub.as<SubTarget::NestedFootnote>();
        const auto* b = end.sub.as<SubTarget::NestedFootnote>();
        // Two points share a note when they are in the same block and are either both outside a
        // nested footnote or both in the nested footnote with the same number.
        bool one_note = start.block == end.block && (a == nullptr) == (b == nullptr) && (!a || a->note == b->note);
        if (one_note)
            delete_range_in_note(engine, edit, start, end);
        else
            clear_note_fields(engine, edit, start, end);
        collapse_caret_to(engine, TextPoint{start.block, start.sub, start.offset, Affinity::Downstream});
        return true;
    }
    if (start.block == end.block) {
        if (!is_item_container(block_kind_of(doc, start.block)))
            return false;
        delete_across_items(engine, edit, start, end);
        return true;
    }
    delete_across_blocks(engine, edit, start, end);
    return true;
}

}  // namespace morv
