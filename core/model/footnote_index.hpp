// The footnote index of one document. Footnotes are written as definitions (FootnoteDefinition
// blocks, or notes inside a FootnoteContainer) and as calls (FootnoteRef atoms in rich text);
// both carry a key, and a call refers to the definition with the same key.
//
// The index keeps one record per block that holds a definition or a call, up to date with every
// insertion, removal and in-place change of the document: the block's definitions in depth-first
// order and its calls in field order, each call with an id that stays stable while the call stays
// in place. The document drives it through three hooks: rescan_block (record a block at its
// position), remove_block (forget a block) and refresh_positions (take every record's position
// from the id index); the engine adds update_for_text_edit for every replaced field text.
//
// Two tables are derived from the records on first query and dropped by invalidate(), which
// also bumps `generation`: FootnoteTables (which definition wins each key, the number each key
// is shown with, the order the notes are listed in) and the call points of each key. The
// records change only when a definition or call appears, disappears or changes key; an edit
// that merely moves calls shifts their offsets and drops only the call points, so typing never
// renumbers footnotes.
//
// Numbering: the first definition of a key in document order wins. Keys called from the body
// are numbered 1, 2, 3 ... in the order of their first call; then, breadth first, keys called
// only from inside notes, taking each numbered note's calls in turn. A key called but never
// defined gets no number. `display_order` lists the numbered winners by number, then every other
// definition (never called, or beaten by an earlier one) in document order.
//
// Plain-text documents have no footnotes; their index stays empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/text_point.hpp"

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

    // The call's place in block `block`, Downstream.
    TextPoint point(BlockId block) const { return TextPoint{block, sub, offset, Affinity::Downstream}; }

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

// What is derived from the records: see the header comment.
struct FootnoteTables {
    std::vector<FootnoteTarget> display_order;
    std::map<std::string, FootnoteTarget, std::less<>> winners;
    std::map<std::string, std::size_t, std::less<>> numbers;  // from 1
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
    // Keeps the records in step after the text of field `sub` of `block` changed: `removed` (the
    // runs that stood at [start, start + their length)) was replaced by `inserted`. When the edit
    // keeps every reference in place, later calls of the field shift and the tables stay; when
    // references went or came, the field's calls are re-recorded (new ones take fresh ids) and
    // the tables are dropped. A block without a record is looked up in `index`; one missing
    // there is a broken invariant ("no entry found for key").
    void update_for_text_edit(BlockId block, const SubTarget& sub, std::size_t start,
                              const std::vector<InlineRun>& removed, const std::vector<InlineRun>& inserted,
                              const BlockIndex& index);
    // Drops whatever was derived from the records.
    void invalidate();

    // Queries over the derived tables (built here when they are not).
    const FootnoteTables& tables() const;
    const std::vector<FootnoteTarget>& display_order() const { return tables().display_order; }
    // The call points of `key` in document order; empty when there are none. The list lives
    // until the index next changes.
    const std::vector<TextPoint>& calls(std::string_view key) const;
    std::optional<std::size_t> number(std::string_view key) const;
    std::optional<FootnoteTarget> winner(std::string_view key) const;
    // Every key that has a winning definition.
    std::set<std::string> defined_keys() const;
    // True while the tables built by the last query are still held (no change since).
    bool tables_built() const { return tables_.has_value(); }

    // Queries over the records only. The call at the point's block, field and offset (affinity
    // ignored), and the place of a call id.
    std::optional<std::uint64_t> call_id(const TextPoint& point) const;
    std::optional<TextPoint> call_point(std::uint64_t id) const;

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
    using CallsByKey = std::map<std::string, std::vector<TextPoint>, std::less<>>;

    FootnoteTables build_tables() const;
    CallsByKey build_calls_by_key() const;

    std::unordered_map<BlockId, BlockNotes, IdHasher> by_block_;
    // Built on first query, dropped by invalidate() (calls_by_key_ also by moving calls).
    mutable std::optional<FootnoteTables> tables_;
    mutable std::optional<CallsByKey> calls_by_key_;
    std::uint64_t generation_ = 0;
    std::uint64_t next_call_id_ = 1;
};

}  // namespace morv
