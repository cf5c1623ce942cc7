// Splitting blocks at the caret and line breaks inside fields.
#include "core/engine/split.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/lists.hpp"
#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Kinds that Return can't split. split_block and insert_line_break add a paragraph after them
// instead.
bool is_atom_kind(const BlockKind& kind) {
    return kind.is<K::ThematicBreak>() || kind.is<K::Image>() || kind.is<K::FootnoteContainer>() ||
           kind.is<K::FencedEmbed>() || kind.is<K::MathBlock>();
}

// Block quotes and callouts hold items too but are left out here: lift_item uses this test to
// decide whether an item can move up a level rather than leave its block.
bool is_list(const BlockKind& kind) {
    return kind.is<K::BulletList>() || kind.is<K::OrderedList>() || kind.is<K::TaskList>();
}

// The same note address kind with another field index.
SubTarget note_field(const SubTarget& sub, std::size_t field) {
    if (const auto* nested = sub.as<SubTarget::NestedFootnote>())
        return SubTarget::nested_footnote(nested->note, field);
    return SubTarget::footnote_child(field);
}

// The address must lie inside a note. Any other address fails the check.
std::size_t note_field_index(const SubTarget& sub) {
    if (const auto* nested = sub.as<SubTarget::NestedFootnote>())
        return nested->field;
    const auto* child = sub.as<SubTarget::FootnoteChild>();
    check(child != nullptr, "note field");
    return child->index;
}

// A field that doesn't exist gives offset 0 instead of failing.
TextPoint end_of(const Document& doc, BlockId block, const SubTarget& sub) {
    std::optional<FieldRef> field = doc.field(block, sub);
    return TextPoint{block, sub, field ? field->length() : 0, Affinity::Downstream};
}

// Return on a table cell inside a note: the caret goes to the same column one row down.
void move_to_note_cell_below(EditState& engine, const TextPoint& p, const BlockKind& table,
                             const SubTarget::TableCell& cell) {
    // The caller has already established that `table` is a table, so the result is used without a
    // null test.
    const TableData& data = table.as<K::Table>()->data;
    // Row 0 is the header, so rows.size() is also the number of the last row. With two body rows,
    // row 2 is the last and 2 + 1 > 2 stops here.
    if (cell.row + 1 > data.rows.size())
        return;
    // The cells of a table in a note are numbered row by row among the note's fields, so the cell
    // below is one table width further on. With three columns, field 4 leads to field 7.
    SubTarget below = note_field(p.sub, note_field_index(p.sub) + data.columns());
    if (!engine.document.field(p.block, below))
        return;
    collapse_caret_to(engine, end_of(engine.document, p.block, below));
}

// The empty typing style keeps marks and links out of code.
TextPoint insert_newline_in_code(EditState& engine, PendingEdit& edit, const TextPoint& p) {
    return insert_text_at(engine, edit, p, "\n", TypingStyle{});
}

std::vector<RichText> empty_lines(std::size_t n) { return std::vector<RichText>(n); }

}  // namespace

void move_to_cell_below(EditState& engine) {
    const TextPoint& focus = engine.selection.focus;
    const auto* cell = focus.sub.as<SubTarget::TableCell>();
    if (!cell)
        return;
    const auto* table = block_kind_of(engine.document, focus.block).as<K::Table>();
    // Stops in the last row, and also when the column lies outside the table.
    if (!table || cell->row + 1 > table->data.rows.size() || cell->col >= table->data.columns())
        return;
    SubTarget below = SubTarget::table_cell(cell->row + 1, cell->col);
    collapse_caret_to(engine, end_of(engine.document, focus.block, below));
}

