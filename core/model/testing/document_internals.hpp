// Tests only: the state a Document keeps private, for tests that break its invariants on
// purpose or drive the footnote index's hooks one at a time.
#pragma once

#include "core/model/document.hpp"

namespace morv {

struct DocumentInternals {
    static BlockList& blocks(Document& d) { return d.blocks_; }
    // The id index (id to order key, see BlockList), entry by entry.
    static void clear_index(Document& d) {
        d.index_.clear();
        d.indexed_ = 0;
    }
    static void set_index_entry(Document& d, BlockId id, std::uint64_t key) { d.set_indexed_key(id, key); }
    static void erase_index_entry(Document& d, BlockId id) { d.unindex(id); }
    static std::uint64_t& index_key(Document& d, BlockId id) { return d.index_.at(id.value); }
    static FootnoteIndex& notes(Document& d) { return d.notes_; }
    // How many id index entries the document has set since it was made.
    static std::uint64_t index_writes(const Document& d) { return d.index_writes_; }
    static std::uint64_t& next_id(Document& d) { return d.next_id_; }
    static Block& block(Document& d, BlockId id) { return d.block_for_edit(id); }
    static void refresh_block_notes(Document& d, BlockId id) { d.refresh_block_notes(id); }
};

}  // namespace morv
