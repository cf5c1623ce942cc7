// The recorded edit primitives: the only way editing commands change the document. Each applies
// one DeltaOp (through apply_deltas, which also keeps the ChangeSet) and appends it to the
// running command's PendingEdit. A primitive that would change nothing records nothing, so a
// command whose primitives all decline leaves no undo entry.
//
// Lookups by id of blocks or fields that are not in the document are broken invariants: the
// commands pass only ids and points they have just read ("selection points at a live block",
// "selection points at a live field").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/engine/delta.hpp"
#include "core/model/text_point.hpp"

namespace morv {

class EditState;

// What build_container_kind makes from items.
enum class ContainerKind : std::uint8_t { BulletList = 0, OrderedList = 1, TaskList = 2, BlockQuote = 3, Callout = 4 };

struct ContainerSpec {
    ContainerKind kind = ContainerKind::BulletList;
    std::uint32_t start = 1;                   // OrderedList
    CalloutKind callout = CalloutKind::Note;  // Callout
};

// Bytes [start, end) of the field become `text`; nothing for a field without text, a missing
// field, or a text equal to what is there.
void replace_field_range(EditState& engine, PendingEdit& edit, BlockId block, const SubTarget& sub,
                         std::size_t start, std::size_t end, RichText text);
void insert_blocks_recorded(EditState& engine, PendingEdit& edit, std::size_t position, std::vector<Block> blocks);
void remove_blocks_recorded(EditState& engine, PendingEdit& edit, std::size_t first, std::size_t end);
void replace_block_kind_recorded(EditState& engine, PendingEdit& edit, BlockId block, BlockKind kind);
void insert_list_items_recorded(EditState& engine, PendingEdit& edit, BlockId block, std::size_t index,
                                std::vector<Item> items);
void remove_list_items_recorded(EditState& engine, PendingEdit& edit, BlockId block, std::size_t first,
                                std::size_t end);
// One SetItemDepths over the span where the depths differ from their normal form.
void renormalize_list_depths(EditState& engine, PendingEdit& edit, BlockId block);
// Joins blocks i and i + 1 when both are lists of one kind: block i's id and the index of its
// first moved item.
std::optional<std::pair<BlockId, std::size_t>> merge_adjacent_lists(EditState& engine, PendingEdit& edit,
                                                                    std::size_t i);
// The text as the point's field takes it: single-line for headings and cells, one unstyled run
// for code.
RichText fit_text_for_field(const Document& document, const TextPoint& point, RichText text);
void append_to_field(EditState& engine, PendingEdit& edit, const TextPoint& point, RichText text);
// A new empty paragraph after the block; the point at its start. The selection stays.
TextPoint insert_paragraph_after(EditState& engine, PendingEdit& edit, BlockId block);
// A new empty paragraph at the position, with the caret in it.
void insert_paragraph_at(EditState& engine, PendingEdit& edit, std::size_t position);
// Anchor and focus become the point; stored marks and link are cleared.
void collapse_caret_to(EditState& engine, const TextPoint& point);

BlockKind build_container_kind(const ContainerSpec& spec, std::vector<Item> items);
// An empty paragraph with the document's next id, no source, origin Detached.
Block new_empty_paragraph(Document& document);

const BlockKind& block_kind_of(const Document& document, BlockId block);
FieldRef field_at(const Document& document, const TextPoint& point);
std::size_t block_index_of(const Document& document, BlockId block);

}  // namespace morv