void split_text_block(EditState& engine, PendingEdit& edit, const TextPoint& p) {
    Document& doc = engine.document;
    const BlockKind& kind = block_kind_of(doc, p.block);
    const RichText* text = kind.rich(p.sub);
    if (!text)
        return;
    std::size_t len = text->size();
    // An offset past the end is treated as the end, which gives an empty tail.
    std::size_t pos = std::min(p.offset, len);
    std::size_t position = block_index_of(doc, p.block);
    const auto* heading = kind.as<K::Heading>();
    // The heading keeps its own block and the new one goes in before it. The caret addresses its
    // block by id, not by position, so it needs no update.
    if (heading && !text->empty() && pos == 0) {
        std::vector<Block> above;
        above.push_back(new_empty_paragraph(doc));
        insert_blocks_recorded(engine, edit, position, std::move(above));
        return;
    }
    // The tail has to be copied out, and the new kind chosen, before the replacement below cuts
    // that text from the field that `text` and `heading` point into. A level 2 heading "Title"
    // split at 2 leaves "Ti" and gives a level 2 heading "tle". Split at 5, or when empty, it is
    // followed by a plain paragraph, so typing goes on as body text.
    RichText tail = text->slice(pos, len);
    BlockKind second = heading && pos < len ? BlockKind{K::Heading{heading->level, std::move(tail)}}
                                            : BlockKind{K::Paragraph{std::move(tail)}};
    replace_field_range(engine, edit, p.block, p.sub, pos, len, RichText{});
    Block block = new_empty_paragraph(doc);
    block.kind = std::move(second);
    // The id is read before the block is moved into the vector.
    TextPoint caret{block.id, SubTarget::body(), 0, Affinity::Downstream};
    std::vector<Block> blocks;
    blocks.push_back(std::move(block));
    insert_blocks_recorded(engine, edit, position + 1, std::move(blocks));
    collapse_caret_to(engine, caret);
}

void split_item(EditState& engine, PendingEdit& edit, const TextPoint& p) {
    Document& doc = engine.document;
    const BlockKind& kind = block_kind_of(doc, p.block);
    std::optional<std::size_t> i = kind.sub_index(p.sub);
    check(i.has_value(), "live item");
    std::uint8_t depth = kind.item_depth(*i);
    // The new item is a sibling: a loose list stays loose around it.
    bool loose = item_loose(kind, *i);
    // At the start of an item, an empty item goes in at its index and pushes it down, so its text
    // is not touched. Elsewhere the tail moves into a new item behind it: "abcd" split at 2 leaves
    // "ab" at i and puts "cd" at i + 1.
    if (p.offset == 0) {
        std::vector<Item> items{Item{RichText{}, false, depth, loose}};
        insert_list_items_recorded(engine, edit, p.block, *i, std::move(items));
    } else {
        const RichText* text = kind.rich(p.sub);
        if (!text)
            return;
        std::size_t len = text->size();
        std::size_t pos = std::min(p.offset, len);
        RichText tail = text->slice(pos, len);
        replace_field_range(engine, edit, p.block, p.sub, pos, len, RichText{});
        std::vector<Item> items{Item{std::move(tail), false, depth, loose}};
        insert_list_items_recorded(engine, edit, p.block, *i + 1, std::move(items));
    }
    // In both branches the text after the caret is now at i + 1. The kind is looked up again
    // because the edits above have changed the block.
    collapse_caret_to(engine, TextPoint{p.block, block_kind_of(doc, p.block).sub_at(*i + 1), 0, Affinity::Downstream});
}

