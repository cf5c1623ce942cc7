// Placing a new block at the selection, shared by block insertion and paste.
#pragma once

#include "core/engine/delta.hpp"
#include "core/model/block_kind.hpp"

namespace morv {

class EditState;

// The block goes right after the block that holds the later end of the selection, or takes the
// place of that block when it is an empty paragraph. A code block, rule, image, table, embed or
// math block is never left last: an empty paragraph follows it. The caret collapses at the start
// of the new block (of the block after it for a rule); stored marks and link are cleared.
void insert_block_at_selection(EditState& engine, PendingEdit& edit, BlockKind kind);

}  // namespace morv
