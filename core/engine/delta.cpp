/*
 * Runs edit ops on the document forward or backward and notes in a change set which blocks they
 * affected. New ops come in through apply_deltas, which first drops the source text kept on the
 * edited block, as an op of its own, then runs the op and appends it to the pending edit. Both
 * directions share one dispatcher, in which an insertion and the matching removal are the same
 * branch read in opposite ways. Positions in an op hold for the document as the earlier ops left
 * it, so a list of ops has to be undone from last to first.
 */
#include "core/engine/delta.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/check.hpp"
#include "base/error.hpp"

namespace morv {
namespace {

using K = BlockKind;

const Block& target_block(const Document& document, BlockId id) {
    const Block* b = document.block(id);
    check(b != nullptr, "delta target exists");
    return *b;
}

// Edits the target in place; the document re-records its footnote calls afterwards.
template <class F>
void edit_target(Document& document, BlockId id, F&& edit) {
    // Called just for its check: the edit must not start on an id the document doesn't hold.
    target_block(document, id);
    document.edit_block(id, [&](Block& b) { edit(b); });
}

[[noreturn]] void not_item_container(const BlockKind& kind) {
    fatal(fmt::format("internal error: entered unreachable code: delta expected an item container, found {}",
                      debug_string(kind)));
}

TableData& table_of(Block& block) {
    auto* t = block.kind.as<K::Table>();
    if (!t)
        fatal(fmt::format("internal error: entered unreachable code: delta expected a table, found {}",
                          debug_string(block.kind)));
    return t->data;
}

template <class Vec>
void check_range(const Vec& v, std::size_t index, std::size_t count) {
    // Written as a subtraction because index + count could wrap around. With 5 elements, index 3
    // accepts a count of 2 but not 3; index 5 accepts only 0.
    check(index <= v.size() && count <= v.size() - index, "delta range in bounds");
}

// The items are copied in, so the op keeps its own and can be run again. Each kind takes just the
// fields it has: a quote or callout paragraph uses the text alone, and only a task item uses the
// checked state.
void insert_items(BlockKind& kind, std::size_t index, const std::vector<Item>& items) {
    auto put = [&](auto& vec, auto make) {
        check(index <= vec.size(), "delta range in bounds");
        // The element type is taken from vec[0] inside decltype, which is never evaluated, so an
        // empty list is fine here.
        std::vector<std::remove_cvref_t<decltype(vec[0])>> fresh;
        fresh.reserve(items.size());
        for (const Item& item : items)
            fresh.push_back(make(item));
        vec.insert(vec.begin() + static_cast<std::ptrdiff_t>(index), fresh.begin(), fresh.end());
    };
    auto list_item = [](const Item& i) { return ListItem{i.depth, i.text, i.loose}; };
    if (auto* b = kind.as<K::BulletList>())
        put(b->items, list_item);
    else if (auto* o = kind.as<K::OrderedList>())
        put(o->items, list_item);
    else if (auto* t = kind.as<K::TaskList>())
        put(t->items, [](const Item& i) { return TaskItem{i.depth, i.checked, i.text, i.loose}; });
    else if (auto* q = kind.as<K::BlockQuote>())
        put(q->paragraphs, [](const Item& i) { return i.text; });
    else if (auto* c = kind.as<K::Callout>())
        put(c->paragraphs, [](const Item& i) { return i.text; });
    else
        not_item_container(kind);
}

// Nothing is saved from the removed items. The op must already hold copies of them, as its undo
// inserts those.
void remove_items(BlockKind& kind, std::size_t index, std::size_t count) {
    auto cut = [&](auto& vec) {
        check_range(vec, index, count);
        auto first = vec.begin() + static_cast<std::ptrdiff_t>(index);
        vec.erase(first, first + static_cast<std::ptrdiff_t>(count));
    };
    if (auto* b = kind.as<K::BulletList>())
        cut(b->items);
    else if (auto* o = kind.as<K::OrderedList>())
        cut(o->items);
    else if (auto* t = kind.as<K::TaskList>())
        cut(t->items);
    else if (auto* q = kind.as<K::BlockQuote>())
        cut(q->paragraphs);
    else if (auto* c = kind.as<K::Callout>())
        cut(c->paragraphs);
    else
        not_item_container(kind);
}

void set_depths(BlockKind& kind, std::size_t start, const std::vector<std::uint8_t>& depths) {
    auto write = [&](auto& items) {
        // Depths that reach past the last item are ignored rather than checked: with 4 items and
        // start 2, three depths change items 2 and 3 only. Kinds without depths are left as they
        // are.
        for (std::size_t i = 0; i < depths.size() && start + i < items.size(); ++i)
            items[start + i].depth = depths[i];
    };
    if (auto* b = kind.as<K::BulletList>())
        write(b->items);
    else if (auto* o = kind.as<K::OrderedList>())
        write(o->items);
    else if (auto* t = kind.as<K::TaskList>())
        write(t->items);
}

void insert_rows(TableData& table, std::size_t index, const std::vector<std::vector<RichText>>& rows) {
    // The header is kept apart from rows, so index 0 is the first body row, and an index equal to
    // the row count appends.
    check(index <= table.rows.size(), "delta range in bounds");
    table.rows.insert(table.rows.begin() + static_cast<std::ptrdiff_t>(index), rows.begin(), rows.end());
}

void remove_rows(TableData& table, std::size_t index, std::size_t count) {
    check_range(table.rows, index, count);
    auto first = table.rows.begin() + static_cast<std::ptrdiff_t>(index);
    table.rows.erase(first, first + static_cast<std::ptrdiff_t>(count));
}

void insert_column(TableData& table, std::size_t index, const TableColumn& column) {
    // A column carries one cell for the header and one per body row, so a table with 3 rows needs
    // 4 cells. The index is checked against the alignments alone, which relies on the header and
    // each row being just as wide.
    check(index <= table.alignments.size() && column.cells.size() == table.rows.size() + 1, "delta range in bounds");
    auto at = [index](auto& vec) { return vec.begin() + static_cast<std::ptrdiff_t>(index); };
    table.alignments.insert(at(table.alignments), column.align);
    table.header.insert(at(table.header), column.cells[0]);
    // Cell 0 went to the header, so body row r takes cell r + 1.
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        table.rows[r].insert(at(table.rows[r]), column.cells[r + 1]);
}

void remove_column(TableData& table, std::size_t index) {
    check(index < table.alignments.size(), "delta range in bounds");
    auto at = [index](auto& vec) { return vec.begin() + static_cast<std::ptrdiff_t>(index); };
    table.alignments.erase(at(table.alignments));
    table.header.erase(at(table.header));
    for (auto& row : table.rows)
        row.erase(at(row));
}

// Undo calls this with the two texts swapped and the offset unchanged. If "cat" at 4 became
// "horse", undoing takes "horse" out at 4 and puts "cat" back.
void replace_text(Document& document, ChangeSet& changes, BlockId id, const SubTarget& sub, std::size_t offset,
                  const RichText& out, const RichText& in) {
    target_block(document, id);
    document.replace_field_text(id, sub, offset, out, in);
    changes.note_touched(id);
}

// Moves the held blocks into the document at `index`; `count` keeps how many went in.
void put_blocks_in(Document& document, ChangeSet& changes, std::size_t index, std::vector<Block>& held,
                   std::size_t& count) {
    check(index <= document.blocks().size(), "delta range in bounds");
    // Remembered because the held list is empty after the move, and taking the blocks out again
    // needs to know how many there are.
    count = held.size();
    // The ids have to be noted before the blocks are moved away below.
    for (const Block& b : held)
        changes.note_inserted(b.id);
    // The exchange leaves the held list definitely empty, which take_blocks_out checks for.
    document.insert_blocks(index, std::exchange(held, {}));
}

// Takes the `count` blocks at `index` out of the document into `held`.
void take_blocks_out(Document& document, ChangeSet& changes, std::size_t index, std::vector<Block>& held,
                     std::size_t count) {
    // An op holds its blocks only while they are out of the document, so its two directions must
    // alternate. Taking blocks out twice in a row stops here instead of overwriting the ones held.
    // A removal needs its count set before its first run.
    check(held.empty(), "delta blocks held once");
    check_range(document.blocks(), index, count);
    held = document.remove_blocks(index, index + count);
    for (const Block& b : held)
        changes.note_removed(b.id);
}

// Runs one op in the given direction.
void run(DeltaOp& op, Document& document, ChangeSet& changes, bool forward) {
    std::visit(
        [&](auto& o) {
            using T = std::remove_cvref_t<decltype(o)>;
            if constexpr (std::is_same_v<T, DeltaOp::RestoreSource>) {
                target_block(document, o.block);
                // Going forward drops the block's source; going backward puts the saved text back.
                document.set_source(o.block, forward ? std::nullopt : std::optional<std::string>(o.source));
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::ReplaceText>) {
                if (forward)
                    replace_text(document, changes, o.block, o.sub, o.offset, o.removed, o.inserted);
                else
                    replace_text(document, changes, o.block, o.sub, o.offset, o.inserted, o.removed);
            } else if constexpr (std::is_same_v<T, DeltaOp::ReplaceKind>) {
                edit_target(document, o.block, [&](Block& b) {
                    b.kind = forward ? o.after : o.before;
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertBlocks> || std::is_same_v<T, DeltaOp::RemoveBlocks>) {
                // True for an insertion run forward and for a removal run backward: both put the
                // blocks in. The other two combinations take them out. Items, rows and columns
                // below use the same test.
                if (forward == std::is_same_v<T, DeltaOp::InsertBlocks>)
                    put_blocks_in(document, changes, o.index, o.blocks, o.count);
                else
                    take_blocks_out(document, changes, o.index, o.blocks, o.count);
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertItems> || std::is_same_v<T, DeltaOp::RemoveItems>) {
                edit_target(document, o.block, [&](Block& b) {
                    if (forward == std::is_same_v<T, DeltaOp::InsertItems>)
                        insert_items(b.kind, o.index, o.items);
                    else
                        remove_items(b.kind, o.index, o.items.size());
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::SetTaskChecked>) {
                edit_target(document, o.block, [&](Block& b) {
                    if (auto* t = b.kind.as<K::TaskList>()) {
                        check(o.item < t->items.size(), "delta range in bounds");
                        // Undo writes the opposite of the new state instead of a saved one, so the
                        // op must be made only for an item whose state really changes.
                        t->items[o.item].checked = forward ? o.checked : !o.checked;
                    }
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::SetItemDepths>) {
                edit_target(document, o.block, [&](Block& b) {
                    set_depths(b.kind, o.start, forward ? o.after : o.before);
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::SetCodeLanguage>) {
                edit_target(document, o.block, [&](Block& b) {
                    if (auto* c = b.kind.as<K::CodeBlock>())
                        c->lang = forward ? o.after : o.before;
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertRows> || std::is_same_v<T, DeltaOp::RemoveRows>) {
                edit_target(document, o.block, [&](Block& b) {
                    TableData& table = table_of(b);
                    if (forward == std::is_same_v<T, DeltaOp::InsertRows>)
                        insert_rows(table, o.index, o.rows);
                    else
                        remove_rows(table, o.index, o.rows.size());
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertColumn> ||
                                 std::is_same_v<T, DeltaOp::RemoveColumn>) {
                edit_target(document, o.block, [&](Block& b) {
                    TableData& table = table_of(b);
                    if (forward == std::is_same_v<T, DeltaOp::InsertColumn>)
                        insert_column(table, o.index, o.column);
                    else
                        remove_column(table, o.index);
                });
                changes.note_touched(o.block);
            } else if constexpr (std::is_same_v<T, DeltaOp::SetColumnAlign>) {
                edit_target(document, o.block, [&](Block& b) {
                    TableData& table = table_of(b);
                    check(o.column < table.alignments.size(), "delta range in bounds");
                    table.alignments[o.column] = forward ? o.after : o.before;
                });
                changes.note_touched(o.block);
            }
        },
        op.value);
}

}  // namespace

// A block that was removed earlier in the same change set and now returns counts as touched, not
// as inserted.
void ChangeSet::note_inserted(BlockId id) {
    structure_changed = true;
    if (removed.erase(id))
        touched.insert(id);
    else
        inserted.insert(id);
}

// Removing a block inserted in the same change set cancels out, leaving its id in none of the
// sets, though structure_changed stays true. For a block that existed before, remove, insert,
// remove moves its id from removed to touched and back to removed.
void ChangeSet::note_removed(BlockId id) {
    structure_changed = true;
    touched.erase(id);
    if (!inserted.erase(id))
        removed.insert(id);
}

void ChangeSet::note_touched(BlockId id) {
    // An inserted block is new as a whole, so later edits to it aren't listed a second time.
    if (!inserted.contains(id))
        touched.insert(id);
}

// Names the block whose contents the op changes, which tells apply_deltas whose source to drop.
// Insertion and removal move whole blocks and leave their contents alone, and RestoreSource
// handles the source itself, so these give none.
std::optional<BlockId> DeltaOp::edited_block() const {
    return std::visit(
        [](const auto& o) -> std::optional<BlockId> {
            using T = std::remove_cvref_t<decltype(o)>;
            if constexpr (std::is_same_v<T, RestoreSource> || std::is_same_v<T, InsertBlocks> ||
                          std::is_same_v<T, RemoveBlocks>)
                return std::nullopt;
            else
                return o.block;
        },
        value);
}

void DeltaOp::apply(Document& document, ChangeSet& changes) { run(*this, document, changes, true); }

void DeltaOp::apply_inverse(Document& document, ChangeSet& changes) { run(*this, document, changes, false); }

void apply_deltas(PendingEdit& edit, Document& document, DeltaOp op) {
    if (std::optional<BlockId> id = op.edited_block()) {
        const Block& b = target_block(document, *id);
        if (b.source) {
            // The text is copied into the op before the next statement clears it on the block. As
            // this op is recorded ahead of the edit, undoing from the back reverts the edit first
            // and then brings the source back.
            DeltaOp restore = DeltaOp::RestoreSource{*b.source, *id};
            document.set_source(*id, std::nullopt);
            edit.changes.note_touched(*id);
            edit.ops.push_back(std::move(restore));
        }
    }
    // Applied before it is stored, because running an op can change it: block ops hand over or
    // receive their blocks and update the count. The stored op must be in its applied state to be
    // undone.
    op.apply(document, edit.changes);
    edit.ops.push_back(std::move(op));
}

// These are the five kinds that insert_items and remove_items accept; they end in a fatal error on
// others, so a new container kind has to be added in all three, and in the counting and copying
// below.
bool is_item_container(const BlockKind& kind) {
    return kind.is<K::BulletList>() || kind.is<K::OrderedList>() || kind.is<K::TaskList>() ||
           kind.is<K::BlockQuote>() || kind.is<K::Callout>();
}

// Zero means either an empty container or a kind without items, so it can't tell the two apart.
std::size_t item_count_of(const BlockKind& kind) {
    if (const auto* b = kind.as<K::BulletList>())
        return b->items.size();
    if (const auto* o = kind.as<K::OrderedList>())
        return o->items.size();
    if (const auto* t = kind.as<K::TaskList>())
        return t->items.size();
    if (const auto* q = kind.as<K::BlockQuote>())
        return q->paragraphs.size();
    if (const auto* c = kind.as<K::Callout>())
        return c->paragraphs.size();
    return 0;
}

// An index past the end gives false, as do quotes and callouts, whose paragraphs carry no such
// flag.
bool item_loose(const BlockKind& kind, std::size_t index) {
    if (const auto* b = kind.as<K::BulletList>())
        return index < b->items.size() && b->items[index].loose;
    if (const auto* o = kind.as<K::OrderedList>())
        return index < o->items.size() && o->items[index].loose;
    if (const auto* t = kind.as<K::TaskList>())
        return index < t->items.size() && t->items[index].loose;
    return false;
}

// Copies the items from start up to, but not including, end, in the form that insert_items takes
// back.
std::vector<Item> items_in_range(const BlockKind& kind, std::size_t start, std::size_t end) {
    std::vector<Item> out;
    // An end past the last item is cut down: with 4 items, 2 to 9 gives items 2 and 3. A start at
    // or past the end gives an empty list, as does a kind without items.
    end = std::min(end, item_count_of(kind));
    for (std::size_t i = start; i < end; ++i) {
        // Fields a kind lacks get neutral values: unchecked for bullet and ordered items, and
        // depth 0 as well for quote and callout paragraphs.
        if (const auto* b = kind.as<K::BulletList>())
            out.push_back(Item{b->items[i].text, false, b->items[i].depth, b->items[i].loose});
        else if (const auto* o = kind.as<K::OrderedList>())
            out.push_back(Item{o->items[i].text, false, o->items[i].depth, o->items[i].loose});
        else if (const auto* t = kind.as<K::TaskList>())
            out.push_back(Item{t->items[i].text, t->items[i].checked, t->items[i].depth, t->items[i].loose});
        else if (const auto* q = kind.as<K::BlockQuote>())
            out.push_back(Item{q->paragraphs[i], false, 0});
        else if (const auto* c = kind.as<K::Callout>())
            out.push_back(Item{c->paragraphs[i], false, 0});
    }
    return out;
}

}  // namespace morv