void lift_item(EditState& engine, PendingEdit& edit, const TextPoint& p) {
    Document& doc = engine.document;
    const BlockKind& kind = block_kind_of(doc, p.block);
    std::optional<std::size_t> found = kind.sub_index(p.sub);
    check(found.has_value(), "live item");
    std::size_t i = *found;
    // A nested list item only moves up one level and stays in its block, so the same point is
    // still valid for the caret. Repeated lifts reach depth 0 before the item leaves the list.
    if (is_list(kind) && kind.item_depth(i) > 0) {
        shift_item_range(engine, edit, p.block, i, i + 1, false);
        collapse_caret_to(engine, p);
        return;
    }
    std::size_t n = item_count_of(kind);
    const RichText* item_text = kind.rich(p.sub);
    check(item_text != nullptr, "item text");
    // A copy, because the steps below remove or replace the item that holds this text.
    RichText text = *item_text;
    std::size_t position = block_index_of(doc, p.block);
    // With a single item there is nothing to split off, so the block itself becomes the paragraph
    // and keeps its id.
    if (n == 1) {
        replace_block_kind_recorded(engine, edit, p.block, K::Paragraph{std::move(text)});
        collapse_caret_to(engine, TextPoint{p.block, SubTarget::body(), p.offset, Affinity::Downstream});
        return;
    }
    Block paragraph = new_empty_paragraph(doc);
    paragraph.kind = K::Paragraph{std::move(text)};
    // The caret keeps its offset within the text and is built before the paragraph is moved away.
    TextPoint caret{paragraph.id, SubTarget::body(), p.offset, Affinity::Downstream};
    // For the first item the remaining list keeps its block. The paragraph is inserted at the
    // list's own position, which puts it above.
    if (i == 0) {
        remove_list_items_recorded(engine, edit, p.block, 0, 1);
        std::vector<Block> blocks;
        blocks.push_back(std::move(paragraph));
        insert_blocks_recorded(engine, edit, position, std::move(blocks));
        collapse_caret_to(engine, caret);
        return;
    }
    // From here the item has others before it. With five items and i = 2, the block keeps items 0
    // and 1, the paragraph follows, and a new block of the same kind takes items 3 and 4. They are
    // copied now because the removal below takes them out.
    std::vector<Item> rest = items_in_range(kind, i + 1, n);
    ContainerSpec spec;
    if (kind.is<K::BulletList>()) {
        spec.kind = ContainerKind::BulletList;
    } else if (const auto* ordered = kind.as<K::OrderedList>()) {
        spec.kind = ContainerKind::OrderedList;
        // Only items at depth 0 use up a number of the outer list. If the list starts at 3 and the
        // depths before the lifted item are 0, 1, 0, `before` is 2 and the second part starts at
        // 5, the number the lifted item had. The sum is made in 64 bits and then capped, so it
        // can't wrap.
        std::uint64_t before = 0;
        for (std::size_t k = 0; k < i; ++k)
            if (ordered->items[k].depth == 0)
                ++before;
        spec.start = static_cast<std::uint32_t>(std::min<std::uint64_t>(ordered->start + before, MAX_LIST_START));
    } else if (kind.is<K::TaskList>()) {
        spec.kind = ContainerKind::TaskList;
    } else if (kind.is<K::BlockQuote>()) {
        spec.kind = ContainerKind::BlockQuote;
    } else {
        // The last case assumes a callout: callers must pass one of the five item containers.
        spec.kind = ContainerKind::Callout;
        spec.callout = kind.as<K::Callout>()->kind;
    }
    std::vector<Block> blocks;
    blocks.push_back(std::move(paragraph));
    // Lifting the last item leaves nothing behind it, so no second container is made.
    if (!rest.empty()) {
        Block list = new_empty_paragraph(doc);
        list.kind = build_container_kind(spec, std::move(rest));
        blocks.push_back(std::move(list));
    }
    // Removes the lifted item together with those copied into `rest`, so none of them appears
    // twice.
    remove_list_items_recorded(engine, edit, p.block, i, n);
    insert_blocks_recorded(engine, edit, position + 1, std::move(blocks));
    collapse_caret_to(engine, caret);
}

