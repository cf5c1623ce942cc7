// Reversible document changes. Every change the engine makes is one DeltaOp, which holds both
// the old and the new state of what it changes: apply() runs it forwards, apply_inverse()
// backwards. Ops that insert or remove whole blocks hold the blocks only while they are out of
// the document and hand them over when they run: a pasted table lives once, in the document or
// in the undo record, never copied between the two. Both keep a ChangeSet of the blocks touched, inserted and removed, and keep the
// footnote index in step. An op assumes the document is exactly as it left it; a mismatch is a
// broken invariant and stops the program ("delta target exists", "delta field exists").
//
// A command collects its ops in a PendingEdit through apply_deltas, which applies each op at
// once (so later steps see the changed document) and, the first time an op changes a block that
// still keeps its Markdown source, takes the source out and records a RestoreSource before it,
// so that undo brings the source back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/model/document.hpp"

namespace morv {

// One element of a list-like block: a list item (text, depth), a task item (text, checked,
// depth) or a quote or callout paragraph (text).
struct Item {
    RichText text;
    bool checked = false;
    std::uint8_t depth = 0;
    bool loose = false;  // a list item's (ListItem::loose)

    friend bool operator==(const Item&, const Item&) = default;
};

// One table column: the header's cell, then each body row's, and its alignment.
struct TableColumn {
    std::vector<RichText> cells;
    ColumnAlign align = ColumnAlign::None;

    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// The blocks one command (or one undo or redo) changed.
struct ChangeSet {
    std::set<BlockId> touched;   // existed before and changed
    std::set<BlockId> inserted;  // put in by the command
    std::set<BlockId> removed;   // taken out by the command
    bool structure_changed = false;

    void note_inserted(BlockId id);
    void note_removed(BlockId id);
    void note_touched(BlockId id);
};

struct DeltaOp {
    // Forwards the block's kept source goes; backwards it comes back.
    struct RestoreSource {
        SourceText source;
        BlockId block;
    };
    // Bytes [offset, offset + len(removed)) of the field become `inserted`. A code field takes the
    // joined run texts.
    struct ReplaceText {
        SubTarget sub;
        RichText removed;
        RichText inserted;
        BlockId block;
        std::size_t offset = 0;
    };
    struct ReplaceKind {
        BlockKind before;
        BlockKind after;
        BlockId block;
    };
    // `blocks` are held while out of the document (before the op runs, after it is undone);
    // while they are in, it is empty and `count` says how many there are.
    struct InsertBlocks {
        std::vector<Block> blocks;
        std::size_t index = 0;
        std::size_t count = 0;
    };
    // The same, the other way round: held after the op runs, empty after it is undone.
    struct RemoveBlocks {
        std::vector<Block> blocks;
        std::size_t index = 0;
        std::size_t count = 0;
    };
    struct InsertItems {
        std::vector<Item> items;
        BlockId block;
        std::size_t index = 0;
    };
    struct RemoveItems {
        std::vector<Item> items;
        BlockId block;
        std::size_t index = 0;
    };
    struct SetTaskChecked {
        BlockId block;
        std::size_t item = 0;
        bool checked = false;
    };
    struct SetItemDepths {
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
        BlockId block;
        std::size_t start = 0;
    };
    struct SetCodeLanguage {
        std::string before;
        std::string after;
        BlockId block;
    };
    // Body rows; index is a body-row index.
    struct InsertRows {
        std::vector<std::vector<RichText>> rows;
        BlockId block;
        std::size_t index = 0;
    };
    struct RemoveRows {
        std::vector<std::vector<RichText>> rows;
        BlockId block;
        std::size_t index = 0;
    };
    struct InsertColumn {
        TableColumn column;
        BlockId block;
        std::size_t index = 0;
    };
    struct RemoveColumn {
        TableColumn column;
        BlockId block;
        std::size_t index = 0;
    };
    struct SetColumnAlign {
        BlockId block;
        std::size_t column = 0;
        ColumnAlign before = ColumnAlign::None;
        ColumnAlign after = ColumnAlign::None;
    };

    using Value = std::variant<RestoreSource, ReplaceText, ReplaceKind, InsertBlocks, RemoveBlocks, InsertItems,
                               RemoveItems, SetTaskChecked, SetItemDepths, SetCodeLanguage, InsertRows, RemoveRows,
                               InsertColumn, RemoveColumn, SetColumnAlign>;
    Value value;

    DeltaOp() = default;
    template <class T>
        requires std::is_constructible_v<Value, T>
    DeltaOp(T v) : value(std::move(v)) {}

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    template <class T>
    T* as_mut() { return std::get_if<T>(&value); }

    // The existing block the op changes in place; none for RestoreSource, InsertBlocks and
    // RemoveBlocks.
    std::optional<BlockId> edited_block() const;

    // Not const: ops of whole blocks move them between themselves and the document.
    void apply(Document& document, ChangeSet& changes);
    void apply_inverse(Document& document, ChangeSet& changes);
};

// The work of one command so far.
struct PendingEdit {
    std::vector<DeltaOp> ops;
    ChangeSet changes;

    bool empty() const { return ops.empty(); }
};

// Applies `op` to the document and appends it to `edit` (see above).
void apply_deltas(PendingEdit& edit, Document& document, DeltaOp op);

// Copies of items [start, end) of a list, task list, quote or callout; empty for other kinds.
std::vector<Item> items_in_range(const BlockKind& kind, std::size_t start, std::size_t end);
// Whether list item `index` belongs to a loose list (false for other kinds and items).
bool item_loose(const BlockKind& kind, std::size_t index);
// The number of items of a list-like kind; 0 for other kinds.
std::size_t item_count_of(const BlockKind& kind);
// True for bullet, ordered and task lists, quotes and callouts.
bool is_item_container(const BlockKind& kind);

}  // namespace morv
