// The in-memory form of one open document: an ordered, never empty list of blocks, each with a
// BlockId unique within the document and never reused, an index from id to position, the
// document's footnote index, and the bookkeeping that lets the Markdown writer reproduce every
// unchanged block byte for byte (each block's kept source and where it sat in the file).
//
// A document read from a file is reproduced by concatenating: the first block's gap when its
// origin is Start, then each block's source, each later block preceded by its gap, and finally
// the tail's gap when the tail is After the last block.
//
// Documents are built with from_kinds or from_parsed_blocks and changed only through their
// mutators (insert_blocks, remove_blocks, edit_block, replace_field_text ...), so that both
// indexes stay in step. Positions shift under edits; ids do not. Lookups of ids that are not in
// the document give none; positions past the end are broken invariants and stop the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/footnote_index.hpp"
#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"

namespace morv {

// Where a block's source sat relative to its predecessor in the file that was read.
struct SourceOrigin {
    // The first block of a parsed file; gap is the file text before its source.
    struct Start {
        std::string gap;
        friend bool operator==(const Start&, const Start&) = default;
    };
    // The source followed that of block `previous`; gap is the text between the two.
    struct After {
        BlockId previous;
        std::string gap;
        friend bool operator==(const After&, const After&) = default;
    };
    // No position in a file.
    struct Detached {
        friend bool operator==(const Detached&, const Detached&) = default;
    };

    std::variant<Start, After, Detached> value = Detached{};

    SourceOrigin() = default;
    SourceOrigin(Start s) : value(std::move(s)) {}
    SourceOrigin(After a) : value(std::move(a)) {}
    SourceOrigin(Detached d) : value(d) {}

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const SourceOrigin&, const SourceOrigin&) = default;
};

struct Block {
    BlockKind kind;
    // The block's Markdown text exactly as read; dropped whenever its content changes.
    std::optional<std::string> source;
    SourceOrigin origin;
    BlockId id;
};

// What the reader keeps of one parsed block: its source and the text before it.
struct KeptText {
    std::string source;
    std::string gap;
};

struct OutlineHeading {
    std::string text;
    BlockId id;
    std::uint8_t level = 1;

    friend bool operator==(const OutlineHeading&, const OutlineHeading&) = default;
};

class Document {
public:
    // Sanitised kinds (or, for a plain document, one paragraph per line of every field's text)
    // with ids 1, 2, 3 ...; one empty paragraph when there are none.
    static Document from_kinds(bool plain, std::vector<BlockKind> kinds);
    // Blocks as the reader made them, with their kept texts; `trailing` is the text after the
    // last block.
    static Document from_parsed_blocks(std::vector<std::pair<KeptText, BlockKind>> parsed, std::string trailing);

    // Reading. Blocks are in document order and never empty.
    const std::vector<Block>& blocks() const { return blocks_; }
    const BlockIndex& index() const { return index_; }
    const FootnoteIndex& notes() const { return notes_; }
    // Where the text after the last block sat (After the last block, with that text), or Detached.
    const SourceOrigin& tail() const { return tail_; }
    std::uint64_t next_id() const { return next_id_; }    // only grows
    std::uint64_t revision() const { return revision_; }  // only grows
    bool plain() const { return plain_; }  // only single-line unstyled paragraphs
    bool crlf() const { return crlf_; }    // the file read used CR LF line endings
    bool bom() const { return bom_; }      // the file read began with a byte-order mark

    const Block* block(BlockId id) const;
    std::optional<std::size_t> index_of(BlockId id) const;
    std::optional<FieldRef> field(BlockId id, const SubTarget& sub) const;
    const FootnoteDef* footnote_definition(const FootnoteTarget& target) const;

    // Changing. These are the only writers; each keeps the id index and the footnote records in
    // step with the blocks.

    // Hands out the next id. Every new block, whoever makes it, takes one.
    BlockId allocate_id() { return BlockId{next_id_++}; }
    // Splices `blocks` (ids already assigned) in at position `at`.
    void insert_blocks(std::size_t at, std::vector<Block> blocks);
    // Takes out [start, end) and returns the removed blocks in order.
    std::vector<Block> remove_blocks(std::size_t start, std::size_t end);
    // Runs `edit` on the block with `id` (which must exist; its id must stay) and re-records the
    // block's footnote calls when it returns. Returns what `edit` returns.
    template <class F>
    decltype(auto) edit_block(BlockId id, F&& edit) {
        struct Refresh {
            Document& doc;
            BlockId id;
            ~Refresh() { doc.refresh_block_notes(id); }
        } refresh{*this, id};
        return std::forward<F>(edit)(block_for_edit(id));
    }
    // Replaces `removed` at `offset` of a field by `inserted`. Calls after the edit shift in
    // place, so typing keeps footnote numbers and call ids.
    void replace_field_text(BlockId id, const SubTarget& sub, std::size_t offset, const RichText& removed,
                            const RichText& inserted);
    // The kept source and origin, which no footnote depends on.
    void set_source(BlockId id, std::optional<std::string> source);
    void set_origin(BlockId id, SourceOrigin origin);
    void set_tail(SourceOrigin tail) { tail_ = std::move(tail); }
    void set_line_endings(bool crlf, bool bom) {
        crlf_ = crlf;
        bom_ = bom;
    }
    // Every content change takes the next revision.
    void bump_revision() { ++revision_; }

    // Stops the program with a message on the first broken invariant.
    void assert_invariants() const;

private:
    friend struct DocumentInternals;  // tests only

    Block& block_for_edit(BlockId id);
    // Re-records the footnote calls of a block whose kind was edited in place.
    void refresh_block_notes(BlockId id);

    std::vector<Block> blocks_;
    BlockIndex index_;  // one entry per block
    FootnoteIndex notes_;
    SourceOrigin tail_;
    std::uint64_t next_id_ = 1;
    std::uint64_t revision_ = 0;
    bool plain_ = false;
    bool crlf_ = false;
    bool bom_ = false;
};

using ImagePathPair = std::pair<std::string, std::string>;

// Rewrites image sources that equal a pair's `from` to its `to` (block images and inline image
// atoms in every rich field); each changed block loses its kept source. Returns the changed ids
// in document order; the revision grows by one when any block changed.
std::vector<BlockId> rewrite_image_paths(Document& document, std::span<const ImagePathPair> pairs);
// The per-block pass of rewrite_image_paths; true when the block changed.
bool rewrite_matching_image_paths(Block& block, std::span<const ImagePathPair> pairs);

// One entry per heading of `blocks`: its accessible text, id and level.
std::vector<OutlineHeading> outline_headings(std::span<const Block> blocks);

}  // namespace morv