void split_block(EditState& engine, PendingEdit& edit) {
    Document& doc = engine.document;
    {
        const Selection& sel = engine.selection;
        // This comes before the deletion below, so Return on a range of cells moves the caret and
        // keeps their contents.
        if (sel.anchor.block == sel.focus.block && block_kind_of(doc, sel.focus.block).is<K::Table>()) {
            move_to_cell_below(engine);
            return;
        }
        if (!sel.is_collapsed())
            delete_selection(engine, edit);
    }
    // Read after the deletion, which may have moved the focus.
    TextPoint p = engine.selection.focus;
    const BlockKind& kind = block_kind_of(doc, p.block);
    // Notes must be handled before the atom test. Their block is a footnote container, which
    // counts as an atom, so Return inside a note would otherwise add a paragraph after the whole
    // container.
    if (p.sub.in_note()) {
        auto [inner, sub] = innermost_note_kind(kind, p.sub);
        if (const auto* cell = sub.as<SubTarget::TableCell>(); cell && inner->is<K::Table>()) {
            move_to_note_cell_below(engine, p, *inner, *cell);
            return;
        }
        std::optional<FieldRef> field = kind.field(p.sub);
        check(field.has_value(), "selection points at a live field");
        // Code in a note gets a newline character. Rich text gets two empty lines, which stand for
        // the two sides of a split.
        TextPoint caret = field->plain() ? insert_newline_in_code(engine, edit, p)
                                         : insert_lines_in_note(engine, edit, p, empty_lines(2));
        collapse_caret_to(engine, caret);
        return;
    }
    if (is_atom_kind(kind)) {
        collapse_caret_to(engine, insert_paragraph_after(engine, edit, p.block));
    } else if (kind.is<K::CodeBlock>()) {
        collapse_caret_to(engine, insert_newline_in_code(engine, edit, p));
    } else if (kind.is<K::Table>()) {
        move_to_cell_below(engine);
    } else if (kind.is<K::Paragraph>() || kind.is<K::Heading>()) {
        split_text_block(engine, edit, p);
    } else if (is_item_container(kind)) {
        // Return on an empty item lifts it, which is how a list ends. An empty nested item climbs
        // one level per Return first.
        if (field_at(doc, p).length() > 0)
            split_item(engine, edit, p);
        else
            lift_item(engine, edit, p);
    }
}

void insert_line_break(EditState& engine, PendingEdit& edit) {
    Document& doc = engine.document;
    if (doc.plain()) {
        split_block(engine, edit);
        return;
    }
    {
        const Selection& sel = engine.selection;
        // Unlike Return, this neither moves the caret nor deletes a selection inside one table.
        if (sel.anchor.block == sel.focus.block && block_kind_of(doc, sel.focus.block).is<K::Table>())
            return;
        if (!sel.is_collapsed())
            delete_selection(engine, edit);
    }
    TextPoint p = engine.selection.focus;
    // Resolves the kind at the point itself, so the tests below serve both ordinary blocks and
    // blocks inside a note.
    const BlockKind& field_kind = block_kind_of(doc, p.block).field_kind(p.sub);
    if (is_atom_kind(field_kind)) {
        TextPoint caret = p.sub.in_note() ? insert_lines_in_note(engine, edit, p, empty_lines(1))
                                          : insert_paragraph_after(engine, edit, p.block);
        collapse_caret_to(engine, caret);
        return;
    }
    // Headings and table cells take no line break. A selection deleted above stays deleted.
    if (field_kind.is<K::Heading>() || field_kind.is<K::Table>())
        return;
    if (field_kind.is<K::CodeBlock>()) {
        collapse_caret_to(engine, insert_newline_in_code(engine, edit, p));
        return;
    }
    // The break takes the marks and link at the caret, except the code and verbatim marks, so it
    // doesn't cut a link or styled text in two.
    TypingStyle style = focus_field_info(engine.document, engine.selection);
    // The number of ops shows whether the replacement changed anything. The caret moves past the
    // newline only if it did, and otherwise stays where it was.
    std::size_t ops = edit.ops.size();
    replace_field_range(engine, edit, p.block, p.sub, p.offset, p.offset,
                        single_run_text("\n", style.marks.without(MarkSet::CODE | MarkSet::VERBATIM), style.link));
    if (edit.ops.size() != ops)
        collapse_caret_to(engine, TextPoint{p.block, p.sub, p.offset + 1, Affinity::Downstream});
}

DispatchOutcome run_command(EditState& engine, EditCommand::SplitBlock&) {
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        split_block(engine, edit);
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertLineBreak&) {
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        insert_line_break(engine, edit);
    });
}

}  // namespace morv
