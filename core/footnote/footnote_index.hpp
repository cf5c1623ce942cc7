// The footnote index of one document. Footnotes are written as definitions (FootnoteDefinition
// blocks, or notes inside a FootnoteContainer) and as calls (FootnoteRef atoms in rich text);
// both carry a key, and a call refers to the definition with the same key.
//
// The index keeps one record per block that holds a definition or a call, up to date with every
// insertion, removal and in-place change of the document: the block's definitions in depth-first
// order and its calls in field order, each call with an id that stays stable while the call stays
// in place. The document drives it through three hooks: rescan_block (record a block at its
// position), remove_block (forget a block) and refresh_positions (take every record's position
// from the id index). Tables derived from the records (winners, numbers, display order) are built
// on demand and dropped by invalidate(), which also bumps `generation`.
//
// Plain-text documents have no footnotes; their index stays empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"

namespace morv {

// Where a definition lives.
struct FootnoteTarget {
    // A block of kind FootnoteDefinition.
    struct Definition {
        BlockId block;
        friend auto operator<=>(const Definition&, const Definition&) = default;
    };
    // Nested definition number `note` of a block (the numbering of SubTarget::NestedFootnote).
    struct Note {
        BlockId block;
        std::size_t note = 0;
        friend auto operator<=>(const Note&, const Note&) = default;
    };

    std::variant<Definition, Note> value;

    FootnoteTarget() = default;
    FootnoteTarget(Definition d) : value(d) {}
    FootnoteTarget(Note n) : value(n) {}

    BlockId block() const;
    // None for the block's own definition, else the nested note number.
    std::optional<std::size_t> nested() const;

    friend auto operator<=>(const FootnoteTarget&, const FootnoteTarget&) = default;
    friend bool operator==(const FootnoteTarget&, const FootnoteTarget&) = default;
};

struct FootnoteTargetHasher {
    std::size_t operator()(const FootnoteTarget& t) const noexcept;
};

// One footnote reference of a block: the field and byte offset of its atom, its key and its id.
struct FootnoteCall {
    SubTarget sub;
    std::size_t offset = 0;
    std::string key;
    std::uint64_t id = 0;

    friend bool operator==(const FootnoteCall&, const FootnoteCall&) = default;
};

struct BlockNotes {
    // The block's own definition first, then its nested definitions in depth-first order.
    std::vector<std::pair<FootnoteTarget, std::string>> definitions;
    // Sorted by field and then offset.
    std::vector<FootnoteCall> calls;
    std::size_t position = 0;

    bool empty() const { return definitions.empty() && calls.empty(); }
};

class FootnoteIndex {
public:
    // Records `kind` as the content of block `id` at `position`. Calls that stay at the same
    // field and offset with the same key keep their ids; new calls take fresh ones.
    void rescan_block(BlockId id, const BlockKind& kind, std::size_t position);
    // Forgets the block's record.
    void remove_block(BlockId id);
    // Every record takes its block's position from `index`; a block missing from it is a broken
    // invariant ("no entry found for key").
    void refresh_positions(const BlockIndex& index);
    // Drops whatever was derived from the records.
    void invalidate();

    // The record of a block, or none when it has no definitions and no calls.
    const BlockNotes* record(BlockId id) const;
    // The records sorted by position.
    std::vector<std::pair<BlockId, const BlockNotes*>> ordered() const;
    // Every definition key and every call key.
    std::set<std::string> keys_in_use() const;

    bool empty() const { return by_block_.empty(); }
    std::size_t size() const { return by_block_.size(); }
    // Grows each time derived tables are dropped; readers keep it beside what they built.
    std::uint64_t generation() const { return generation_; }
    std::uint64_t next_call_id() const { return next_call_id_; }

private:
    std::unordered_map<BlockId, BlockNotes, IdHasher> by_block_;
    std::uint64_t generation_ = 0;
    std::uint64_t next_call_id_ = 1;
};

}  // namespace morv
